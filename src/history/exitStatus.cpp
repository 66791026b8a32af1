/*
 * Maps how a run ended to the exit status that velmora-cli returns and the store keeps.
 */
#include "history/exitStatus.h"

namespace velmora {

int exitStatusOf(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Finished:
        return kExitFinished;
    case RunOutcome::FinishedWithGaps:
        return kExitWithGaps;
    case RunOutcome::NoResults:
        return kExitEndedEarly;
    case RunOutcome::HeldUp:
        return kExitHeldUp;
    // Stopped falls through to kExitInterrupted, as does any value outside the listed cases.
    case RunOutcome::Stopped:
        break;
    }
    return kExitInterrupted;
}

} // namespace velmora
