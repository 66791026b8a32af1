/*
 * Folds observations, given oldest first, into one ItemHistory per item id: the first sighting
 * fixes firstSales and firstSeen, each later one overwrites the last-seen fields, and every
 * sighting adds a sales point. After the fold each item gets its run count and its sales and price
 * changes, and the list is sorted by sales change. biggestMovers then picks from that list the
 * items with the largest change either way.
 */
#include "store/itemHistory.h"

#include "store/priceFigure.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace velmora {

std::vector<ItemHistory> itemHistory(const std::vector<ObservedRow>& rows) {
    // std::map keeps items ordered by id, so the stable sorts below break ties by item id.
    std::map<std::string, ItemHistory> items;
    std::map<std::string, std::set<std::int64_t>> runsOfItem;
    for (const ObservedRow& row : rows) {
        const Observation& seen = row.observation;
        auto [entry, added] = items.try_emplace(seen.itemId);
        ItemHistory& item = entry->second;
        if (added) {
            item.itemId = seen.itemId;
            item.firstSales = seen.salesText;
            item.firstSeen = seen.observedAt;
        }
        item.link = seen.link;
        item.title = seen.title;
        item.seller = seen.seller;
        item.lastSales = seen.salesText;
        item.lastSeen = seen.observedAt;
        // Runs that did not collect the price, and pages that showed none, leave the prices as they are.
        if (seen.price && !seen.price->empty()) {
            // firstPrice comes from the first non-empty price, not from the first sighting.
            if (item.firstPrice.empty()) {
                item.firstPrice = *seen.price;
            }
            item.lastPrice = *seen.price;
        }
        item.points.push_back({seen.observedAt, seen.salesNumber});
        runsOfItem[seen.itemId].insert(row.runId);
    }
    std::vector<ItemHistory> result;
    for (auto& [id, item] : items) {
        item.runs = int(runsOfItem[id].size());
        // points is never empty, because each item was created by a row that pushed a point.
        const auto& first = item.points.front().sales;
        const auto& last = item.points.back().sales;
        if (first && last) {
            item.change = *last - *first;
        }
        const auto firstPrice = priceInFen(item.firstPrice);
        const auto lastPrice = priceInFen(item.lastPrice);
        // Prices that priceInFen cannot read leave priceChange empty; "12.5" to "13" gives 1250
        // and 1300 fen, a change of 50.
        if (firstPrice && lastPrice) {
            item.priceChange = *lastPrice - *firstPrice;
        }
        result.push_back(std::move(item));
    }
    // Items with a change come first, the larger change first; items without one keep their id
    // order at the end.
    std::stable_sort(result.begin(), result.end(), [](const ItemHistory& a, const ItemHistory& b) {
        if (a.change.has_value() != b.change.has_value()) {
            return a.change.has_value();
        }
        return a.change && *a.change > *b.change;
    });
    return result;
}

std::vector<ItemHistory> biggestMovers(const std::vector<ItemHistory>& items, std::size_t count) {
    std::vector<ItemHistory> movers;
    std::copy_if(items.begin(), items.end(), std::back_inserter(movers),
                 [](const ItemHistory& item) { return item.change.has_value(); });
    std::stable_sort(movers.begin(), movers.end(), [](const ItemHistory& a, const ItemHistory& b) {
        // Ranks by absolute change, so a drop of 40 outranks a rise of 30.
        return std::llabs(*a.change) > std::llabs(*b.change);
    });
    movers.resize(std::min(count, movers.size()));
    return movers;
}

} // namespace velmora
