#pragma once

class QTableView;

namespace velmora {

/// Makes `table` the window's result table: a report view of a ResultTableModel through a
/// ResultTableProxy, so that clicking a header sorts by that column and clicking again reverses it.
/// Rows are selected whole, as a range and all at once (Shift, Ctrl, Ctrl+A); Ctrl+C and the rows'
/// context menu copy the selected rows as tab-separated text with the header line; a cut-off cell
/// shows its whole text as a tooltip; double-clicking a row opens its item address in the system's
/// browser; the header's context menu chooses the optional columns (ColumnMenu).
void setUpResultTable(QTableView& table);

} // namespace velmora
