#pragma once

#include "output/replaceFile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

/// A workbook of one sheet: a bold header row of titles, frozen, then the rows, each cell a UTF-8 text.
struct XlsxSheet {
    std::vector<std::string> titles;
    std::vector<double> widths;      ///< each column's width, in characters
    std::vector<bool> numberColumns; ///< columns whose plain whole numbers are written as numbers
    std::vector<std::vector<std::string>> rows;
};

/// Writes the sheet as an Excel workbook to `path` (a FileFiller for replaceFile). In a number column a
/// cell of digits without a leading zero, a "-" before them allowed, becomes a number, so that the sheet
/// sorts it as such; every other cell is a string, which a spreadsheet never runs as a formula.
FillError writeXlsxSheet(const std::filesystem::path& path, const XlsxSheet& sheet);

} // namespace velmora
