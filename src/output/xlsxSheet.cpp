/*
 * Writes an XlsxSheet as a one-sheet workbook with libxlsxwriter: a bold, frozen header row, then
 * each row's cells below it. For each cell, its column's kind and the plain-number tests choose
 * between a number and a string, and numberOf reads the value of a cell the tests admitted. Any
 * library error ends the write with that error's text, and the handle frees the workbook on every
 * early return.
 */
#include "output/xlsxSheet.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>

namespace velmora {

namespace {

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookFree>;

// Fifteen significant digits stay exact as a double.
constexpr std::size_t kMostDigits = 15;

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// Decimal digits without a leading zero, few enough to stay exact as a double.
bool isUnsignedWhole(std::string_view cell) {
    // "7" and "0" pass; "007", "" and a run of sixteen digits fail.
    return !cell.empty() && cell.size() <= kMostDigits && (cell.size() == 1 || cell.front() != '0') &&
           allDigits(cell);
}

/// A whole number, a "-" before it allowed.
bool isPlainWholeNumber(std::string_view cell) {
    if (cell.starts_with('-')) {
        cell.remove_prefix(1);
    }
    return isUnsignedWhole(cell);
}

/// A whole number or one with a decimal point between digits ("39.90", "-0.5").
bool isPlainDecimal(std::string_view cell) {
    if (cell.starts_with('-')) {
        cell.remove_prefix(1);
    }
    const std::size_t point = cell.find('.');
    if (point == std::string_view::npos) {
        return isUnsignedWhole(cell);
    }
    // For "-39.90" the minus is dropped, point is 2, and both "39" and "90" pass; ".5" fails on
    // its empty whole part and "5." on its empty fraction.
    const std::string_view fraction = cell.substr(point + 1);
    // Sixteen characters allow fifteen digits plus the point.
    return isUnsignedWhole(cell.substr(0, point)) && !fraction.empty() && cell.size() <= kMostDigits + 1 &&
           allDigits(fraction);
}

/// The value of a plain number whatever the program's locale (the window's is the user's).
double numberOf(std::string_view cell) {
    double value = 0;
    // from_chars reads a leading minus and does not depend on the locale. Only cells the tests
    // above admitted reach here.
    std::from_chars(cell.data(), cell.data() + cell.size(), value);
    return value;
}

} // namespace

Expected<void> writeXlsxSheet(const std::filesystem::path& path, const XlsxSheet& sheet) {
    WorkbookHandle workbook(workbook_new(path.c_str()));
    if (!workbook) {
        return Failure(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    }
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), nullptr);
    lxw_format* bold = workbook_add_format(workbook.get());
    lxw_format* money = workbook_add_format(workbook.get());
    // When a sheet or format is null the write returns here, and the handle frees the workbook
    // without writing a file.
    if (!worksheet || !bold || !money) {
        return Failure(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    }
    format_set_bold(bold);
    format_set_num_format(money, "0.00");
    // Freezes the first row, so the titles stay in view while scrolling.
    worksheet_freeze_panes(worksheet, 1, 0);

    for (std::size_t column = 0; column < sheet.titles.size(); ++column) {
        const auto col = static_cast<lxw_col_t>(column);
        // A column without a width keeps the default width.
        if (column < sheet.widths.size()) {
            worksheet_set_column(worksheet, col, col, sheet.widths[column], nullptr);
        }
        if (const lxw_error error =
                worksheet_write_string(worksheet, 0, col, sheet.titles[column].c_str(), bold)) {
            return Failure(lxw_strerror(error));
        }
    }
    for (std::size_t index = 0; index < sheet.rows.size(); ++index) {
        // Row 0 holds the titles, so table row n goes to sheet row n + 1.
        const auto row = static_cast<lxw_row_t>(index + 1);
        for (std::size_t column = 0; column < sheet.rows[index].size(); ++column) {
            const std::string& cell = sheet.rows[index][column];
            const auto col = static_cast<lxw_col_t>(column);
            const XlsxColumn kind = column < sheet.columns.size() ? sheet.columns[column] : XlsxColumn::Text;
            const bool number = (kind == XlsxColumn::Whole && isPlainWholeNumber(cell)) ||
                                (kind == XlsxColumn::Money && isPlainDecimal(cell));
            // Only Money columns get the two-decimal format; a Whole number is written without
            // one.
            const lxw_error error = number
                                        ? worksheet_write_number(worksheet, row, col, numberOf(cell),
                                                                 kind == XlsxColumn::Money ? money : nullptr)
                                        : worksheet_write_string(worksheet, row, col, cell.c_str(), nullptr);
            if (error) {
                return Failure(lxw_strerror(error));
            }
        }
    }
    // workbook_close writes the file and frees the workbook, so the handle gives it up first and
    // does not free it again.
    if (const lxw_error error = workbook_close(workbook.release())) {
        return Failure(lxw_strerror(error));
    }
    return {};
}

} // namespace velmora
