#include "app/ResultTableProxy.h"

#include "output/ResultRow.h"

#include <optional>

namespace velmora {

namespace {

constexpr int kNumberColumn = 0;
constexpr int kSalesColumn = 4;

bool sortsAsNumber(int column) {
    return column == kNumberColumn || column == kSalesColumn || column == fieldColumn(Field::Price);
}

/// The number a cell begins with ("39.90" of "39.90-59.00"); none for a cell that begins otherwise.
std::optional<double> leadingNumber(const QString& cell) {
    qsizetype end = 0;
    while (end < cell.size() && (cell[end].isDigit() || cell[end] == u'.')) {
        ++end;
    }
    bool read = false;
    const double number = cell.left(end).toDouble(&read);
    return read ? std::optional(number) : std::nullopt;
}

} // namespace

QVariant ResultTableProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::InitialSortOrderRole && orientation == Qt::Horizontal) {
        // What a user sorts monthly sales for is the best sellers.
        return section == kSalesColumn ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

bool ResultTableProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QString a = left.data().toString();
    const QString b = right.data().toString();
    if (a.isEmpty() || b.isEmpty()) {
        // A descending sort asks whether right is less than left: an empty cell is then the least,
        // so that it comes last either way.
        return sortOrder() == Qt::AscendingOrder ? !a.isEmpty() && b.isEmpty() : a.isEmpty() && !b.isEmpty();
    }
    if (sortsAsNumber(left.column())) {
        const auto x = leadingNumber(a);
        const auto y = leadingNumber(b);
        if (x && y && *x != *y) {
            return *x < *y;
        }
        if (x.has_value() != y.has_value()) {
            return x.has_value();
        }
    }
    return QString::localeAwareCompare(a, b) < 0;
}

} // namespace velmora
