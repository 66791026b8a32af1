#pragma once

#include "output/ResultRow.h"

#include <QString>

#include <vector>

class QTableView;

namespace velmora {

class ResultTableModel;

// The result table as the user sees it: its columns and its rows in the order shown.

/// The model behind the result table's view, whatever order the view shows.
ResultTableModel& resultModelOf(const QTableView& table);

/// The optional fields whose columns the table shows.
FieldSet shownFields(const QTableView& table);

/// Every row in the order shown, or only the complete ones.
std::vector<ResultRow> shownRows(const QTableView& table, bool completeOnly);

/// The selected rows in the order shown, as tab-separated text (the TSV of a saved file) with the
/// header line of the shown columns first; "" when no row is selected.
QString selectedRowsText(const QTableView& table);

} // namespace velmora
