#pragma once

#include "collectors/BrowserPane.h"
#include "collectors/Pacing.h"
#include "collectors/PageMap.h"
#include "collectors/RunContext.h"
#include "collectors/runInputs.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace velmora {

/// What a run is given besides its settings: whom it tells what happens, whom it talks to, and how it
/// paces, resumes and hands its hold-ups on. The command line and the window differ only here.
struct RunServices {
    RunSink& sink;
    const Endpoints& endpoints;
    /// Browser mode: the pane that reads the pages, the map that says how (read as the run starts; a
    /// map that cannot be read ends the run, named), and where the HTML of a page whose layout
    /// changed is kept. Without a pane the collectors send their own requests.
    BrowserPane* pane = nullptr;
    std::function<Expected<LoadedPageMap>()> pageMap{};
    std::filesystem::path keptPages{};
    /// Browser mode: the person sees what the marketplace shows for as long as the run lasts, and
    /// afterwards the page that ended a run which did not finish.
    bool paneShowsTheRun = false;
    /// Who clears a sign-in wall or a slider check; none: such a hold-up ends the run.
    HandOff* handOff = nullptr;
    /// The pace the earlier runs learned, and the pause the user asks for between requests.
    LearnedPace pace{};
    Pacing::Seconds pauseLow{0};
    Pacing::Seconds pauseHigh{0};
    std::chrono::milliseconds attemptPause{1500};
    std::chrono::milliseconds retryPause{1000};
    /// Out, when given: the hold-up or the gaps the run ended with.
    RunEnd* end = nullptr;
    /// The checkpoint to carry on from, and who keeps the new ones; none: a fresh, unkept run.
    const Checkpoint* resumeFrom = nullptr;
    CheckpointSink* checkpoints = nullptr;
    /// A keyword search walked in price bands within these bounds.
    std::optional<PriceRange> priceBands{};
};

/// How a run ended, and the pace it learned for the next one.
struct RunResult {
    RunOutcome outcome = RunOutcome::NoResults;
    LearnedPace learned{};
};

/// Runs one collection to its end on the calling thread, whose cancel token stops it: the keyword
/// search or the shop walk of `mode`, or with a pane the keyword search read there.
RunResult startRun(const RunSettings& settings, RunMode mode, const RunServices& services);

} // namespace velmora
