#pragma once

#include "output/replaceFile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

/// How the cells of a column are written.
enum class XlsxColumn {
    Text,  ///< every cell a string
    Whole, ///< a plain whole number ("-" before it allowed) as a number
    Money, ///< a plain decimal ("39.90", "-2.5") as a number shown with two decimals
};

/// A workbook of one sheet: a bold header row of titles, frozen, then the rows, each cell a UTF-8 text.
struct XlsxSheet {
    std::vector<std::string> titles;
    std::vector<double> widths;      ///< each column's width, in characters
    std::vector<XlsxColumn> columns; ///< how each column's cells are written; a column left out is Text
    std::vector<std::vector<std::string>> rows;
};

/// Writes the sheet as an Excel workbook to `path` (a FileFiller for replaceFile). A cell that its
/// column takes as a number becomes one, so that the sheet sorts it as such; every other cell is a
/// string, which a spreadsheet never runs as a formula.
Expected<void> writeXlsxSheet(const std::filesystem::path& path, const XlsxSheet& sheet);

} // namespace velmora
