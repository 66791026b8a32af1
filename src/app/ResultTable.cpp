/*
 * Turns a plain QTableView into the result table: a proxy over the model, fixed-height rows, set
 * column widths and no sorting until a header is clicked. One copy action serves both Ctrl+C and
 * the row context menu. Double-clicking a row, or choosing the menu entry, opens the item address
 * read from the link column of that row. The helpers above setUpResultTable are reached only
 * through the signal connections it makes.
 */
#include "app/ResultTable.h"

#include "app/ColumnMenu.h"
#include "app/CutOffTextDelegate.h"
#include "app/ExternalBrowser.h"
#include "app/ResultTableModel.h"
#include "app/ResultTableProxy.h"
#include "app/shownRows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

#include <array>

namespace velmora {

namespace {

// Pixel widths by column index; there must be exactly kColumns entries, and the entry at
// kLinkColumn sizes the link column.
constexpr std::array<int, ResultTableModel::kColumns> kColumnWidths = {50, 100, 100, 100, 100, 60,
                                                                       90, 80,  60,  100, 100};
// itemAddressOf reads the link from this column of the same row, whichever cell was clicked.
constexpr int kLinkColumn = 1;

/// The item address of the row that holds `index`, ready to open; empty when the row has none.
QUrl itemAddressOf(const QModelIndex& index) {
    const QString link = index.sibling(index.row(), kLinkColumn).data().toString();
    // An empty link gives an empty QUrl, which callers check to disable or skip opening.
    return link.isEmpty() ? QUrl() : QUrl(link);
}

QAction* copyAction(QTableView& table) {
    auto* copy = new QAction(QStringLiteral("复制"), &table);
    copy->setObjectName(QStringLiteral("复制"));
    copy->setShortcut(QKeySequence::Copy);
    // The view's own Ctrl+C copies one cell; this one, on the table alone, takes its place.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The clipboard is left untouched when the selection yields no text.
    QObject::connect(copy, &QAction::triggered, &table, [&table] {
        const QString text = selectedRowsText(table);
        if (!text.isEmpty()) {
            QApplication::clipboard()->setText(text);
        }
    });
    // The action is added to the table so its shortcut works there, and it is returned so the
    // context menu reuses that same action.
    table.addAction(copy);
    return copy;
}

/// The rows' context menu at `at`, in the viewport's coordinates.
void popUpRowMenu(QTableView& table, QAction* copy, const QPoint& at) {
    auto* menu = new QMenu(&table);
    menu->setObjectName(QStringLiteral("表格菜单"));
    // A new menu is made on each right-click; deleting it on close keeps menus from piling up as
    // children of the table.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(copy);
    menu->addAction(QStringLiteral("全选"), QKeySequence::SelectAll, &table, &QAbstractItemView::selectAll);
    // A click below the last row gives an invalid index, so the link is empty and the open entry
    // is disabled.
    const QUrl address = itemAddressOf(table.indexAt(at));
    QAction* open = menu->addAction(QStringLiteral("打开宝贝链接"), &table,
                                    [&table, address] { ExternalBrowser::openFor(table, address); });
    open->setEnabled(!address.isEmpty());
    // `at` is in viewport coordinates, but popup needs global ones.
    menu->popup(table.viewport()->mapToGlobal(at));
}

} // namespace

void setUpResultTable(QTableView& table) {
    // The proxy is owned by the table and the model by the proxy, so both go with the table.
    auto* proxy = new ResultTableProxy(&table);
    proxy->setSourceModel(new ResultTableModel(proxy));
    table.setModel(proxy);

    table.setFrameShape(QFrame::StyledPanel);
    table.setFrameShadow(QFrame::Sunken);
    table.setShowGrid(true);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setWordWrap(false);
    table.setCornerButtonEnabled(false);
    table.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table.setItemDelegate(new CutOffTextDelegate(&table));

    // Fixed row heights keep the view fast however many rows a run brings.
    QHeaderView& rows = *table.verticalHeader();
    rows.hide();
    rows.setSectionResizeMode(QHeaderView::Fixed);
    rows.setMinimumSectionSize(1);
    // Rows are 4 pixels taller than the font: a 16-pixel font gives 20-pixel rows. The minimum of
    // 1 keeps the header's own minimum from overriding this height.
    rows.setDefaultSectionSize(table.fontMetrics().height() + 4);

    QHeaderView& columns = *table.horizontalHeader();
    columns.setSectionsClickable(true);
    columns.setHighlightSections(false);
    columns.setStretchLastSection(false);
    columns.setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < ResultTableModel::kColumns; ++column) {
        columns.resizeSection(column, kColumnWidths[std::size_t(column)]);
    }
    // The rows come in the order they were collected until a header is clicked.
    columns.setSortIndicator(-1, Qt::AscendingOrder);
    table.setSortingEnabled(true);

    new ColumnMenu(table);
    QAction* copy = copyAction(table);
    // With this policy the view emits customContextMenuRequested instead of showing a default
    // menu.
    table.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&table, &QWidget::customContextMenuRequested, &table,
                     [&table, copy](const QPoint& at) { popUpRowMenu(table, copy, at); });
    QObject::connect(&table, &QAbstractItemView::doubleClicked, &table, [&table](const QModelIndex& index) {
        // Double-clicking a row that has no link does nothing.
        if (const QUrl address = itemAddressOf(index); !address.isEmpty()) {
            ExternalBrowser::openFor(table, address);
        }
    });
}

} // namespace velmora
