#include "app/WorkerEntries.h"

#include "collectors/Pacing.h"
#include "collectors/collectKeyword.h"
#include "collectors/collectShop.h"

#include <mutex>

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

} // namespace

WorkerEntries collectorEntries(const Endpoints& endpoints, std::shared_ptr<HandOff> handOff) {
    // Both modes talk to the same marketplace, so they share what it taught.
    const auto kept = std::make_shared<KeptPace>();
    return {entry(collectKeyword, endpoints, handOff, kept), entry(collectShop, endpoints, handOff, kept)};
}

} // namespace velmora
