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
// After a stretch at its lesson the pause halves: the lesson doubled a pace that was held up, so
// half of it most likely still goes through, and a run should not crawl there. Below it a step is
// a fortieth of the lesson and comes after four stretches, since a sign that a step meets there
// costs a person's clearing.
constexpr int kSlowSteps = 40;
constexpr int kStretchesPerSlowStep = 4;
// A step never comes within this many slow steps of the pause a sign came at.
constexpr int kSlowStepsClearOfHold = 2;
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

Pacing::Pacing(RunSink& sink, Seconds low, Seconds high, const LearnedPace& start)
    : sink_(sink), low_(low), high_(std::max(low, high)) {
    // What an earlier run left is taken within the bounds this pacing keeps itself.
    pace_.pause = std::clamp(start.pause, Seconds(0), kLongestPause);
    pace_.lesson = std::clamp(std::max(start.lesson, pace_.pause), Seconds(0), kLongestPause);
    pace_.stretch = std::clamp(start.stretch, kUsualStretch, kLongestStretch);
    // A pace held up at or above the kept one would say nothing about how far to probe.
    pace_.heldAt = start.heldAt < pace_.pause ? std::max(start.heldAt, Seconds(0)) : Seconds(0);
    kept_ = pace_.pause;
    fromKept_ = pace_.pause.count() > 0;
    const double ownRange = (low_.count() + high_.count()) / 2;
    shown_ = ownRange > 0 ? paceSecondsText(ownRange) : std::string();
    if (pace_.pause.count() > 0) {
        // The run it learned from may have sent its last request a moment ago: the first request
        // keeps the pause too.
        lastEnded_ = std::chrono::steady_clock::now();
    }
    if (const std::optional<Text> line = paceLine("沿用此前学到的节奏")) {
        sink_.logLine(*line);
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

bool Pacing::probingSlowly() const {
    return fromKept_ || pace_.pause <= pace_.lesson / 2;
}

std::optional<Pacing::Seconds> Pacing::nextStep() const {
    Seconds next = probingSlowly() ? pace_.pause - pace_.lesson / kSlowSteps : pace_.lesson / 2;
    if (pace_.heldAt.count() > 0) {
        next = std::max(next, pace_.heldAt + kSlowStepsClearOfHold * pace_.lesson / kSlowSteps);
    }
    return next < pace_.pause ? std::optional(next) : std::nullopt;
}

void Pacing::wentThrough() {
    std::optional<Text> line;
    {
        std::lock_guard lock(mutex_);
        if (pace_.pause.count() <= 0) {
            return;
        }
        ++clean_;
        if (clean_ == pace_.stretch && pace_.pause < kept_) {
            keptBefore_ = kept_;
            kept_ = pace_.pause;
        }
        if (clean_ < pace_.stretch * (probingSlowly() ? kStretchesPerSlowStep : 1)) {
            return;
        }
        clean_ = 0;
        const std::optional<Seconds> next = nextStep();
        if (!next) {
            // The next step would come close to the pace that was held up: the pace that holds stays.
            return;
        }
        const Seconds step = pace_.pause - *next;
        pace_.pause = *next;
        if (pace_.pause < step / 2) {
            // The marketplace let the run come all the way back to full pace: half the lesson is
            // forgotten, and the steps come at the usual rate again.
            pace_.pause = Seconds(0);
            pace_.lesson = std::max(kFirstLesson, pace_.lesson / 2);
            pace_.stretch = kUsualStretch;
            pace_.heldAt = Seconds(0);
            kept_ = Seconds(0);
            keptBefore_ = Seconds(0);
            fromKept_ = false;
        }
        line = paceLine("加快采集");
    }
    if (line) {
        sink_.logLine(*line);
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
        const Seconds held = pace_.pause;
        pace_.pause = std::min(std::max(pace_.lesson, Seconds(2 * shownSeconds())), kLongestPause);
        pace_.lesson = pace_.pause;
        if (kept_ <= held) {
            // A pace that went a stretch clean was held up after all: what holds is the clean pace
            // before it, or else the pause the run backs off to.
            kept_ = keptBefore_ > held ? keptBefore_ : pace_.pause;
        }
        // Held up at the longest pause, there is no slower pace to keep clear of it.
        pace_.heldAt = held < pace_.pause ? held : Seconds(0);
        // The run has a lesson of its own now: it steps down quickly to half of it again.
        fromKept_ = false;
        line = paceLine("放慢采集");
    }
    if (line) {
        sink_.logLine(*line);
    }
}

LearnedPace Pacing::learned() {
    std::lock_guard lock(mutex_);
    LearnedPace learned = pace_;
    learned.pause = kept_;
    return learned;
}

} // namespace velmora
