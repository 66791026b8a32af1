#pragma once

#include "collectors/RunSink.h"
#include "collectors/classifyAnswer.h"

#include <chrono>

namespace velmora {

/// How a wait for a person to clear a hold-up ended.
enum class HandOffWait {
    Changed,  ///< the person may have cleared it: ask again
    Stopped,  ///< the run was stopped
    TimedOut, ///< the deadline passed first
};

/// Who can clear a sign-in wall or a slider check for a run: a person at the window's browser pane,
/// or one with a browser and a cookies file. One object serves the runs one after another.
class HandOff {
public:
    virtual ~HandOff() = default;

    /// A request that may be held up goes out now, carrying what the person has changed so far; later
    /// changes count from here, so one made while the request is under way still counts once it is
    /// held up. Called before every request the hand-off's runs send.
    virtual void countChangesFromNow() = 0;

    /// Shows the person where to clear `holdUp` (its clearAddress; an empty one leaves what the person
    /// sees as it is: the request was held up again there).
    virtual void show(RunSink& sink, const Verdict& holdUp) = 0;

    /// Waits, ending at once on the calling thread's stop, until what a person changes when clearing a
    /// hold-up changed after countChangesFromNow(), or until `deadline`.
    virtual HandOffWait waitForClearing(std::chrono::steady_clock::time_point deadline) = 0;

    /// The request went through again: puts away what show() put up.
    virtual void cleared(RunSink& sink) = 0;
};

} // namespace velmora
