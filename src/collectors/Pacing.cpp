#include "collectors/Pacing.h"

#include "collectors/pauseWithEvents.h"
#include "collectors/randomPause.h"
#include "text/codePages.h"

#include <algorithm>
#include <cstdio>

namespace velmora {

namespace {

// Short enough that a marketplace which holds up a client for its count of requests costs little,
// long enough that one which watches the pace lets a run through after its second sign.
constexpr Pacing::Seconds kFirstLesson{0.25};
constexpr Pacing::Seconds kLongestPause{30.0};
// The pause shortens by a tenth of its lesson after each stretch, so it reaches full pace again
// after ten stretches without a sign.
constexpr int kStepsToNone = 10;
constexpr int kUsualStretch = 50;
constexpr int kLongestStretch = 1600;
constexpr double kJitter = 0.3;

} // namespace

std::string paceSecondsText(double seconds) {
    char text[32];
    if (seconds >= 10) {
        std::snprintf(text, sizeof text, "%.0f", seconds);
    } else {
        std::snprintf(text, sizeof text, "%.2g", std::max(seconds, 0.01));
    }
    return text;
}

Pacing::Pacing(RunView& view, Seconds low, Seconds high, const LearnedPace& start)
    : view_(view), low_(low), high_(std::max(low, high)) {
    // What an earlier run left is taken within the bounds this pacing keeps itself.
    pace_.pause = std::clamp(start.pause, Seconds(0), kLongestPause);
    pace_.lesson = std::clamp(std::max(start.lesson, pace_.pause), Seconds(0), kLongestPause);
    pace_.stretch = std::clamp(start.stretch, kUsualStretch, kLongestStretch);
    const double ownRange = (low_.count() + high_.count()) / 2;
    shown_ = ownRange > 0 ? paceSecondsText(ownRange) : std::string();
    if (pace_.pause.count() > 0) {
        // The run it learned from may have sent its last request a moment ago: the first request
        // keeps the pause too.
        lastEnded_ = std::chrono::steady_clock::now();
    }
    if (const std::optional<Text> line = paceLine("沿用此前学到的节奏")) {
        view_.log(*line);
    }
}

double Pacing::shownSeconds() const {
    return std::max(pace_.pause.count(), (low_.count() + high_.count()) / 2);
}

std::chrono::milliseconds Pacing::nextPause() {
    std::lock_guard lock(mutex_);
    double seconds = randomBetween(low_.count(), high_.count());
    // Jitter keeps a slowed-down run from settling into a rhythm that gives it away.
    if (pace_.pause.count() > 0) {
        seconds = std::max(seconds, jittered(pace_.pause.count(), kJitter));
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

void Pacing::beforeRequest() {
    std::optional<std::chrono::steady_clock::time_point> lastEnded;
    {
        std::lock_guard lock(mutex_);
        lastEnded = lastEnded_;
    }
    if (!lastEnded) {
        return;
    }
    const auto due = *lastEnded + nextPause();
    const auto now = std::chrono::steady_clock::now();
    if (due > now) {
        pauseWithEvents(int(std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
    }
}

void Pacing::afterRequest() {
    std::lock_guard lock(mutex_);
    lastEnded_ = std::chrono::steady_clock::now();
}

std::optional<Text> Pacing::paceLine(const char* opening) {
    const double seconds = shownSeconds();
    const std::string text = seconds > 0 ? paceSecondsText(seconds) : std::string();
    if (text == shown_) {
        return std::nullopt;
    }
    shown_ = text;
    if (text.empty()) {
        return utf8ToAnsi("恢复全速采集：请求之间不再停顿");
    }
    return utf8ToAnsi(std::string(opening) + "：每个请求间隔约 " + text + " 秒");
}

void Pacing::wentThrough() {
    std::optional<Text> line;
    {
        std::lock_guard lock(mutex_);
        if (pace_.pause.count() <= 0 || ++clean_ < pace_.stretch) {
            return;
        }
        clean_ = 0;
        const Seconds step = pace_.lesson / kStepsToNone;
        pace_.pause -= step;
        if (pace_.pause < step / 2) {
            // The marketplace let the run come all the way back to full pace: half the lesson is
            // forgotten, and the steps come at the usual rate again.
            pace_.pause = Seconds(0);
            pace_.lesson = std::max(kFirstLesson, pace_.lesson / 2);
            pace_.stretch = kUsualStretch;
        }
        line = paceLine("加快采集");
    }
    if (line) {
        view_.log(*line);
    }
}

void Pacing::slowDown() {
    std::optional<Text> line;
    {
        std::lock_guard lock(mutex_);
        clean_ = 0;
        if (pace_.lesson.count() <= 0) {
            // Held up at full pace with nothing learned: the marketplace may count requests rather
            // than watch their pace, and then a slower run would only wait for nothing. The run tries
            // full pace once more; the next sign finds the lesson.
            pace_.lesson = kFirstLesson;
            return;
        }
        if (pace_.pause.count() > 0) {
            // Held up again while still stepping down: the steps came too soon.
            pace_.stretch = std::min(pace_.stretch * 2, kLongestStretch);
        }
        pace_.pause = std::min(std::max(pace_.lesson, Seconds(2 * shownSeconds())), kLongestPause);
        pace_.lesson = pace_.pause;
        line = paceLine("放慢采集");
    }
    if (line) {
        view_.log(*line);
    }
}

LearnedPace Pacing::learned() {
    std::lock_guard lock(mutex_);
    return pace_;
}

} // namespace velmora
