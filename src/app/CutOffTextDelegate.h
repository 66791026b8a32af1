#pragma once

#include <QStyledItemDelegate>

namespace velmora {

/// Draws the result table's cells as usual and shows the whole text of a cell that its column cuts
/// off as a tooltip; a cell shown whole has none.
class CutOffTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

} // namespace velmora
