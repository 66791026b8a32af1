#include "app/WorkerEntries.h"

#include "app/RecordedRun.h"
#include "collectors/Pacing.h"
#include "collectors/collectKeyword.h"
#include "collectors/collectShop.h"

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

/// Runs a collector with a pacing that starts from what the earlier runs learned.
template <typename Collector>
WorkerEntry entry(Collector collect, RunMode mode, const Endpoints& endpoints,
                  std::shared_ptr<HandOff> handOff, std::shared_ptr<KeptPace> kept,
                  RecordingSwitch recording) {
    // Each entry keeps its own copy of the endpoints: a worker may outlive the caller's.
    return
        [collect, mode, endpoints, handOff, kept, recording](RunView& window, const RunSettings& settings) {
            std::optional<RecordedRun> recorded;
            if (recording && recording()) {
                recorded.emplace(window, settings, mode, endpoints);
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

} // namespace

WorkerEntries collectorEntries(const Endpoints& endpoints, std::shared_ptr<HandOff> handOff,
                               RecordingSwitch recording) {
    // Both modes talk to the same marketplace, so they share what it taught.
    const auto kept = std::make_shared<KeptPace>();
    return {entry(collectKeyword, RunMode::Keyword, endpoints, handOff, kept, recording),
            entry(collectShop, RunMode::Shop, endpoints, handOff, kept, recording)};
}

} // namespace velmora
