/*
 * Reads history out of a store. It opens a store only when there is one to read, turns the
 * observations a filter matches into item histories, and lists the distinct targets that recorded
 * runs have had. readItemHistory and recordedTargets need the store that openStoreToRead returned,
 * and only when it is not null.
 */
#include "history/historyQuery.h"

#include "store/storeLocation.h"

#include <filesystem>
#include <set>
#include <utility>

namespace velmora {

Expected<std::unique_ptr<Store>> openStoreToRead(const std::string& location) {
    // A Postgres location is always opened. A file location is opened only when its path exists;
    // otherwise the result is success with a null pointer.
    if (!isPostgresLocation(location) && !std::filesystem::exists(location)) {
        return std::unique_ptr<Store>();
    }
    return Store::open(location);
}

Expected<std::vector<ItemHistory>> readItemHistory(Store& store, const HistoryFilter& filter) {
    // A failed lookup passes through unchanged; otherwise itemHistory turns the observations into
    // items.
    return store.observations(filter).map(itemHistory);
}

Expected<std::vector<HistoryFilter>> recordedTargets(Store& store) {
    auto runs = store.runs();
    if (!runs) {
        return Failure(std::move(runs).error());
    }
    const std::vector<RunRecord>& all = *runs;
    std::vector<HistoryFilter> targets;
    std::set<std::pair<std::string, std::string>> seen;
    // Walking from the back keeps, for each mode and target pair, the run that comes last in
    // runs()' order and skips the earlier duplicates.
    for (auto run = all.rbegin(); run != all.rend(); ++run) {
        const RunStart& start = run->start;
        if (!seen.emplace(start.mode, start.target).second) {
            continue;
        }
        // A "shop" run filters by shop; a run of any other mode filters by keyword.
        HistoryFilter& filter = targets.emplace_back();
        (start.mode == "shop" ? filter.shop : filter.keyword) = start.target;
    }
    return targets;
}

} // namespace velmora
