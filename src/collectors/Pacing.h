#pragma once

#include "collectors/RunSink.h"
#include "text/Text.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace velmora {

/// What runs have learned of the pace a marketplace allows, handed from one run to the next.
struct LearnedPace {
    using Seconds = std::chrono::duration<double>;

    Seconds pause{0};  ///< the pause before each request; 0: full pace
    Seconds lesson{0}; ///< the pause the next sign of too much pace starts from; 0: nothing learned
    int stretch = 0;   ///< clean requests between two shorter steps; 0: the usual stretch
    Seconds heldAt{0}; ///< the pause at which the marketplace last held a run up; 0: none, or full pace

    /// True when nothing has been learned: a run with it goes at full pace.
    bool empty() const { return pause.count() <= 0 && lesson.count() <= 0; }
    bool operator==(const LearnedPace&) const = default;
};

/// The pause a run keeps between its requests: at least the user's own range, and a pause that the
/// marketplace's signs of too much pace (a cleared hold-up, a 429) lengthen and that a stretch of
/// clean requests shortens again, step by step: quickly down to half the lesson, slowly below it,
/// never down to the pause a sign came at. Every change of pace is one log line. Safe from any thread.
class Pacing {
public:
    using Seconds = LearnedPace::Seconds;

    /// A pacing that starts from `start` (what an earlier run learned) and never pauses less than a
    /// random time in [low, high]; none of either: no pause at all until the marketplace asks for one.
    /// Its log lines go to `sink`; a start with a pause says so at once, and probes faster only slowly.
    explicit Pacing(RunSink& sink, Seconds low = Seconds(0), Seconds high = Seconds(0),
                    const LearnedPace& start = {});

    /// Waits, on the run's token, for the pause that is due before the next request; none before the
    /// first, unless the run started from a learned pause (then it counts from the start). The pause
    /// counts from the end of the previous exchange, so a retry's own pause counts.
    void beforeRequest();

    /// The previous exchange has ended now.
    void afterRequest();

    /// A request went through: after a stretch of them the pause shortens by a step, unless the step
    /// would come near the pause that was held up.
    void wentThrough();

    /// The marketplace asked the run to slow down. The pause starts again from the lesson learned so
    /// far, or twice the pause now when that is longer, and becomes the next lesson; the first sign
    /// to a run at full pace only teaches, since a marketplace that counts requests holds a run up
    /// whatever its pace.
    void slowDown();

    /// The pause due now before a request, jitter and the user's range applied, without waiting.
    std::chrono::milliseconds nextPause();

    /// What this run has learned so far, for the next run against the same marketplace: its pause is
    /// the shortest that went a stretch without a sign and is longer than the one held up, not a
    /// shorter one that the run stepped down to since.
    LearnedPace learned();

private:
    /// The pace a person would notice: the adaptive pause or the middle of the user's range.
    double shownSeconds() const;
    /// True while the pause steps down only slowly: below half the lesson, or from a kept pace.
    bool probingSlowly() const;
    /// The pause after the next step down, or none when the step would come too near the held pace.
    std::optional<Seconds> nextStep() const;
    /// The log line of the pace when its shown text changed, `opening` first; none when it did not.
    std::optional<Text> paceLine(const char* opening);

    std::mutex mutex_;
    RunSink& sink_;
    Seconds low_{0};
    Seconds high_{0};
    LearnedPace pace_;
    Seconds kept_{0};       ///< the shortest pause that went a stretch without a sign; 0: none yet
    Seconds keptBefore_{0}; ///< what kept_ was before its last step down
    bool fromKept_ = false;
    int clean_ = 0;
    std::string shown_;
    std::optional<std::chrono::steady_clock::time_point> lastEnded_;
};

/// The pause as a log line shows it: about two significant digits of seconds ("0.25", "2", "12").
std::string paceSecondsText(double seconds);

} // namespace velmora
