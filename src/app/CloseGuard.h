#pragma once

#include <QObject>

namespace velmora {

class MainWindow;
class RunControl;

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
