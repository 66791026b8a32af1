#pragma once

#include "store/StoreRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

/// One sighting of an item's monthly sales.
struct SalesPoint {
    std::string observedAt;
    std::optional<std::int64_t> sales;
};

/// What the matching runs saw of one item.
struct ItemHistory {
    std::string itemId;
    std::string link;   ///< the item's address as last seen
    std::string title;  ///< as last seen
    std::string seller; ///< as last seen
    std::string firstSales;
    std::string lastSales;
    std::optional<std::int64_t> change;      ///< last minus first, when both are figures
    std::string firstPrice;                  ///< the first price recorded, "" when none was
    std::string lastPrice;                   ///< the last price recorded, "" when none was
    std::optional<std::int64_t> priceChange; ///< last minus first price in fen, when both are prices
    int runs = 0;                            ///< the runs that saw it
    std::string firstSeen;
    std::string lastSeen;
    std::vector<SalesPoint> points; ///< every sighting, oldest first
};

/// The items of observations given in the order they were made, sorted by change, largest first;
/// items without a change come last; ties go by item id.
std::vector<ItemHistory> itemHistory(const std::vector<ObservedRow>& rows);

/// The `count` items whose sales moved most either way, in that order.
std::vector<ItemHistory> biggestMovers(const std::vector<ItemHistory>& items, std::size_t count);

} // namespace velmora
