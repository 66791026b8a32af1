#include "output/cells.h"

#include <cstdio>

namespace velmora {

void appendCsvCell(std::string& line, std::string_view cell) {
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += cell;
        return;
    }
    line += '"';
    // Each quote is doubled: the text up to and with it, then the quote again.
    for (std::size_t from = 0;;) {
        const std::size_t quote = cell.find('"', from);
        if (quote == std::string_view::npos) {
            line += cell.substr(from);
            break;
        }
        line += cell.substr(from, quote + 1 - from);
        line += '"';
        from = quote + 1;
    }
    line += '"';
}

// A spreadsheet program reads a cell that begins with "=", "+", "-" or "@" as a formula (a seller's
// "=HYPERLINK(...)" would become a live link, "-30%优惠" an error), and drops a leading tab or CR.
std::string shownAsText(std::string cell) {
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos) {
        cell.insert(cell.begin(), '\'');
    }
    return cell;
}

void appendTsvCell(std::string& line, std::string_view cell) {
    for (const char c : cell) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

void appendJsonString(std::string& line, std::string_view text) {
    line += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            line += "\\\"";
            break;
        case '\\':
            line += "\\\\";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\t':
            line += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[7];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                line += escaped;
            } else {
                line += c;
            }
        }
    }
    line += '"';
}

} // namespace velmora
