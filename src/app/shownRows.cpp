/*
 * Reads the result table the way its view shows it. The view's model is a sort-filter proxy over
 * the ResultTableModel, so each function walks the proxy's rows, maps each one to its model row,
 * and only then asks the model for the ResultRow. The view's hidden columns decide the field set,
 * both for callers and for the text that selectedRowsText builds.
 */
#include "app/shownRows.h"

#include "app/ResultTableModel.h"
#include "output/rowLines.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <algorithm>

namespace velmora {

namespace {

// Precondition: the table's model is a QSortFilterProxyModel. The static_cast checks nothing, and
// resultModelOf further assumes that its source is a ResultTableModel.
const QSortFilterProxyModel& proxyOf(const QTableView& table) {
    return *static_cast<const QSortFilterProxyModel*>(table.model());
}

} // namespace

ResultTableModel& resultModelOf(const QTableView& table) {
    return *static_cast<ResultTableModel*>(proxyOf(table).sourceModel());
}

FieldSet shownFields(const QTableView& table) {
    FieldSet shown;
    for (const Field field : kFields) {
        if (!table.isColumnHidden(fieldColumn(field))) {
            shown.insert(field);
        }
    }
    return shown;
}

std::vector<ResultRow> shownRows(const QTableView& table, bool completeOnly) {
    const QSortFilterProxyModel& proxy = proxyOf(table);
    const ResultTableModel& model = resultModelOf(table);
    std::vector<ResultRow> rows;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        // Proxy row numbers follow the shown sort and filter, while the model keeps its own order.
        // The mapping is needed so that shown row 0 reads the model row actually drawn there.
        const int source = proxy.mapToSource(proxy.index(row, 0)).row();
        if (!completeOnly || model.isComplete(source)) {
            rows.push_back(model.resultRow(source));
        }
    }
    return rows;
}

QString selectedRowsText(const QTableView& table) {
    QModelIndexList selected = table.selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return {};
    }
    // selectedRows lists rows in the order they were selected. Sorting the proxy indexes by row
    // puts the copied lines in the order shown.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const QSortFilterProxyModel& proxy = proxyOf(table);
    const ResultTableModel& model = resultModelOf(table);
    const FieldSet fields = shownFields(table);
    std::string text = headerLine(LineFormat::Tsv, fields);
    for (const QModelIndex& index : selected) {
        text += rowLine(LineFormat::Tsv, model.resultRow(proxy.mapToSource(index).row()), fields);
    }
    return QString::fromStdString(text);
}

} // namespace velmora
