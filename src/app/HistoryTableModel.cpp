/*
 * Turns item histories into table rows and orders them for sorting. setItems copies the items and
 * works out each row's text cells once, so data only indexes cells_; kLinkRole returns the item's
 * link instead of a cell. headerData gives each column's title and its first sort order.
 * HistorySortModel compares the shown texts: empty cells go last, figures compare as numbers and
 * come before other text, and the rest compare by locale.
 */
#include "app/HistoryTableModel.h"

#include "history/historyLines.h"

#include <map>
#include <optional>

namespace velmora {

namespace {

/// Figures line up on the right, texts on the left, as in history's table.
bool isRightAligned(std::string_view key) {
    return key != "itemId" && key != "title" && key != "seller" && !key.ends_with("Seen");
}

// A leading "+" is dropped before parsing, so "+12" counts as 12; text that does not parse gives
// no figure.
std::optional<double> figureOf(const QString& cell) {
    bool ok = false;
    const double value = (cell.startsWith(u'+') ? cell.mid(1) : cell).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

// The map is built on the first call only; a key missing from it is returned as its own text.
QString historyColumnTitle(std::string_view key) {
    static const std::map<std::string_view, QString> kTitles = {
        {"itemId", QStringLiteral("宝贝ID")},
        {"title", QStringLiteral("宝贝名称")},
        {"seller", QStringLiteral("卖家旺旺")},
        {"firstSales", QStringLiteral("首次月销量")},
        {"lastSales", QStringLiteral("最近月销量")},
        {"change", QStringLiteral("销量变化")},
        {"firstPrice", QStringLiteral("首次价格")},
        {"lastPrice", QStringLiteral("最近价格")},
        {"priceChange", QStringLiteral("价格变化")},
        {"runs", QStringLiteral("采集次数")},
        {"firstSeen", QStringLiteral("首次采集 (UTC)")},
        {"lastSeen", QStringLiteral("最近采集 (UTC)")}};
    const auto title = kTitles.find(key);
    return title != kTitles.end() ? title->second : QString::fromUtf8(key.data(), qsizetype(key.size()));
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(items_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(kHistoryKeys.size());
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    // Checking against the counts means an out-of-range index gives no value instead of reading
    // past cells_.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    // cells_ has one row per entry of items_, in the same order, so a row number indexes both.
    const std::string& cell = cells_[std::size_t(index.row())][std::size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromStdString(cell);
    case Qt::TextAlignmentRole:
        return int(
            Qt::AlignVCenter |
            (isRightAligned(kHistoryKeys[std::size_t(index.column())]) ? Qt::AlignRight : Qt::AlignLeft));
    case kLinkRole:
        return QString::fromStdString(item(index.row()).link);
    default:
        return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    const std::string_view key = kHistoryKeys[std::size_t(section)];
    if (role == Qt::DisplayRole) {
        return historyColumnTitle(key);
    }
    if (role == Qt::InitialSortOrderRole) {
        // A figure's first click puts the largest first, as history sorts its lines.
        return isRightAligned(key) ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    return {};
}

// The reset brackets the whole replacement, so views drop the old rows before items_ and cells_
// change. cells_ is rebuilt so that it stays row for row with items_.
void HistoryTableModel::setItems(const std::vector<ItemHistory>& items) {
    beginResetModel();
    items_ = items;
    cells_.clear();
    for (const ItemHistory& item : items_) {
        cells_.push_back(historyCells(item, true));
    }
    endResetModel();
}

// True when there are no rows at all, so with an empty history the optional price columns are
// hidden.
bool HistoryTableModel::isColumnEmpty(int column) const {
    for (const auto& cells : cells_) {
        if (!cells[std::size_t(column)].empty()) {
            return false;
        }
    }
    return true;
}

// The tests run in order: emptiness, then two figures as numbers, then a figure before a text,
// then a locale comparison.
bool HistorySortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QString a = left.data().toString();
    const QString b = right.data().toString();
    if (a.isEmpty() != b.isEmpty()) {
        // Sorting falling swaps the two sides: an empty cell still goes last.
        return a.isEmpty() == (sortOrder() == Qt::DescendingOrder);
    }
    const std::optional<double> x = figureOf(a);
    const std::optional<double> y = figureOf(b);
    if (x && y) {
        return *x < *y;
    }
    if (x.has_value() != y.has_value()) {
        return x.has_value();
    }
    return QString::localeAwareCompare(a, b) < 0;
}

} // namespace velmora
