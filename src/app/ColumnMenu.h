#pragma once

#include "output/Fields.h"

#include <QObject>
#include <QString>

class QSettings;
class QTableView;

namespace velmora {

/// The context menu of the result table's header: a tick for each optional column (价格, 付款人数,
/// 发货地, 店铺类型, 图片链接, 店铺链接) that shows or hides it. The choice is kept in the program's
/// settings (windowSettings) and comes back at the next start.
class ColumnMenu : public QObject {
    Q_OBJECT
public:
    /// The menu's object name, by which tests find it.
    static const QString kObjectName;

    /// Attaches the menu to `table`'s header and shows the columns the settings keep; a child of the table.
    explicit ColumnMenu(QTableView& table);

    /// Shows or hides a field's column, and keeps the choice.
    void setShown(Field field, bool shown);

    /// The settings that keep the choice: the window's (windowSettings).
    static QSettings settings();

private:
    void popUp(const QPoint& at);

    QTableView& table_;
};

} // namespace velmora
