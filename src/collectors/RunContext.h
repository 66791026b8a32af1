#pragma once

#include "collectors/Checkpoint.h"
#include "collectors/Endpoints.h"
#include "collectors/RunEnd.h"
#include "collectors/RunSettings.h"
#include "collectors/RunSink.h"

#include <chrono>
#include <optional>

namespace velmora {

/// The outer bounds of a keyword run split into price bands, whole yuan; no upper bound is 0.
struct PriceRange {
    int low = 0;
    int high = 0;
};
class HandOff;
class Pacing;

/// What a collector works with for one run. The run's cancel token is bound to the worker
/// thread (CancelScope), so the collector's requests and pauses observe it.
struct RunContext {
    RunSink& sink;
    const RunSettings& settings;
    const Endpoints& endpoints;
    /// The shop collector's pause between attempts to find the search address.
    std::chrono::milliseconds attemptPause{1500};
    /// The pause before the first retry of a failed request; the second waits three times as long.
    std::chrono::milliseconds retryPause{1000};
    /// Out, when given: the hold-up or the gaps the run ended with.
    RunEnd* end = nullptr;
    /// When given: the checkpoint of an earlier run of the same inputs, to carry on from.
    const Checkpoint* resumeFrom = nullptr;
    /// When given: takes a checkpoint at every page boundary and at the end.
    CheckpointSink* checkpoints = nullptr;
    /// When given: a keyword search that shows the most pages the marketplace shows is walked in
    /// price bands within these bounds.
    std::optional<PriceRange> priceBands{};
    /// Who clears a sign-in wall or a slider check; none: such a hold-up ends the run.
    HandOff* handOff = nullptr;
    /// The pause between requests; none: each request follows the previous one at once.
    Pacing* pacing = nullptr;
    /// How long a run waits for a person to clear a hold-up before it ends held up.
    std::chrono::milliseconds handOffLimit{std::chrono::minutes(10)};
};

/// How a collector's run ended.
enum class RunOutcome {
    Finished,         ///< the summary line was written and nothing is missing
    FinishedWithGaps, ///< the summary line was written, then what is missing ("未完成：")
    NoResults,        ///< ended early: no page count, no shop search address, or the browser pane lost
    HeldUp,           ///< the marketplace held the run up ("采集中断：")
    Stopped,          ///< the run was stopped
};

/// True when the run of the calling thread was stopped.
bool stopRequested();

} // namespace velmora
