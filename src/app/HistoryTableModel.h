#pragma once

#include "store/itemHistory.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <string>
#include <vector>

namespace velmora {

/// The items of a history, one row each, in the columns of `velmora-cli history` (kHistoryKeys) with
/// their cells as its table shows them, so that every column the store's history carries shows here.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// The item's address, for opening it.
    static constexpr int kLinkRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// Shows these items, in their order.
    void setItems(const std::vector<ItemHistory>& items);
    /// The item of a row.
    const ItemHistory& item(int row) const { return items_[std::size_t(row)]; }
    /// Whether every row's cell of the column is empty.
    bool isColumnEmpty(int column) const;

private:
    std::vector<ItemHistory> items_;
    std::vector<std::vector<std::string>> cells_;
};

/// The column title the window gives a key of history's lines; the key itself for one it does not know.
QString historyColumnTitle(std::string_view key);

/// Sorts a history table by any column: figures (a sign and decimals allowed) as numbers and before
/// other texts, which compare as the locale orders them; an empty cell comes last either way round.
class HistorySortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace velmora
