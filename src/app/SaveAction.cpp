#include "app/SaveAction.h"

#include "app/ControlOperations.h"
#include "app/FileDialogComponent.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/ResultTableModel.h"
#include "app/activityLog.h"
#include "app/qtText.h"
#include "app/shownRows.h"
#include "output/saveRows.h"

#include <QDate>
#include <QFile>
#include <QTableView>

#include <filesystem>
#include <optional>
#include <vector>

namespace velmora {

bool saveData(MainWindow& window) {
    const std::optional<SaveChoice> choice = window.fileDialog().askSavePath(
        &window, FileDialogComponent::kSaveTitle,
        FileDialogComponent::suggestedName(window.inputText(RunInput::keyword), QDate::currentDate()));
    if (!choice) {
        return false;
    }
    // Read after the dialog closes: a running worker may have completed rows meanwhile, and those
    // are saved too. The worker's changes reach the table only on this thread. A row still waiting
    // for its sales figure is left out: saved, it would read as an item that sold nothing.
    const QTableView& table = window.resultTable();
    const std::vector<ResultRow> rows = shownRows(table, true);
    const std::filesystem::path path(QFile::encodeName(choice->path).toStdString());
    if (const auto saved = saveRows(path, choice->format, rows, shownFields(table)); !saved) {
        MessageBox::show(MessageBox::kCaption,
                         QStringLiteral("保存失败：") + QString::fromStdString(saved.error()));
        return false;
    }
    resultModelOf(table).markSaved();
    ControlOperations operations(window.bridge());
    logMessage(operations,
               toText(QStringLiteral("保存数据：%1 共计：%2 条").arg(choice->path).arg(rows.size())));
    return true;
}

} // namespace velmora
