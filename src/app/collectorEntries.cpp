#include "app/WorkerEntries.h"

#include "collectors/Pacing.h"
#include "collectors/collectKeyword.h"
#include "collectors/collectShop.h"

namespace velmora {

namespace {

/// Runs a collector with a pacing of its own: a slowed-down run leaves the next one at full pace.
template <typename Collector>
WorkerEntry entry(Collector collect, const Endpoints& endpoints, std::shared_ptr<HandOff> handOff) {
    // Each entry keeps its own copy of the endpoints: a worker may outlive the caller's.
    return [collect, endpoints, handOff](RunView& view, const RunSettings& settings) {
        Pacing pacing;
        RunContext run{view, settings, endpoints};
        run.handOff = handOff.get();
        run.pacing = &pacing;
        collect(run);
    };
}

} // namespace

WorkerEntries collectorEntries(const Endpoints& endpoints, std::shared_ptr<HandOff> handOff) {
    return {entry(collectKeyword, endpoints, handOff), entry(collectShop, endpoints, handOff)};
}

} // namespace velmora
