/*
 * Keeps the main window from closing while a run is going or collected rows are unsaved, by
 * filtering the window's close events and asking the user first. The guard is a child of the
 * window and installs itself as its event filter. Both the guard and mayLoseRows, which other
 * callers share, go through answeredToLose, where only 不保存 or a successful save counts as consent.
 */
#include "app/CloseGuard.h"

#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/ResultTableModel.h"
#include "app/SaveAction.h"
#include "app/shownRows.h"

#include <QEvent>
#include <QTableView>

#include <utility>

namespace velmora {

const QString CloseGuard::kSave = QStringLiteral("保存");
const QString CloseGuard::kDiscard = QStringLiteral("不保存");
const QString CloseGuard::kCancel = QStringLiteral("取消");

namespace {

/// Asks `question`; true when the rows may go.
bool answeredToLose(MainWindow& window, const QString& question) {
    const QString answer = MessageBox::ask(MessageBox::kCaption, question,
                                           {CloseGuard::kSave, CloseGuard::kDiscard, CloseGuard::kCancel});
    if (answer == CloseGuard::kDiscard) {
        return true;
    }
    // A save the user cancelled or that failed keeps the rows.
    return answer == CloseGuard::kSave && saveData(window);
}

} // namespace

CloseGuard::CloseGuard(MainWindow& window, RunStateSource runState)
    : QObject(&window), window_(window), runState_(std::move(runState)) {
    window_.installEventFilter(this);
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
    // Only the watched window's Close event is judged, and mayClose comes last, so no other event
    // ever raises a question.
    if (watched == &window_ && event->type() == QEvent::Close && !mayClose()) {
        // Ignoring the event keeps the window open, and returning true keeps the close from
        // reaching the window.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool CloseGuard::mayClose() {
    // During a run the question comes even with every row saved, because closing stops the
    // collection.
    if (runState_() == RunState::running) {
        return answeredToLose(window_,
                              QStringLiteral("采集还在进行，关闭窗口将停止采集。关闭前保存已采集的数据吗？"));
    }
    return mayLoseRows(window_, QStringLiteral("采集的数据还没有保存。关闭前保存吗？"));
}

bool mayLoseRows(MainWindow& window, const QString& question) {
    // No question is asked when nothing is unsaved.
    return !resultModelOf(window.resultTable()).hasUnsavedRows() || answeredToLose(window, question);
}

} // namespace velmora
