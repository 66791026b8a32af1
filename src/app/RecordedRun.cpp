/*
 * Records a window run into the default store alongside the window's own output. The constructor
 * prepares the store, begins a recording and only then builds a StoringSink that passes everything
 * on to the window, so sink() gives the collector either the recording sink or the bare window.
 * end() closes the recording with an exit status. fail() is the single path for every store
 * problem: it logs one line and lets the run go on.
 */
#include "app/RecordedRun.h"

#include "history/exitStatus.h"
#include "text/codePages.h"
#include "text/numbers.h"

#include <variant>

namespace velmora {

RecordedRun::RecordedRun(RunSink& window, const RunSettings& settings, RunMode mode, bool inBrowser,
                         const Endpoints& endpoints)
    : window_(window) {
    auto store = preparedDefaultStore();
    // When the store cannot be prepared, recording_ and recorder_ stay empty: sink() then returns
    // the window and end() does nothing.
    if (const auto* problem = store ? nullptr : &store.error()) {
        fail(*problem);
        return;
    }
    // Runs against a simulator name it, as velmora-cli's --market-domain does.
    const Text marketDomain =
        endpoints.mainDomain == Endpoints::marketplace().mainDomain ? Text() : endpoints.mainDomain;
    auto recording =
        beginRecording(store->string(), runStartOf(mode, windowRunInputs(settings), settings.bySales(),
                                                   inBrowser, marketDomain, ""));
    if (const auto* problem = recording ? nullptr : &recording.error()) {
        fail(*problem);
        return;
    }
    recording_ = std::move(*recording);
    // Write errors during the run come back through fail as well, so however many there are, the
    // log shows only the first.
    recorder_.emplace(window_, *recording_->store, recording_->runId,
                      [this](const std::string& message) { fail(message); });
}

RunSink& RecordedRun::sink() {
    return recorder_ ? static_cast<RunSink&>(*recorder_) : window_;
}

void RecordedRun::end(RunOutcome outcome) {
    if (!recording_) {
        return;
    }
    // A stop request wins over the outcome and records kExitInterrupted.
    const int status = stopRequested() ? kExitInterrupted : exitStatusOf(outcome);
    if (auto ended = endRecording(*recording_, *recorder_, status); !ended) {
        fail(ended.error());
    }
}

void RecordedRun::fail(const std::string& message) {
    if (!failed_) {
        failed_ = true;
        window_.logLine(utf8ToAnsi("无法记录历史，采集继续：" + message));
    }
}

RunInputs windowRunInputs(const RunSettings& settings) {
    RunInputs inputs;
    inputs.keyword = settings.keyword();
    inputs.pages = Text(std::to_string(settings.pageLimit()));
    inputs.filterTicked = settings.filterEnabled();
    inputs.filterWord = settings.filterWord();
    const SearchFilters filters = settings.searchFilters();
    // A price range counts only with an upper bound, as in the search address the run asked for.
    if (textToInt(filters.priceHigh) > 0) {
        inputs.priceLow = filters.priceLow;
        inputs.priceHigh = filters.priceHigh;
    }
    inputs.tmallOnly = filters.tmallOnly;
    return inputs;
}

} // namespace velmora
