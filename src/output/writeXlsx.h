#pragma once

#include "output/ResultRow.h"
#include "output/replaceFile.h"

#include <filesystem>
#include <vector>

namespace velmora {

/// Writes an Excel workbook of one sheet to `path` (a FileFiller for replaceFile): a bold header row
/// of the column titles, the chosen fields after the five, then one row per table row. 序号 and 月销量
/// cells that are plain whole numbers become numbers, and so does a price written as a plain decimal
/// ("39.90", shown with two decimals), so that the sheet sorts them as such; every other cell is a string.
Expected<void> writeXlsx(const std::filesystem::path& path, const std::vector<ResultRow>& rows,
                         const FieldSet& fields = {});

} // namespace velmora
