#pragma once

#include <QObject>

namespace velmora {

class MainWindow;
class RunControl;

/// Asks, when the table holds rows not saved since they were collected, whether to save them before
/// they are lost, with 保存 (save), 不保存 and 取消. True when they may go: nothing unsaved, saved,
/// or 不保存 chosen. UI thread only.
bool mayLoseRows(MainWindow& window, const QString& question);

/// Keeps Esc and the close box from losing rows: while a run is going, or when rows have not been
/// saved since they were collected, closing the window asks first, with 保存 (save, then close),
/// 不保存 (close) and 取消 (keep the window). With nothing to lose the window closes at once.
class CloseGuard : public QObject {
    Q_OBJECT
public:
    /// Watches `window`'s closing; `runs` tells whether a run is going. Both must outlive the guard.
    CloseGuard(MainWindow& window, const RunControl& runs);

    static const QString kSave;
    static const QString kDiscard;
    static const QString kCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Whether the window may close now, asking when something would be lost.
    bool mayClose();

    MainWindow& window_;
    const RunControl& runs_;
};

} // namespace velmora
