#pragma once

#include "collectors/RunView.h"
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

    /// Shows the person where to clear `holdUp` (its clearAddress; an empty one leaves what the person
    /// sees as it is, and only restarts the count); later changes count from here.
    virtual void show(RunView& view, const Verdict& holdUp) = 0;

    /// Waits, ending at once on the calling thread's stop, until what a person changes when clearing a
    /// hold-up changed after show(), or until `deadline`.
    virtual HandOffWait waitForClearing(std::chrono::steady_clock::time_point deadline) = 0;

    /// The request went through again: puts away what show() put up.
    virtual void cleared(RunView& view) = 0;
};

} // namespace velmora
