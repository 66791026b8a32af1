/*
 * Turns item histories into the text of the history command: an aligned table, CSV, TSV or JSON
 * lines. Every format starts from cellsOf, which gives nine cells in the order of kHistoryKeys.
 * The table measures cells with displayWidth so that two-column characters keep the columns
 * straight. CSV and TSV pass the marketplace's texts through shownAsText but leave change and runs
 * as plain numbers.
 */
#include "cli/historyLines.h"

#include "output/cells.h"

namespace velmora {

namespace {

/// The characters a terminal gives two columns: CJK, Hangul, full-width forms.
bool isWide(char32_t c) {
    // Code points in these ranges count as two columns; every other one, combining marks included,
    // counts as one.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::array<std::string, 9> cellsOf(const ItemHistory& item, bool signedChange) {
    std::string change;
    if (item.change) {
        // The table shows a rise with a sign: 30 becomes "+30" and -30 stays "-30". Zero gets no
        // sign, and an absent change gives an empty cell.
        change = (signedChange && *item.change > 0 ? "+" : "") + std::to_string(*item.change);
    }
    return {item.itemId,
            item.title,
            item.seller,
            item.firstSales,
            item.lastSales,
            change,
            std::to_string(item.runs),
            item.firstSeen,
            item.lastSeen};
}

std::string tableText(const std::vector<ItemHistory>& items) {
    std::vector<std::array<std::string, 9>> lines;
    std::array<std::string, 9> header;
    // The header row is measured with the rows, so no column is narrower than its key.
    std::copy(kHistoryKeys.begin(), kHistoryKeys.end(), header.begin());
    lines.push_back(header);
    for (const ItemHistory& item : items) {
        lines.push_back(cellsOf(item, true));
    }
    // Each width is the largest display width in that column over the header and every row.
    std::array<int, 9> widths{};
    for (const auto& line : lines) {
        for (std::size_t column = 0; column < line.size(); ++column) {
            widths[column] = std::max(widths[column], displayWidth(line[column]));
        }
    }
    // Figures line up on the right, texts on the left.
    constexpr std::array<bool, 9> kRightAligned{false, false, false, true, true, true, true, false, false};
    std::string text;
    for (const auto& line : lines) {
        std::string row;
        for (std::size_t column = 0; column < line.size(); ++column) {
            // This difference is never negative, because each width is the column's maximum.
            const std::string padding(std::size_t(widths[column] - displayWidth(line[column])), ' ');
            if (column > 0) {
                row += "  ";
            }
            row += kRightAligned[column] ? padding + line[column] : line[column] + padding;
        }
        // Trailing spaces are dropped, so a short cell in the last, left-aligned column leaves no
        // padding at the end of its line.
        while (!row.empty() && row.back() == ' ') {
            row.pop_back();
        }
        text += row + '\n';
    }
    return text;
}

std::string jsonLine(const ItemHistory& item) {
    const auto cells = cellsOf(item, false);
    std::string line = "{";
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (column > 0) {
            line += ',';
        }
        appendJsonString(line, kHistoryKeys[column]);
        line += ':';
        // In JSON, change is a bare number or null when absent, and runs is a bare number. Every
        // other cell is a string, and change gets no "+".
        if (kHistoryKeys[column] == "change") {
            line += item.change ? cells[column] : "null";
        } else if (kHistoryKeys[column] == "runs") {
            line += cells[column];
        } else {
            appendJsonString(line, cells[column]);
        }
    }
    return line + "}\n";
}

/// The cells of a CSV or TSV line. The texts the marketplace gave are guarded against running as
/// spreadsheet formulas; change and runs are this program's own numbers, and a falling change ("-30")
/// stays a number.
std::array<std::string, 9> spreadsheetCells(const ItemHistory& item) {
    auto cells = cellsOf(item, false);
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (kHistoryKeys[column] != "change" && kHistoryKeys[column] != "runs") {
            cells[column] = shownAsText(std::move(cells[column]));
        }
    }
    return cells;
}

// appendCell does the quoting or escaping of each cell; this function only places the separators
// and the line ending.
template <typename AppendCell>
std::string separatedLine(const std::array<std::string, 9>& cells, char separator, std::string_view end,
                          AppendCell appendCell) {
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
    int width = 0;
    // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, otherwise four. Its payload bits are then masked out and the continuation bytes
    // shifted in. For example, "é" (C3 A9) has length 2 and decodes to 0xE9, one column wide.
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // A sequence cut short by the end of the text is decoded from the bytes that remain.
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        width += isWide(c) ? 2 : 1;
        at += length;
    }
    return width;
}

std::string historyText(const std::vector<ItemHistory>& items, HistoryFormat format) {
    std::array<std::string, 9> header;
    std::copy(kHistoryKeys.begin(), kHistoryKeys.end(), header.begin());
    std::string text;
    switch (format) {
    case HistoryFormat::Table:
        return tableText(items);
    case HistoryFormat::Csv:
        // CSV lines end in CRLF and TSV lines in LF. Both start with the header line, which is
        // built from the same keys the table uses.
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
    // JSON lines have no header, since each object carries its own keys.
    case HistoryFormat::JsonLines:
        for (const ItemHistory& item : items) {
            text += jsonLine(item);
        }
        return text;
    }
    // Reached only for a value outside the enum, which gives empty text.
    return text;
}

} // namespace velmora
