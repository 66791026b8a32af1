/*
 * Starts one collection. It makes the run's Pacing, points the context at it, and picks a
 * collector. Browser mode, taken only when both a pane and a page-map loader are given, loads the
 * map first and reads the keyword search in the pane. Otherwise the mode picks the keyword search
 * or the shop walk. Either way, the pace learned during the run is returned with its outcome.
 */
#include "collectors/startRun.h"

#include "collectors/collectBrowser.h"
#include "collectors/collectKeyword.h"
#include "collectors/collectShop.h"
#include "text/codePages.h"

namespace velmora {

namespace {

RunOutcome collectInPane(const RunContext& run, const RunServices& services) {
    const Expected<LoadedPageMap> map = services.pageMap();
    // A map that fails to load is logged with its message and the run ends as NoResults without
    // touching the pane.
    if (!map) {
        run.sink.logLine(utf8ToAnsi("页面对照表有误：" + map.error()));
        return RunOutcome::NoResults;
    }
    if (!map->source.empty()) {
        run.sink.logLine(utf8ToAnsi("页面对照表：" + map->source));
    }
    if (services.paneShowsTheRun) {
        run.sink.paneWanted();
    }
    const RunOutcome outcome = collectBrowser(run, BrowserRun{*services.pane, map->map, services.keptPages});
    // The pane is released only after a finished run, so a held-up or stopped run leaves the
    // person looking at the page that ended it.
    if (services.paneShowsTheRun &&
        (outcome == RunOutcome::Finished || outcome == RunOutcome::FinishedWithGaps)) {
        run.sink.paneNoLongerWanted();
    }
    return outcome;
}

} // namespace

RunResult startRun(RunContext run, RunMode mode, const RunServices& services) {
    Pacing pacing(run.sink, services.pauseLow, services.pauseHigh, services.pace);
    // The pacing lives on this frame, so run.pacing is valid only until startRun returns.
    run.pacing = &pacing;
    RunResult result;
    if (services.pane != nullptr && services.pageMap) {
        result.outcome = collectInPane(run, services);
    } else {
        result.outcome = mode == RunMode::Keyword ? collectKeyword(run) : collectShop(run);
    }
    result.learned = pacing.learned();
    return result;
}

} // namespace velmora
