#pragma once

#include "store/Store.h"
#include "store/itemHistory.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

/// Opens the store at `location` to read its history; a null store when `location` names a SQLite
/// file that is not there, since reading must not leave an empty store behind where none was.
std::variant<std::unique_ptr<Store>, std::string> openStoreToRead(const std::string& location);

/// The items seen in the runs the filter matches, as history shows them (itemHistory).
std::variant<std::vector<ItemHistory>, std::string> readItemHistory(Store& store,
                                                                    const HistoryFilter& filter);

/// One filter for each keyword and shop the store has runs of, the most recently started first.
std::variant<std::vector<HistoryFilter>, std::string> recordedTargets(Store& store);

} // namespace velmora
