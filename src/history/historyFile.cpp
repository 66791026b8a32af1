/*
 * Saves a history's item lines to a file in one of four formats, each through replaceFileContent
 * or replaceFile, so the file is replaced as a whole. CSV, TSV and JSON lines take their text from
 * historyText, with fileStart's CSV opening put in front of the CSV. A workbook is built here from
 * historyCells, with a cell type and a width for each column of kHistoryKeys, and written to the
 * temporary path that replaceFile hands over.
 */
#include "history/historyFile.h"

#include "history/historyLines.h"
#include "output/rowLines.h"
#include "output/xlsxSheet.h"

namespace velmora {

namespace {

// Figure keys become numeric columns: the three price keys as money and the other figures as whole
// numbers. Every other key stays text.
XlsxColumn columnOf(std::string_view key) {
    if (!isFigureKey(key)) {
        return XlsxColumn::Text;
    }
    return key == "firstPrice" || key == "lastPrice" || key == "priceChange" ? XlsxColumn::Money
                                                                             : XlsxColumn::Whole;
}

Expected<void> writeHistoryXlsx(const std::filesystem::path& path, const std::vector<ItemHistory>& items,
                                const std::vector<std::string>& titles) {
    XlsxSheet sheet;
    // Titles replace the keys only when there is exactly one per key. Any other count, an empty
    // list included, falls back to the keys themselves.
    if (titles.size() == kHistoryKeys.size()) {
        sheet.titles = titles;
    } else {
        sheet.titles.assign(kHistoryKeys.begin(), kHistoryKeys.end());
    }
    for (const std::string_view key : kHistoryKeys) {
        sheet.columns.push_back(columnOf(key));
        // Width 50 for the title, 24 for itemId and the two keys ending in "Seen", and 12 for all
        // the others.
        sheet.widths.push_back(key == "title" ? 50 : key == "itemId" || key.ends_with("Seen") ? 24 : 12);
    }
    for (const ItemHistory& item : items) {
        // The cells are unsigned, so a rise has no "+" in front in a workbook cell.
        sheet.rows.push_back(historyCells(item, false));
    }
    return writeXlsxSheet(path, sheet);
}

} // namespace

Expected<void> saveHistoryItems(const std::filesystem::path& path, FileFormat format,
                                const std::vector<ItemHistory>& items,
                                const std::vector<std::string>& titles) {
    switch (format) {
    case FileFormat::Csv:
        return replaceFileContent(path, std::string(fileStart(LineFormat::Csv)) +
                                            historyText(items, HistoryFormat::Csv, titles));
    case FileFormat::Tsv:
        return replaceFileContent(path, historyText(items, HistoryFormat::Tsv, titles));
    case FileFormat::JsonLines:
        // JSON lines ignore `titles`: their keys stay those of kHistoryKeys.
        return replaceFileContent(path, historyText(items, HistoryFormat::JsonLines));
    case FileFormat::Xlsx:
        return replaceFile(path, [&items, &titles](const std::filesystem::path& temporary) {
            return writeHistoryXlsx(temporary, items, titles);
        });
    }
    // Reached only for a value outside the four formats; nothing is written and success is
    // returned.
    return {};
}

} // namespace velmora
