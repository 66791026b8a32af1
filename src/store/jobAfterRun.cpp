#include "store/jobAfterRun.h"

#include "store/utcTime.h"

namespace velmora {

namespace {

constexpr int kExitFinishedStatus = 0;
constexpr int kExitHeldStatus = 3;
constexpr int kExitGapsStatus = 4;
constexpr int kExitInterruptedStatus = 130;

} // namespace

JobNext jobAfterRun(int exitStatus, int tries, std::chrono::system_clock::time_point now) {
    switch (exitStatus) {
    case kExitFinishedStatus:
    case kExitGapsStatus:
        return {std::string(kJobDone), tries, utcText(now)};
    case kExitInterruptedStatus:
        return {std::string(kJobQueued), tries, utcText(now)};
    case kExitHeldStatus: {
        const int held = tries + 1;
        if (held >= kMaxJobTries) {
            return {std::string(kJobFailed), held, utcText(now)};
        }
        return {std::string(kJobHeld), held, utcText(now + kFirstHoldBackOff * (1 << (held - 1)))};
    }
    default:
        return {std::string(kJobFailed), tries, utcText(now)};
    }
}

} // namespace velmora
