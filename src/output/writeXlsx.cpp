/*
 * Lays the result rows out as an XlsxSheet in memory and hands it to writeXlsxSheet. Titles,
 * widths and column kinds come first, then every row's cells in UTF-8.
 */
#include "output/writeXlsx.h"

#include "output/utf8Text.h"
#include "output/xlsxSheet.h"

namespace velmora {

namespace {

constexpr double kColumnWidths[] = {6, 40, 50, 16, 10};
// Indexed by each field's enum value, so this array's order follows Field.
constexpr double kFieldWidths[] = {10, 14, 12, 8, 40, 30};

} // namespace

Expected<void> writeXlsx(const std::filesystem::path& path, const std::vector<ResultRow>& rows,
                         const FieldSet& fields) {
    XlsxSheet sheet;
    for (std::size_t column = 0; column < kBaseColumnCount; ++column) {
        sheet.titles.emplace_back(kColumnTitles[column]);
        sheet.widths.push_back(kColumnWidths[column]);
        // 序号 and 月销量 sort as numbers.
        sheet.columns.push_back(column == 0 || column == 4 ? XlsxColumn::Whole : XlsxColumn::Text);
    }
    // Taken once, so the titles and every row list the fields in the same order.
    const std::vector<Field> chosen = fields.fields();
    for (const Field field : chosen) {
        sheet.titles.emplace_back(fieldTitle(field));
        sheet.widths.push_back(kFieldWidths[std::size_t(field)]);
        // Only the price column is taken as a number; every other field stays text.
        sheet.columns.push_back(field == Field::Price ? XlsxColumn::Money : XlsxColumn::Text);
    }
    sheet.rows.reserve(rows.size());
    for (const ResultRow& row : rows) {
        std::vector<std::string>& cells = sheet.rows.emplace_back();
        for (std::size_t column = 0; column < kBaseColumnCount; ++column) {
            cells.push_back(utf8FromText(row[column]));
        }
        for (const Field field : chosen) {
            // A missing field is an empty string, which no column kind takes as a number.
            cells.push_back(utf8FromText(row.field(field).value_or(Text())));
        }
    }
    return writeXlsxSheet(path, sheet);
}

} // namespace velmora
