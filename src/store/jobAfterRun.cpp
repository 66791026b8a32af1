/*
 * Maps a run's exit status and hold count to the JobNext that finishJob stores for the job.
 */
#include "store/jobAfterRun.h"

namespace velmora {

namespace {

constexpr int kExitFinishedStatus = 0;
constexpr int kExitHeldStatus = 3;
constexpr int kExitGapsStatus = 4;
constexpr int kExitInterruptedStatus = 130;

} // namespace

JobNext jobAfterRun(int exitStatus, int tries) {
    switch (exitStatus) {
    case kExitFinishedStatus:
    case kExitGapsStatus:
        return {std::string(kJobDone), tries};
    case kExitInterruptedStatus:
        // A stopped worker's job goes back to the queue with its tries unchanged.
        return jobReturned(tries);
    case kExitHeldStatus: {
        const int held = tries + 1;
        if (held >= kMaxJobTries) {
            return {std::string(kJobFailed), held};
        }
        // The back-off doubles with each hold: hold 1 waits 15 min, hold 2 waits 30, hold 4 waits
        // 120; hold 5 reaches kMaxJobTries and fails instead.
        return {std::string(kJobHeld), held, kFirstHoldBackOff * (1 << (held - 1))};
    }
    default:
        return {std::string(kJobFailed), tries};
    }
}

JobNext jobReturned(int tries) {
    return {std::string(kJobQueued), tries};
}

} // namespace velmora
