#pragma once

#include "store/Store.h"
#include "store/itemHistory.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora {

/// Opens the store at `location` to read its history; a null store when `location` names a SQLite
/// file that is not there, since reading must not leave an empty store behind where none was.
Expected<std::unique_ptr<Store>> openStoreToRead(const std::string& location);

/// The items seen in the runs the filter matches, as history shows them (itemHistory).
Expected<std::vector<ItemHistory>> readItemHistory(Store& store, const HistoryFilter& filter);

/// One filter for each keyword and shop the store has runs of, the most recently started first.
Expected<std::vector<HistoryFilter>> recordedTargets(Store& store);

} // namespace velmora
