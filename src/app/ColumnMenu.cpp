#include "app/ColumnMenu.h"

#include "app/shownRows.h"
#include "app/windowSettings.h"
#include "output/ResultRow.h"

#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QTableView>

#include <variant>

namespace velmora {

namespace {

const QString kSettingsKey = QStringLiteral("table/columns");

/// The optional columns shown at the last choice; none when nothing was chosen yet, or when the
/// settings hold something this program cannot read.
FieldSet keptColumns() {
    const auto kept = parseFieldList(ColumnMenu::settings().value(kSettingsKey).toString().toStdString());
    return kept.value_or(FieldSet());
}

QString titleOf(Field field) {
    const std::string_view title = fieldTitle(field);
    return QString::fromUtf8(title.data(), qsizetype(title.size()));
}

} // namespace

const QString ColumnMenu::kObjectName = QStringLiteral("列菜单");

QSettings ColumnMenu::settings() {
    return windowSettings();
}

ColumnMenu::ColumnMenu(QTableView& table) : QObject(&table), table_(table) {
    const FieldSet kept = keptColumns();
    for (const Field field : kFields) {
        table_.setColumnHidden(fieldColumn(field), !kept.contains(field));
    }
    QHeaderView& header = *table_.horizontalHeader();
    header.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&header, &QWidget::customContextMenuRequested, this, &ColumnMenu::popUp);
}

void ColumnMenu::setShown(Field field, bool shown) {
    table_.setColumnHidden(fieldColumn(field), !shown);
    settings().setValue(kSettingsKey, QString::fromStdString(fieldListText(shownFields(table_))));
}

void ColumnMenu::popUp(const QPoint& at) {
    // Shown without waiting, so that the window goes on serving a run while the menu is open.
    auto* menu = new QMenu(&table_);
    menu->setObjectName(kObjectName);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const FieldSet shown = shownFields(table_);
    for (const Field field : kFields) {
        QAction* action = menu->addAction(titleOf(field));
        action->setCheckable(true);
        action->setChecked(shown.contains(field));
        connect(action, &QAction::toggled, this, [this, field](bool checked) { setShown(field, checked); });
    }
    menu->popup(table_.horizontalHeader()->viewport()->mapToGlobal(at));
}

} // namespace velmora
