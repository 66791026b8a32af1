#pragma once

#include <QSortFilterProxyModel>

namespace velmora {

/// The result table in the order the user chose by clicking a header: 序号, 月销量 and 价格 sort as
/// numbers, the other columns as texts, and an empty cell sorts last in either direction. Rows that
/// arrive or change while the table is sorted take their place in the order; ties keep the order
/// they arrived in. The first click on 月销量 puts the biggest figure first.
class ResultTableProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace velmora
