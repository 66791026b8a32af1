#include "collectors/Pacing.h"

#include "collectors/pauseWithEvents.h"
#include "collectors/randomPause.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr Pacing::Seconds kFirstSlowDown{1.0};
constexpr Pacing::Seconds kLongestSlowDown{30.0};
constexpr double kJitter = 0.3;

} // namespace

Pacing::Pacing(Seconds low, Seconds high) : low_(low), high_(std::max(low, high)) {}

std::chrono::milliseconds Pacing::nextPause() {
    std::lock_guard lock(mutex_);
    double seconds = randomBetween(low_.count(), high_.count());
    // Jitter keeps a slowed-down run from settling into a rhythm that gives it away.
    if (adaptive_.count() > 0) {
        seconds = std::max(seconds, jittered(adaptive_.count(), kJitter));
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

void Pacing::slowDown() {
    std::lock_guard lock(mutex_);
    adaptive_ = adaptive_.count() == 0 ? kFirstSlowDown : std::min(adaptive_ * 2, kLongestSlowDown);
}

} // namespace velmora
