#include "app/WorkerEntries.h"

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

/// Runs a collector with a pacing that starts from what the earlier runs learned.
template <typename Collector>
WorkerEntry entry(Collector collect, const Endpoints& endpoints, std::shared_ptr<HandOff> handOff,
                  std::shared_ptr<KeptPace> kept) {
    // Each entry keeps its own copy of the endpoints: a worker may outlive the caller's.
    return [collect, endpoints, handOff, kept](RunView& view, const RunSettings& settings) {
        Pacing pacing(view, Pacing::Seconds(0), Pacing::Seconds(0), kept->recall());
        RunContext run{view, settings, endpoints};
        run.handOff = handOff.get();
        run.pacing = &pacing;
        collect(run);
        kept->keep(pacing.learned());
    };
}

// The outer widths of the window with its browser pane in view and without it.
constexpr int kPaneWidth = 1298;
constexpr int kPlainWidth = 542;

/// A browser run's hand-off in the window: the pane shows the sign-in or the slider already, and it
/// stays in view once cleared, for the rest of the run.
class PaneHandOff : public HandOff {
public:
    explicit PaneHandOff(HandOff& person) : person_(person) {}

    void countChangesFromNow() override { person_.countChangesFromNow(); }
    void show(RunView& view, const Verdict&) override { view.setWindowWidth(kPaneWidth); }
    HandOffWait waitForClearing(std::chrono::steady_clock::time_point deadline) override {
        return person_.waitForClearing(deadline);
    }
    void cleared(RunView&) override {}

private:
    HandOff& person_;
};

/// Reads the search in the pane, as the user's page map (or the shipped one) says.
WorkerEntry browserEntry(const Endpoints& endpoints, std::shared_ptr<HandOff> handOff,
                         std::shared_ptr<KeptPace> kept, std::shared_ptr<BrowserPane> pane) {
    return [endpoints, handOff, kept, pane](RunView& view, const RunSettings& settings) {
        // Read at every run, so a map changed in the config directory counts from the next run on.
        auto loaded = loadPageMap(userPageMapPath());
        if (const std::string* problem = std::get_if<std::string>(&loaded)) {
            view.log(utf8ToAnsi("页面对照表有误：" + *problem));
            return;
        }
        const LoadedPageMap& map = std::get<LoadedPageMap>(loaded);
        if (!map.source.empty()) {
            view.log(utf8ToAnsi("页面对照表：" + map.source));
        }
        Pacing pacing(view, Pacing::Seconds(0), Pacing::Seconds(0), kept->recall());
        RunContext run{view, settings, endpoints};
        std::optional<PaneHandOff> paneHandOff;
        if (handOff) {
            run.handOff = &paneHandOff.emplace(*handOff);
        }
        run.pacing = &pacing;
        // The person sees what the marketplace shows for as long as the run lasts, and afterwards
        // the page that ended a run which did not finish.
        view.setWindowWidth(kPaneWidth);
        const RunOutcome outcome =
            collectBrowser(run, BrowserRun{*pane, map.map, defaultKeptPagesDirectory().value_or("")});
        if (outcome == RunOutcome::Finished || outcome == RunOutcome::FinishedWithGaps) {
            view.setWindowWidth(kPlainWidth);
        }
        kept->keep(pacing.learned());
    };
}

} // namespace

WorkerEntries collectorEntries(const Endpoints& endpoints, std::shared_ptr<HandOff> handOff,
                               std::shared_ptr<BrowserPane> pane) {
    // Every mode talks to the same marketplace, so they share what it taught.
    const auto kept = std::make_shared<KeptPace>();
    WorkerEntries entries{entry(collectKeyword, endpoints, handOff, kept),
                          entry(collectShop, endpoints, handOff, kept), nullptr};
    if (pane) {
        entries.browser = browserEntry(endpoints, handOff, kept, std::move(pane));
    }
    return entries;
}

} // namespace velmora
