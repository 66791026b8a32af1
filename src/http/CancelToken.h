#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

/// The stop signal of one run. Cancelling is final; waits on the token end at once.
class CancelToken {
public:
    /// Cancels the run: every wait ends and later checks see it.
    void cancel();

    /// True once cancel() was called.
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    /// Waits up to `duration`; true when the token was (or became) cancelled meanwhile.
    bool waitFor(std::chrono::milliseconds duration) const;

    /// Waits until `ready()` holds or `deadline` passes, looking at `ready` first and after each
    /// wake(); true when the token was (or became) cancelled meanwhile.
    bool waitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& ready) const;

    /// Makes every waitUntil look at its condition again; call it after changing what they wait for.
    void wake() const;

private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
};

/// Binds a token to the calling thread for the scope's lifetime: the HTTP exchanges made
/// on this thread meanwhile observe it.
class CancelScope {
public:
    explicit CancelScope(std::shared_ptr<CancelToken> token);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    std::shared_ptr<CancelToken> previous_;
};

/// The token bound to the calling thread, or null outside any CancelScope.
const std::shared_ptr<CancelToken>& currentCancelToken();

} // namespace velmora
