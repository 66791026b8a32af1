#pragma once

#include "collectors/RunContext.h"

namespace velmora {

// The exit statuses of velmora-cli. The store keeps one with every run, the window's runs too, so
// that history tells every run's ending the same way.

inline constexpr int kExitFinished = 0; ///< the run reached its summary line
inline constexpr int kExitEndedEarly =
    1; ///< no page count, no shop search address, the browser pane lost, or the output failed
inline constexpr int kExitInvalidInput =
    2;                                  ///< bad options, a failed check, unreadable cookies or output file
inline constexpr int kExitHeldUp = 3;   ///< the marketplace held the run up
inline constexpr int kExitWithGaps = 4; ///< the run finished, with pages or figures missing
/// Stopped by Ctrl-C (128 + SIGINT, as shells report it), SIGTERM or SIGHUP.
inline constexpr int kExitInterrupted = 130;

/// The exit status of a run that ended with `outcome`.
int exitStatusOf(RunOutcome outcome);

} // namespace velmora
