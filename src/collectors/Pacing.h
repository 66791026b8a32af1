#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace velmora {

/// The pause a run keeps between its requests: an optional fixed range the user chose, raised by the
/// marketplace's signs that the run goes too fast (a cleared hold-up, a 429). Safe from any thread.
class Pacing {
public:
    using Seconds = std::chrono::duration<double>;

    /// A random pause in [low, high] before every request after the first; none by default, until
    /// the marketplace asks for one.
    explicit Pacing(Seconds low = Seconds(0), Seconds high = Seconds(0));

    /// Waits, on the run's token, for the pause that is due before the next request; none before the
    /// first. The pause counts from the end of the previous exchange, so a retry's own pause counts.
    void beforeRequest();

    /// The previous exchange has ended now.
    void afterRequest();

    /// The marketplace asked the run to slow down: 1 s the first time, then twice the last, up to
    /// 30 s; never lowered within the run.
    void slowDown();

    /// The pause due now before a request, jitter and the user's range applied, without waiting.
    std::chrono::milliseconds nextPause();

private:
    std::mutex mutex_;
    Seconds low_{0};
    Seconds high_{0};
    Seconds adaptive_{0};
    std::optional<std::chrono::steady_clock::time_point> lastEnded_;
};

} // namespace velmora
