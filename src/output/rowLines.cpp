/*
 * Turns a header or a result row into one finished line of CSV, TSV or JSON lines, line end
 * included. Both functions first gather the cells: the five base columns, then the chosen fields
 * in fields.fields() order. joinCells glues CSV and TSV cells, while JSON lines pairs each cell
 * with its key by position.
 */
#include "output/rowLines.h"

#include "output/cells.h"
#include "output/utf8Text.h"

#include <vector>

namespace velmora {

namespace {

// Puts the separator only between cells and the line end once after the last: two cells give cell
// one, separator, cell two, line end; no cells give the line end alone.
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

/// The titles, or the JSON keys, of the five columns and then of the chosen fields.
std::vector<std::string_view> columnNames(const std::array<std::string_view, kBaseColumnCount>& base,
                                          const std::array<std::string_view, kFieldCount>& ofFields,
                                          const FieldSet& fields) {
    // Each chosen field indexes ofFields by its enum value, so that array's order must follow
    // Field.
    std::vector<std::string_view> names(base.begin(), base.end());
    for (const Field field : fields.fields()) {
        names.push_back(ofFields[std::size_t(field)]);
    }
    return names;
}

} // namespace

std::string_view fileStart(LineFormat format) {
    return format == LineFormat::Csv ? kUtf8ByteOrderMark : std::string_view();
}

std::string headerLine(LineFormat format, const FieldSet& fields) {
    const std::vector<std::string_view> titles = columnNames(kColumnTitles, kFieldTitles, fields);
    switch (format) {
    case LineFormat::Csv:
        return joinCells(titles, ',', "\r\n", appendCsvCell);
    case LineFormat::Tsv:
        return joinCells(titles, '\t', "\n", appendTsvCell);
    case LineFormat::JsonLines:
        break;
    }
    // JSON lines gets an empty string here, so it has no header line.
    return {};
}

std::string rowLine(LineFormat format, const ResultRow& row, const FieldSet& fields) {
    std::vector<std::string> cells;
    const auto add = [&](std::string_view cell) {
        // Every cell is made UTF-8 first; CSV and TSV cells then also pass through shownAsText,
        // which JSON values skip.
        cells.push_back(format == LineFormat::JsonLines ? utf8FromText(cell)
                                                        : shownAsText(utf8FromText(cell)));
    };
    for (std::size_t column = 0; column < ResultRow::size(); ++column) {
        add(row[column]);
    }
    for (const Field field : fields.fields()) {
        // A field the row lacks becomes an empty text, so the line keeps one cell per chosen
        // field.
        add(row.field(field).value_or(Text()));
    }
    switch (format) {
    case LineFormat::Csv:
        return joinCells(cells, ',', "\r\n", appendCsvCell);
    case LineFormat::Tsv:
        return joinCells(cells, '\t', "\n", appendTsvCell);
    case LineFormat::JsonLines: {
        const std::vector<std::string_view> keys = columnNames(kColumnKeys, kFieldNames, fields);
        std::string line = "{";
        for (std::size_t column = 0; column < cells.size(); ++column) {
            if (column > 0) {
                line += ',';
            }
            appendJsonString(line, keys[column]);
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
