#include "app/CloseGuard.h"

#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/ResultTableModel.h"
#include "app/RunControl.h"
#include "app/SaveAction.h"
#include "app/shownRows.h"

#include <QTableView>

namespace velmora {

const QString CloseGuard::kSave = QStringLiteral("保存");
const QString CloseGuard::kDiscard = QStringLiteral("不保存");
const QString CloseGuard::kCancel = QStringLiteral("取消");

CloseGuard::CloseGuard(MainWindow& window, const RunControl& runs)
    : QObject(&window), window_(window), runs_(runs) {
    window_.installEventFilter(this);
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Close && !mayClose()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool CloseGuard::mayClose() {
    const bool running = runs_.collecting();
    if (!running && !resultModelOf(*window_.超级列表框2shop).hasUnsavedRows()) {
        return true;
    }
    const QString question =
        running ? QStringLiteral("采集还在进行，关闭窗口将停止采集。关闭前保存已采集的数据吗？")
                : QStringLiteral("采集的数据还没有保存。关闭前保存吗？");
    const QString answer = MessageBox::ask(QStringLiteral("信息："), question, {kSave, kDiscard, kCancel});
    if (answer == kDiscard) {
        return true;
    }
    // A save the user cancelled or that failed keeps the window, and with it the rows.
    return answer == kSave && saveData(window_);
}

} // namespace velmora
