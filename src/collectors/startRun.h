#pragma once

#include "collectors/BrowserPane.h"
#include "collectors/Pacing.h"
#include "collectors/PageMap.h"
#include "collectors/RunContext.h"
#include "collectors/runInputs.h"

#include <filesystem>
#include <functional>

namespace velmora {

/// What a run gets beyond its RunContext: the reading of a browser run and the pace to start from.
/// The command line and the window differ only in these and in the context they fill in.
struct RunServices {
    /// Browser mode: the pane that reads the pages, the map that says how (read as the run starts; a
    /// map that cannot be read ends the run, named), and where the HTML of a page whose layout
    /// changed is kept. Without a pane the collectors send their own requests.
    BrowserPane* pane = nullptr;
    std::function<Expected<LoadedPageMap>()> pageMap{};
    std::filesystem::path keptPages{};
    /// Browser mode: the person sees what the marketplace shows for as long as the run lasts, and
    /// afterwards the page that ended a run which did not finish.
    bool paneShowsTheRun = false;
    /// The pace the earlier runs learned, and the pause the user asks for between requests.
    LearnedPace pace{};
    Pacing::Seconds pauseLow{0};
    Pacing::Seconds pauseHigh{0};
};

/// How a run ended, and the pace it learned for the next one.
struct RunResult {
    RunOutcome outcome = RunOutcome::NoResults;
    LearnedPace learned{};
};

/// Runs one collection to its end on the calling thread, whose cancel token stops it: the keyword
/// search or the shop walk of `mode`, or with a pane the keyword search read there. `run` comes
/// without its pacing, which is made here.
RunResult startRun(RunContext run, RunMode mode, const RunServices& services);

} // namespace velmora
