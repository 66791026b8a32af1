#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The escaping of one cell in each text format; rowLines.h describes the formats.

/// Appends a CSV cell, in double quotes when it holds a comma, a double quote or a line break.
void appendCsvCell(std::string& line, std::string_view cell);

/// Appends a TSV cell with backslash, tab, line feed and carriage return escaped.
void appendTsvCell(std::string& line, std::string_view cell);

/// The cell with an apostrophe in front when it begins with "=", "+", "-", "@", a tab or a carriage
/// return, so that a spreadsheet program opening a CSV or TSV file shows it as text instead of
/// running it as a formula.
std::string shownAsText(std::string cell);

/// Appends a text as a JSON string in double quotes.
void appendJsonString(std::string& line, std::string_view text);

} // namespace velmora
