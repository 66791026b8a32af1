#include "history/historyQuery.h"

#include "store/storeLocation.h"

#include <filesystem>
#include <set>
#include <utility>

namespace velmora {

std::variant<std::unique_ptr<Store>, std::string> openStoreToRead(const std::string& location) {
    if (!isPostgresLocation(location) && !std::filesystem::exists(location)) {
        return std::unique_ptr<Store>();
    }
    return Store::open(location);
}

std::variant<std::vector<ItemHistory>, std::string> readItemHistory(Store& store,
                                                                    const HistoryFilter& filter) {
    auto observed = store.observations(filter);
    if (auto* error = std::get_if<std::string>(&observed)) {
        return std::move(*error);
    }
    return itemHistory(std::get<std::vector<ObservedRow>>(observed));
}

std::variant<std::vector<HistoryFilter>, std::string> recordedTargets(Store& store) {
    auto runs = store.runs();
    if (auto* error = std::get_if<std::string>(&runs)) {
        return std::move(*error);
    }
    const auto& all = std::get<std::vector<RunRecord>>(runs);
    std::vector<HistoryFilter> targets;
    std::set<std::pair<std::string, std::string>> seen;
    for (auto run = all.rbegin(); run != all.rend(); ++run) {
        const RunStart& start = run->start;
        if (!seen.emplace(start.mode, start.target).second) {
            continue;
        }
        HistoryFilter& filter = targets.emplace_back();
        (start.mode == "shop" ? filter.shop : filter.keyword) = start.target;
    }
    return targets;
}

} // namespace velmora
