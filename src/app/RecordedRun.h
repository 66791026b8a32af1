#pragma once

#include "collectors/Endpoints.h"
#include "collectors/RunContext.h"
#include "collectors/RunSettings.h"
#include "collectors/RunSink.h"
#include "collectors/runInputs.h"
#include "history/StoringSink.h"
#include "history/recordRun.h"

#include <optional>
#include <string>

namespace velmora {

/// A window run recorded into the default store, as velmora-cli --record records one: its start and
/// inputs, each row once its last cell arrived, and how it ended. Keeping history is not what the
/// run is for: a store that cannot be opened or written gives one line in the log, and the run goes
/// on unrecorded. Lives on the run's worker thread.
class RecordedRun {
public:
    /// Records the start of a run of `mode` with `settings` against `endpoints`, read in the browser
    /// pane when `inBrowser`.
    RecordedRun(RunSink& window, const RunSettings& settings, RunMode mode, bool inBrowser,
                const Endpoints& endpoints);
    RecordedRun(const RecordedRun&) = delete;
    RecordedRun& operator=(const RecordedRun&) = delete;

    /// The listener the collector tells: one that records each row, or the window's own when the
    /// store could not be opened.
    RunSink& sink();

    /// Records how the run ended.
    void end(RunOutcome outcome);

private:
    /// The one log line of a store that failed.
    void fail(const std::string& message);

    RunSink& window_;
    std::optional<RunRecording> recording_;
    std::optional<StoringSink> recorder_;
    bool failed_ = false;
};

/// The inputs of a window run, read back from its settings.
RunInputs windowRunInputs(const RunSettings& settings);

} // namespace velmora
