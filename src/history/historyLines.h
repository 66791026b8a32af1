#pragma once

#include "store/itemHistory.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// The forms history prints in.
enum class HistoryFormat { Table, Csv, Tsv, JsonLines };

/// The keys of a history line, in column order: the JSON keys and the CSV and TSV header.
inline constexpr std::array<std::string_view, 12> kHistoryKeys{
    "itemId", "title",     "seller",   "firstSales", "lastSales", "change",
    "runs",   "firstSeen", "lastSeen", "firstPrice", "lastPrice", "priceChange"};

/// True for the keys whose values are figures (sales, changes, runs, prices), false for texts.
bool isFigureKey(std::string_view key);

/// The items as text in the format: a header line and one line per item for table, CSV (CR LF) and
/// TSV; one JSON object per line for JSON lines, where change and priceChange (null when unknown) and
/// runs are numbers. A price change has two decimals ("-5.00").
/// In CSV and TSV a text cell that a spreadsheet would run as a formula gets an apostrophe in front.
/// A table pads each column to its widest cell, in the columns displayWidth counts.
/// `titles`, when given (one per key), head the CSV and TSV columns in place of the keys.
std::string historyText(const std::vector<ItemHistory>& items, HistoryFormat format,
                        const std::vector<std::string>& titles = {});

/// The cells of an item's line in column order (kHistoryKeys), texts as they were recorded; an
/// unknown change is empty, a rise has a "+" in front when `signedChange` (as the table shows it).
std::vector<std::string> historyCells(const ItemHistory& item, bool signedChange);

/// The columns a UTF-8 text takes on a terminal, as glibc's wcswidth counts them whatever the locale:
/// two for East Asian wide characters and emoji, none for combining marks and control characters.
int displayWidth(std::string_view text);

} // namespace velmora
