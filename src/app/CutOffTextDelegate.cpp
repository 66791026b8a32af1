/*
 * Gives the result table tooltips only for cells whose text does not fit, by measuring the text
 * against the area the style draws it in.
 */
#include "app/CutOffTextDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace velmora {

bool CutOffTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QStyleOptionViewItem item = option;
    // Fills in the index's text and font, which the option alone lacks.
    initStyleOption(&item, index);
    const QStyle* style = item.widget != nullptr ? item.widget->style() : QApplication::style();
    const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    // The style keeps a margin on each side of the text inside its area.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    // With a 100-pixel area and a margin of 3, text up to 94 pixels wide shows no tooltip.
    if (item.text.isEmpty() ||
        item.fontMetrics.horizontalAdvance(item.text) <= textArea.width() - 2 * margin) {
        // Hides any tooltip already showing, so one left from another cell does not stay.
        QToolTip::hideText();
        return true;
    }
    // Passing the cell's rectangle makes the tooltip close once the pointer leaves the cell.
    QToolTip::showText(event->globalPos(), item.text, view->viewport(), option.rect);
    return true;
}

} // namespace velmora
