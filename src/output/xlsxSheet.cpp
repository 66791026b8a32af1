#include "output/xlsxSheet.h"

#include <xlsxwriter.h>

#include <memory>

namespace velmora {

namespace {

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookFree>;

/// Decimal digits without a leading zero, a minus allowed, few enough to stay exact as a double.
bool isPlainWholeNumber(std::string_view cell) {
    if (cell.starts_with('-')) {
        cell.remove_prefix(1);
    }
    if (cell.empty() || cell.size() > 15 || (cell.size() > 1 && cell.front() == '0')) {
        return false;
    }
    for (const char c : cell) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

FillError writeXlsxSheet(const std::filesystem::path& path, const XlsxSheet& sheet) {
    WorkbookHandle workbook(workbook_new(path.c_str()));
    if (!workbook) {
        return lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), nullptr);
    lxw_format* bold = workbook_add_format(workbook.get());
    if (!worksheet || !bold) {
        return lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    format_set_bold(bold);
    worksheet_freeze_panes(worksheet, 1, 0);

    for (std::size_t column = 0; column < sheet.titles.size(); ++column) {
        const auto col = static_cast<lxw_col_t>(column);
        if (column < sheet.widths.size()) {
            worksheet_set_column(worksheet, col, col, sheet.widths[column], nullptr);
        }
        if (const lxw_error error =
                worksheet_write_string(worksheet, 0, col, sheet.titles[column].c_str(), bold)) {
            return lxw_strerror(error);
        }
    }
    for (std::size_t index = 0; index < sheet.rows.size(); ++index) {
        const auto row = static_cast<lxw_row_t>(index + 1);
        for (std::size_t column = 0; column < sheet.rows[index].size(); ++column) {
            const std::string& cell = sheet.rows[index][column];
            const auto col = static_cast<lxw_col_t>(column);
            const bool number = column < sheet.numberColumns.size() && sheet.numberColumns[column] &&
                                isPlainWholeNumber(cell);
            const lxw_error error =
                number ? worksheet_write_number(worksheet, row, col, std::stod(cell), nullptr)
                       : worksheet_write_string(worksheet, row, col, cell.c_str(), nullptr);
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
