#include "output/rowLines.h"

#include "output/cells.h"
#include "output/utf8Text.h"

namespace velmora {

namespace {

template <typename Cells, typename AppendCell>
std::string joinCells(const Cells& cells, char separator, std::string_view lineEnd, AppendCell appendCell) {
    std::string line;
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (column > 0) {
            line += separator;
        }
        appendCell(line, cells[column]);
    }
    line += lineEnd;
    return line;
}

} // namespace

std::string_view fileStart(LineFormat format) {
    return format == LineFormat::Csv ? kUtf8ByteOrderMark : std::string_view();
}

std::string headerLine(LineFormat format) {
    switch (format) {
    case LineFormat::Csv:
        return joinCells(kColumnTitles, ',', "\r\n", appendCsvCell);
    case LineFormat::Tsv:
        return joinCells(kColumnTitles, '\t', "\n", appendTsvCell);
    case LineFormat::JsonLines:
        break;
    }
    return {};
}

std::string rowLine(LineFormat format, const ResultRow& row) {
    std::array<std::string, 5> cells;
    for (std::size_t column = 0; column < row.size(); ++column) {
        cells[column] = format == LineFormat::JsonLines ? utf8FromText(row[column])
                                                        : shownAsText(utf8FromText(row[column]));
    }
    switch (format) {
    case LineFormat::Csv:
        return joinCells(cells, ',', "\r\n", appendCsvCell);
    case LineFormat::Tsv:
        return joinCells(cells, '\t', "\n", appendTsvCell);
    case LineFormat::JsonLines: {
        std::string line = "{";
        for (std::size_t column = 0; column < cells.size(); ++column) {
            if (column > 0) {
                line += ',';
            }
            appendJsonString(line, kColumnKeys[column]);
            line += ':';
            appendJsonString(line, cells[column]);
        }
        line += "}\n";
        return line;
    }
    }
    return {};
}

} // namespace velmora
