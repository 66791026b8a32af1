#include "output/writeXlsx.h"

#include "output/utf8Text.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>

namespace velmora {

namespace {

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookFree>;

constexpr double kColumnWidths[] = {6, 40, 50, 16, 10};
constexpr double kFieldWidths[] = {10, 14, 12, 8, 40, 30};

// Fifteen significant digits stay exact as a double.
constexpr std::size_t kMostDigits = 15;

/// Decimal digits without a leading zero, few enough to stay exact as a double.
bool isPlainWholeNumber(std::string_view cell) {
    if (cell.empty() || cell.size() > kMostDigits || (cell.size() > 1 && cell.front() == '0')) {
        return false;
    }
    return std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// A whole number, or one with a decimal point between digits ("39.90", "0.5").
bool isPlainDecimal(std::string_view cell) {
    const std::size_t point = cell.find('.');
    if (point == std::string_view::npos) {
        return isPlainWholeNumber(cell);
    }
    const std::string_view fraction = cell.substr(point + 1);
    return isPlainWholeNumber(cell.substr(0, point)) && !fraction.empty() && cell.size() <= kMostDigits + 1 &&
           std::all_of(fraction.begin(), fraction.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// The value of a plain decimal whatever the program's locale (the window's is the user's).
double numberOf(std::string_view cell) {
    double value = 0;
    std::from_chars(cell.data(), cell.data() + cell.size(), value);
    return value;
}

/// One column of the sheet: its title, its width, and how it tells a number among its cells.
struct Column {
    std::string_view title;
    double width;
    bool (*isNumber)(std::string_view);
    lxw_format* format;
};

} // namespace

FillError writeXlsx(const std::filesystem::path& path, const std::vector<ResultRow>& rows,
                    const FieldSet& fields) {
    WorkbookHandle workbook(workbook_new(path.c_str()));
    if (!workbook) {
        return lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
    lxw_format* bold = workbook_add_format(workbook.get());
    lxw_format* money = workbook_add_format(workbook.get());
    if (!sheet || !bold || !money) {
        return lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    format_set_bold(bold);
    format_set_num_format(money, "0.00");
    worksheet_freeze_panes(sheet, 1, 0);

    std::vector<Column> columns;
    for (std::size_t column = 0; column < kBaseColumnCount; ++column) {
        const bool counts = column == 0 || column == 4;
        columns.push_back(
            {kColumnTitles[column], kColumnWidths[column], counts ? isPlainWholeNumber : nullptr, nullptr});
    }
    const std::vector<Field> chosen = fields.fields();
    for (const Field field : chosen) {
        const bool price = field == Field::Price;
        columns.push_back({fieldTitle(field), kFieldWidths[std::size_t(field)],
                           price ? isPlainDecimal : nullptr, price ? money : nullptr});
    }

    for (std::size_t column = 0; column < columns.size(); ++column) {
        const auto col = static_cast<lxw_col_t>(column);
        worksheet_set_column(sheet, col, col, columns[column].width, nullptr);
        const std::string title(columns[column].title);
        if (const lxw_error error = worksheet_write_string(sheet, 0, col, title.c_str(), bold)) {
            return lxw_strerror(error);
        }
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto row = static_cast<lxw_row_t>(index + 1);
        for (std::size_t column = 0; column < columns.size(); ++column) {
            const Text cell = column < kBaseColumnCount
                                  ? rows[index][column]
                                  : rows[index].field(chosen[column - kBaseColumnCount]).value_or(Text());
            const auto col = static_cast<lxw_col_t>(column);
            const Column& shape = columns[column];
            const lxw_error error =
                shape.isNumber != nullptr && shape.isNumber(cell)
                    ? worksheet_write_number(sheet, row, col, numberOf(cell), shape.format)
                    : worksheet_write_string(sheet, row, col, utf8FromText(cell).c_str(), nullptr);
            if (error) {
                return lxw_strerror(error);
            }
        }
    }
    if (const lxw_error error = workbook_close(workbook.release())) {
        return lxw_strerror(error);
    }
    return std::nullopt;
}

} // namespace velmora
