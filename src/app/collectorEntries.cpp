#include "app/WorkerEntries.h"

#include "app/RecordedRun.h"
#include "collectors/PageMap.h"
#include "collectors/collectBrowser.h"
#include "collectors/startRun.h"

#include <mutex>
#include <optional>

namespace velmora {

namespace {

/// The pace the program's runs have learned of its marketplace, kept while the program runs: a
/// marketplace that held one run up would hold the next one up again at full pace.
class KeptPace {
public:
    LearnedPace recall() {
        std::lock_guard lock(mutex_);
        return pace_;
    }
    void keep(const LearnedPace& pace) {
        std::lock_guard lock(mutex_);
        pace_ = pace;
    }

private:
    std::mutex mutex_;
    LearnedPace pace_;
};

/// How a collector's runs are recorded: the mode, and whether the pages are read in the browser pane.
struct RecordedAs {
    RunMode mode;
    bool inBrowser = false;
};

/// Runs the collector of `as`, or with `pane` the keyword search read there, with a pace that starts
/// from what the earlier runs learned.
WorkerEntry entry(RecordedAs as, const Endpoints& endpoints, std::shared_ptr<HandOff> handOff,
                  std::shared_ptr<KeptPace> kept, RecordingSwitch recording,
                  std::shared_ptr<BrowserPane> pane = nullptr) {
    // Each entry keeps its own copy of the endpoints: a worker may outlive the caller's.
    return [as, endpoints, handOff, kept, recording, pane](RunSink& window, const RunSettings& settings) {
        std::optional<RecordedRun> recorded;
        if (recording && recording()) {
            recorded.emplace(window, settings, as.mode, as.inBrowser, endpoints);
        }
        RunContext run{recorded ? recorded->sink() : window, settings, endpoints};
        run.handOff = handOff.get();
        RunServices services;
        services.pace = kept->recall();
        if (pane) {
            services.pane = pane.get();
            // Read at every run, so a map changed in the config directory counts from the next run on.
            services.pageMap = [] { return loadPageMap(userPageMapPath()); };
            services.keptPages = defaultKeptPagesDirectory().value_or("");
            services.paneShowsTheRun = true;
        }
        const RunResult result = startRun(run, as.mode, services);
        kept->keep(result.learned);
        if (recorded) {
            recorded->end(result.outcome);
        }
    };
}

/// A browser run's hand-off in the window: the pane shows the sign-in or the slider already, and it
/// stays in view once cleared, for the rest of the run.
class PaneHandOff : public HandOff {
public:
    explicit PaneHandOff(std::shared_ptr<HandOff> person) : person_(std::move(person)) {}

    void countChangesFromNow() override { person_->countChangesFromNow(); }
    void show(RunSink& sink, const Verdict&) override { sink.personNeeded({}); }
    HandOffWait waitForClearing(std::chrono::steady_clock::time_point deadline) override {
        return person_->waitForClearing(deadline);
    }
    void cleared(RunSink&) override {}

private:
    std::shared_ptr<HandOff> person_;
};

} // namespace

WorkerEntries collectorEntries(const Endpoints& endpoints, std::shared_ptr<HandOff> handOff,
                               RecordingSwitch recording, std::shared_ptr<BrowserPane> pane) {
    // Every mode talks to the same marketplace, so they share what it taught.
    const auto kept = std::make_shared<KeptPace>();
    WorkerEntries entries{entry({RunMode::Keyword}, endpoints, handOff, kept, recording),
                          entry({RunMode::Shop}, endpoints, handOff, kept, recording)};
    if (pane) {
        // A browser run is a keyword search, recorded as one that was read in the pane.
        entries.browser = entry({RunMode::Keyword, true}, endpoints,
                                handOff ? std::make_shared<PaneHandOff>(handOff) : nullptr, kept, recording,
                                std::move(pane));
    }
    return entries;
}

} // namespace velmora
