#pragma once

#include "app/RunState.h"

#include <QObject>

#include <functional>

namespace velmora {

class MainWindow;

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
    /// Where the run stands now.
    using RunStateSource = std::function<RunState()>;

    /// Watches `window`'s closing, which must outlive the guard; `runState` tells whether a run is going.
    CloseGuard(MainWindow& window, RunStateSource runState);

    static const QString kSave;
    static const QString kDiscard;
    static const QString kCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Whether the window may close now, asking when something would be lost.
    bool mayClose();

    MainWindow& window_;
    RunStateSource runState_;
};

} // namespace velmora
