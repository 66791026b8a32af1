#pragma once

#include "http/CancelToken.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

class QObject;
class QThread;

namespace velmora {

class WindowControls;

/// Carries calls from any thread to the window on its UI thread and waits for them, while the UI
/// thread never waits for a caller. A call of a cancelled run is dropped: the caller stops waiting as
/// soon as the run's token is cancelled (or the window is gone), and the UI thread skips a call whose
/// token is cancelled by the time it comes to it. Shared by the window and the callers.
class WindowBridge : public std::enable_shared_from_this<WindowBridge> {
public:
    /// Binds the bridge to `window`, which lives on the calling (UI) thread; calls are queued to
    /// `context`, the window's object.
    WindowBridge(QObject& context, WindowControls& window);
    WindowBridge(const WindowBridge&) = delete;
    WindowBridge& operator=(const WindowBridge&) = delete;

    /// Runs `operation` with the window on the UI thread and returns once it has run (true) or was
    /// dropped (false). On the UI thread itself it runs at once. `token` may be null.
    bool call(const std::function<void(WindowControls&)>& operation,
              const std::shared_ptr<const CancelToken>& token);

    /// Runs `operation` with the window on the UI thread later, in the order of the calls, and returns at
    /// once; on the UI thread itself it runs at once. It is dropped when `token` (may be null) is
    /// cancelled by the time the UI thread comes to it, or the window is gone.
    void post(std::function<void(WindowControls&)> operation,
              const std::shared_ptr<const CancelToken>& token);
    /// Wakes every waiting caller to look at its token again; call it after cancelling a token.
    void wakeCallers();

    /// How many callers on other threads are waiting for their call now.
    int waitingCallers() const;

    /// How many calls of other threads the UI thread has carried out so far.
    long servedCalls() const;

    /// Forgets the window (its destructor calls this): waiting and later calls are dropped.
    void detach();

private:
    enum class CallState { Waiting, Running, Done, Dropped, Abandoned };
    struct PendingCall {
        CallState state = CallState::Waiting;
        std::atomic<bool> settled{false}; ///< Done or Dropped; read without the lock
    };

    bool awaitCall(std::unique_lock<std::mutex>& lock, PendingCall& pending, const CancelToken* token);
    void serve(PendingCall& pending, const std::function<void(WindowControls&)>& operation,
               const CancelToken* token);
    void settle(PendingCall& pending);
    bool callHere(const std::function<void(WindowControls&)>& operation, const CancelToken* token);
    /// On the UI thread, for a call of another thread: counts it, holds the repaints, runs it.
    void serveOtherThread(const std::function<void(WindowControls&)>& operation);

    QThread* const uiThread_;

    // Held shared while a call is posted and exclusively to detach: the window cannot go away
    // between a caller's check and its post.
    std::shared_mutex windowLock_;
    QObject* const context_;
    WindowControls* window_;

    std::atomic<long> servedCalls_{0};

    // Guards the states of the pending calls, `detached_` and `waitingCallers_`.
    mutable std::mutex stateLock_;
    std::condition_variable stateChanged_;
    bool detached_ = false;
    int waitingCallers_ = 0;
};

} // namespace velmora
