/*
 * Holds the result table as a vector of rows, each a fixed array of cell texts plus a flag set
 * once the last base column is written. Rows enter whole through appendRow or appendRows, and
 * completeRow or setCell later fills that last column. Every change is wrapped in the matching Qt
 * reset, insert or dataChanged notification and marks the table unsaved. resultRow turns a row
 * back into the core's ResultRow.
 */
#include "app/ResultTableModel.h"

#include "app/qtText.h"

namespace velmora {

namespace {

constexpr int kLeftAligned = Qt::AlignLeft | Qt::AlignVCenter;

} // namespace

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return rows_[index.row()].cells[index.column()];
    }
    if (role == Qt::TextAlignmentRole) {
        return kLeftAligned;
    }
    return {};
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        const std::string_view title = columnTitle(section);
        return QString::fromUtf8(title.data(), qsizetype(title.size()));
    }
    if (role == Qt::TextAlignmentRole) {
        return kLeftAligned;
    }
    return {};
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ResultTableModel::clearRows() {
    beginResetModel();
    rows_.clear();
    // A cleared table has nothing to lose, so it no longer counts as unsaved.
    unsaved_ = false;
    endResetModel();
}

int ResultTableModel::appendRow(const QString& number) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    Row added;
    added.cells[0] = number;
    rows_.push_back(std::move(added));
    unsaved_ = true;
    endInsertRows();
    return row;
}

void ResultTableModel::appendRows(const std::vector<ResultRow>& rows) {
    // An empty batch returns before beginInsertRows, whose range would otherwise end before it
    // starts.
    if (rows.empty()) {
        return;
    }
    const int first = rowCount();
    // The range covers every new row at once. For example, 3 rows added to a 10-row table are
    // announced as rows 10 to 12.
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (const ResultRow& found : rows) {
        Row added;
        for (int column = 0; column < kColumns; ++column) {
            // The last base column is left empty here, because completeRow fills it later and
            // marks the row complete.
            if (column == int(kBaseColumnCount) - 1) {
                continue;
            }
            const auto field = columnField(column);
            // A column with no optional field is read by its index. A field the found row lacks
            // stays empty.
            if (!field) {
                added.cells[column] = toQString(found[std::size_t(column)]);
            } else if (const auto& value = found.field(*field)) {
                added.cells[column] = toQString(*value);
            }
        }
        rows_.push_back(std::move(added));
    }
    unsaved_ = true;
    endInsertRows();
}

void ResultTableModel::completeRow(const QString& number, const QString& monthlySales) {
    // The search runs from the last row, so with duplicate numbers the newest row is filled. No
    // match changes nothing.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (rows_[row].cells[0] == number) {
            setCell(row, int(kBaseColumnCount) - 1, monthlySales);
            return;
        }
    }
}

void ResultTableModel::setCell(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns) {
        return;
    }
    rows_[row].cells[column] = text;
    // Writing this column completes the row, even when the text is empty.
    if (column == int(kBaseColumnCount) - 1) {
        rows_[row].complete = true;
    }
    unsaved_ = true;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

bool ResultTableModel::isComplete(int row) const {
    return row >= 0 && row < rowCount() && rows_[row].complete;
}

ResultRow ResultTableModel::resultRow(int row) const {
    ResultRow result;
    // An out-of-range row yields a default ResultRow.
    if (row < 0 || row >= rowCount()) {
        return result;
    }
    const auto& cells = rows_[row].cells;
    for (int column = 0; column < kColumns; ++column) {
        result.setColumn(column, toText(cells[column]));
    }
    return result;
}

} // namespace velmora
