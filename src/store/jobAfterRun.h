#pragma once

#include "store/StoreRecords.h"

#include <chrono>

namespace velmora {

/// The first wait of a job the marketplace held up; it doubles with each further hold.
inline constexpr std::chrono::minutes kFirstHoldBackOff{15};

/// A job held up this many times is given up.
inline constexpr int kMaxJobTries = 5;

/// What becomes of a job whose run ended with `exitStatus`, having been held `tries` times: done
/// after 0 (finished) or 4 (finished with gaps); back to the queue after 130 (the worker was stopped);
/// after 3 (held up by the marketplace) held for 15 min, 30 min, ... and failed on the fifth hold;
/// failed after anything else, which another try would not change.
JobNext jobAfterRun(int exitStatus, int tries);

/// What becomes of a job that did not run through a fault of the worker's own (its cookies file, its
/// store): back to the queue as it was, for any worker.
JobNext jobReturned(int tries);

} // namespace velmora
