/*
 * Turns item histories into text. cellsOf makes an item's twelve cells in kHistoryKeys order, and
 * each format lays them out: a padded table, CSV or TSV with formula guards on the marketplace's
 * texts, or one JSON object per item. displayWidth counts terminal columns so that the table lines
 * up wide and combining characters; it switches only the calling thread to a UTF-8 locale of its
 * own and then switches back. historyCells hands the same cells to other writers, such as the
 * workbook in historyFile.
 */
#include "history/historyLines.h"

#include "output/cells.h"
#include "store/priceFigure.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <type_traits>

#include <locale.h>
#include <wchar.h>

namespace velmora {

bool isFigureKey(std::string_view key) {
    return key == "firstSales" || key == "lastSales" || key == "change" || key == "runs" ||
           key == "firstPrice" || key == "lastPrice" || key == "priceChange";
}

namespace {

// Frees a locale made by newlocale when its handle is destroyed.
struct LocaleFree {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

using Cells = std::array<std::string, kHistoryKeys.size()>;

/// The columns that hold this program's own numbers rather than the marketplace's texts.
bool isOwnNumber(std::string_view key) {
    return key == "change" || key == "runs" || key == "priceChange";
}

// An unknown change or price change gives an empty cell. With signedChange only a rise gets a "+",
// so 30 shows as "+30", while -30 and 0 show as they are. runs is printed as a number; every other
// cell is copied as recorded.
Cells cellsOf(const ItemHistory& item, bool signedChange) {
    std::string change;
    if (item.change) {
        change = (signedChange && *item.change > 0 ? "+" : "") + std::to_string(*item.change);
    }
    std::string priceChange;
    if (item.priceChange) {
        priceChange = (signedChange && *item.priceChange > 0 ? "+" : "") + fenText(*item.priceChange);
    }
    return {item.itemId,
            item.title,
            item.seller,
            item.firstSales,
            item.lastSales,
            change,
            std::to_string(item.runs),
            item.firstSeen,
            item.lastSeen,
            item.firstPrice,
            item.lastPrice,
            priceChange};
}

// The table's header is always the keys (titles are not used here), followed by the signed cells.
// Each column is as wide as its widest cell in display columns, and columns are joined by two
// spaces.
std::string tableText(const std::vector<ItemHistory>& items) {
    std::vector<Cells> lines;
    Cells header;
    std::copy(kHistoryKeys.begin(), kHistoryKeys.end(), header.begin());
    lines.push_back(header);
    for (const ItemHistory& item : items) {
        lines.push_back(cellsOf(item, true));
    }
    std::array<int, kHistoryKeys.size()> widths{};
    for (const auto& line : lines) {
        for (std::size_t column = 0; column < line.size(); ++column) {
            // Width in display columns, not bytes: a title of three CJK characters counts 6, not
            // its 9 bytes.
            widths[column] = std::max(widths[column], displayWidth(line[column]));
        }
    }
    std::string text;
    for (const auto& line : lines) {
        std::string row;
        for (std::size_t column = 0; column < line.size(); ++column) {
            // widths[column] is at least this cell's width, so the padding length is never
            // negative.
            const std::string padding(std::size_t(widths[column] - displayWidth(line[column])), ' ');
            if (column > 0) {
                row += "  ";
            }
            // Figures line up on the right, texts on the left.
            row += isFigureKey(kHistoryKeys[column]) ? padding + line[column] : line[column] + padding;
        }
        // An empty, right-aligned last cell leaves only padding; trimming it keeps lines from
        // ending in spaces.
        while (!row.empty() && row.back() == ' ') {
            row.pop_back();
        }
        text += row + '\n';
    }
    return text;
}

std::string jsonLine(const ItemHistory& item) {
    // The cells are taken unsigned, since "+30" would not be a JSON number. change and priceChange
    // are written bare, or as null when unknown, and runs is written bare. Every other cell, sales
    // and prices included, becomes a JSON string.
    const auto cells = cellsOf(item, false);
    std::string line = "{";
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (column > 0) {
            line += ',';
        }
        appendJsonString(line, kHistoryKeys[column]);
        line += ':';
        if (kHistoryKeys[column] == "change") {
            line += item.change ? cells[column] : "null";
        } else if (kHistoryKeys[column] == "priceChange") {
            line += item.priceChange ? cells[column] : "null";
        } else if (kHistoryKeys[column] == "runs") {
            line += cells[column];
        } else {
            appendJsonString(line, cells[column]);
        }
    }
    return line + "}\n";
}

/// The cells of a CSV or TSV line. The texts the marketplace gave are guarded against running as
/// spreadsheet formulas; the changes and runs are this program's own numbers, and a falling change
/// ("-30") stays a number.
Cells spreadsheetCells(const ItemHistory& item) {
    auto cells = cellsOf(item, false);
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (!isOwnNumber(kHistoryKeys[column])) {
            cells[column] = shownAsText(std::move(cells[column]));
        }
    }
    return cells;
}

// Joins the cells with `separator`, each written by the format's own appendCell, and closes the
// line with `end`.
template <typename AppendCell>
std::string separatedLine(const Cells& cells, char separator, std::string_view end, AppendCell appendCell) {
    std::string line;
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (column > 0) {
            line += separator;
        }
        appendCell(line, cells[column]);
    }
    line += end;
    return line;
}

} // namespace

int displayWidth(std::string_view text) {
    // wcswidth reads characters as LC_CTYPE says, and the program's own locale may be "C" or any
    // other: the text is read in a UTF-8 locale of its own, for this thread alone (uselocale).
    static const LocaleHandle utf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr)));
    if (!utf8) {
        return int(text.size());
    }
    // The previous locale is restored before returning, so the caller's thread keeps its own
    // setting.
    const locale_t previous = uselocale(utf8.get());
    std::wstring characters;
    int width = 0;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        wchar_t c = 0;
        // mbrtowc returns 0 for a null character; advancing by at least one byte keeps the loop
        // moving.
        const std::size_t length = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
        // -2 is a character cut off at the end of the text. After the state is reset, each of its
        // remaining bytes fails in turn and counts one.
        if (length == std::size_t(-1) || length == std::size_t(-2)) {
            // A byte that is not UTF-8 shows as one replacement character.
            ++width;
            state = {};
            ++at;
            continue;
        }
        characters += c;
        at += std::max<std::size_t>(length, 1);
    }
    // wcswidth returns -1 as soon as any character is unprintable. Counting each character alone
    // keeps one control character from losing the whole width.
    const int columns = wcswidth(characters.data(), characters.size());
    if (columns >= 0) {
        width += columns;
    } else {
        // A control character has no width of its own; it takes none.
        for (const wchar_t c : characters) {
            width += std::max(wcwidth(c), 0);
        }
    }
    uselocale(previous);
    return width;
}

std::string historyText(const std::vector<ItemHistory>& items, HistoryFormat format,
                        const std::vector<std::string>& titles) {
    Cells header;
    std::copy(kHistoryKeys.begin(), kHistoryKeys.end(), header.begin());
    // The header takes the titles only when there is one per key; the table ignores them and
    // builds its own header.
    if (titles.size() == header.size()) {
        std::copy(titles.begin(), titles.end(), header.begin());
    }
    std::string text;
    switch (format) {
    case HistoryFormat::Table:
        return tableText(items);
    case HistoryFormat::Csv:
        // CSV lines end in CR LF, TSV lines in a bare LF.
        text = separatedLine(header, ',', "\r\n", appendCsvCell);
        for (const ItemHistory& item : items) {
            text += separatedLine(spreadsheetCells(item), ',', "\r\n", appendCsvCell);
        }
        return text;
    case HistoryFormat::Tsv:
        text = separatedLine(header, '\t', "\n", appendTsvCell);
        for (const ItemHistory& item : items) {
            text += separatedLine(spreadsheetCells(item), '\t', "\n", appendTsvCell);
        }
        return text;
    case HistoryFormat::JsonLines:
        for (const ItemHistory& item : items) {
            text += jsonLine(item);
        }
        return text;
    }
    // Reached only for a value outside the enum; the text is empty.
    return text;
}

std::vector<std::string> historyCells(const ItemHistory& item, bool signedChange) {
    // The same cells as cellsOf, copied from the array into a vector.
    const auto cells = cellsOf(item, signedChange);
    return {cells.begin(), cells.end()};
}

} // namespace velmora
