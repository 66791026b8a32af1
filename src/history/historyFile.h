#pragma once

#include "output/replaceFile.h"
#include "output/saveRows.h"
#include "store/itemHistory.h"

#include <filesystem>
#include <vector>

namespace velmora {

/// Writes the items to `path` as a whole or not at all, in the lines of `velmora-cli history` with
/// their header: CSV (with the byte-order mark a saved table has) and TSV formula-guarded, JSON lines;
/// or an Excel workbook of the same cells, the figures as numbers and every text a string. `titles`,
/// when given (one per key of kHistoryKeys), head the columns of CSV, TSV and the workbook in place of
/// the keys; JSON lines keep their keys.
Expected<void> saveHistoryItems(const std::filesystem::path& path, FileFormat format,
                                const std::vector<ItemHistory>& items,
                                const std::vector<std::string>& titles = {});

} // namespace velmora
