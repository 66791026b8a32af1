#include "app/WorkerEntries.h"

#include "app/RecordedRun.h"
#include "collectors/Pacing.h"
#include "collectors/PageMap.h"
#include "collectors/collectBrowser.h"
#include "collectors/collectKeyword.h"
#include "collectors/collectShop.h"
#include "text/codePages.h"

#include <mutex>
#include <optional>
#include <variant>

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

/// Runs a collector with a pacing that starts from what the earlier runs learned.
template <typename Collector>
WorkerEntry entry(Collector collect, RecordedAs as, const Endpoints& endpoints,
                  std::shared_ptr<HandOff> handOff, std::shared_ptr<KeptPace> kept,
                  RecordingSwitch recording) {
    // Each entry keeps its own copy of the endpoints: a worker may outlive the caller's.
    return [collect, as, endpoints, handOff, kept, recording](RunView& window, const RunSettings& settings) {
        std::optional<RecordedRun> recorded;
        if (recording && recording()) {
            recorded.emplace(window, settings, as.mode, as.inBrowser, endpoints);
        }
        RunView& view = recorded ? recorded->view() : window;
        Pacing pacing(view, Pacing::Seconds(0), Pacing::Seconds(0), kept->recall());
        RunContext run{view, settings, endpoints};
        run.handOff = handOff.get();
        run.pacing = &pacing;
        const RunOutcome outcome = collect(run);
        kept->keep(pacing.learned());
        if (recorded) {
            recorded->end(outcome);
        }
    };
}

/// A browser run's hand-off in the window: the pane shows the sign-in or the slider already, and it
/// stays in view once cleared, for the rest of the run.
class PaneHandOff : public HandOff {
public:
    explicit PaneHandOff(std::shared_ptr<HandOff> person) : person_(std::move(person)) {}

    void countChangesFromNow() override { person_->countChangesFromNow(); }
    void show(RunView& view, const Verdict&) override { view.setWindowWidth(kPaneWidth); }
    HandOffWait waitForClearing(std::chrono::steady_clock::time_point deadline) override {
        return person_->waitForClearing(deadline);
    }
    void cleared(RunView&) override {}

private:
    std::shared_ptr<HandOff> person_;
};

/// Reads the search in `pane`, as the user's page map (or the shipped one) says.
std::function<RunOutcome(const RunContext&)> browserCollector(std::shared_ptr<BrowserPane> pane) {
    return [pane](const RunContext& run) {
        // Read at every run, so a map changed in the config directory counts from the next run on.
        auto loaded = loadPageMap(userPageMapPath());
        if (const std::string* problem = loaded ? nullptr : &loaded.error()) {
            run.view.log(utf8ToAnsi("页面对照表有误：" + *problem));
            return RunOutcome::NoResults;
        }
        const LoadedPageMap& map = *loaded;
        if (!map.source.empty()) {
            run.view.log(utf8ToAnsi("页面对照表：" + map.source));
        }
        // The person sees what the marketplace shows for as long as the run lasts, and afterwards
        // the page that ended a run which did not finish.
        run.view.setWindowWidth(kPaneWidth);
        const RunOutcome outcome =
            collectBrowser(run, BrowserRun{*pane, map.map, defaultKeptPagesDirectory().value_or("")});
        if (outcome == RunOutcome::Finished || outcome == RunOutcome::FinishedWithGaps) {
            run.view.setWindowWidth(kPlainWidth);
        }
        return outcome;
    };
}

} // namespace

WorkerEntries collectorEntries(const Endpoints& endpoints, std::shared_ptr<HandOff> handOff,
                               RecordingSwitch recording, std::shared_ptr<BrowserPane> pane) {
    // Every mode talks to the same marketplace, so they share what it taught.
    const auto kept = std::make_shared<KeptPace>();
    WorkerEntries entries{entry(collectKeyword, {RunMode::Keyword}, endpoints, handOff, kept, recording),
                          entry(collectShop, {RunMode::Shop}, endpoints, handOff, kept, recording)};
    if (pane) {
        // A browser run is a keyword search, recorded as one that was read in the pane.
        entries.browser = entry(browserCollector(std::move(pane)), {RunMode::Keyword, true}, endpoints,
                                handOff ? std::make_shared<PaneHandOff>(handOff) : nullptr, kept, recording);
    }
    return entries;
}

} // namespace velmora
