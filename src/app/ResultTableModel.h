#pragma once

#include "output/ResultRow.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

namespace velmora {

/// The rows of the result table: number, item address, title, seller handle, monthly sales, then
/// the optional fields in column order (ResultRow's columns), whether shown or not. Read-only to the
/// user; only the operations below change it.
class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = int(kColumnCount);

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Deletes every row.
    void clearRows();
    /// Appends a row with `number` in column 0 and "" elsewhere; returns its 0-based index.
    int appendRow(const QString& number);
    /// Appends rows as a run found them, each without its 月销量 until completeRow; in one insertion.
    void appendRows(const std::vector<ResultRow>& rows);
    /// Writes the 月销量 of the row numbered `number` (its 序号), which completes it; the rows are
    /// looked through from the last, where a run's row in the making stands.
    void completeRow(const QString& number, const QString& monthlySales);
    /// Replaces a cell's text; a row or column that does not exist is left alone.
    void setCell(int row, int column, const QString& text);
    /// True once the row's last cell (月销量) has been written, even with "": a collector fills a
    /// row from left to right, and the sales lookup comes last.
    bool isComplete(int row) const;

    /// A row as the core holds it, each cell a code page 936 text, every optional field present.
    ResultRow resultRow(int row) const;

    /// True when rows arrived or changed since the table was last saved (or cleared).
    bool hasUnsavedRows() const { return unsaved_ && !rows_.empty(); }
    /// Notes that the table as it stands has been saved.
    void markSaved() { unsaved_ = false; }

private:
    struct Row {
        std::array<QString, kColumns> cells;
        bool complete = false;
    };
    std::vector<Row> rows_;
    bool unsaved_ = false;
};

} // namespace velmora
