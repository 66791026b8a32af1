#pragma once

#include "collectors/HandOff.h"
#include "http/CancelToken.h"
#include "http/CookieStore.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora {

/// The window's hand-off: the browser pane shows the hold-up's address in a widened window, and the
/// person has cleared it once the shared cookie store gains or changes a cookie of the marketplace's
/// domain or one of its sub-domains.
class StoreHandOff : public HandOff {
public:
    /// Watches the cookies of `marketDomain` (a port after it is ignored) in `store`.
    StoreHandOff(CookieStore& store, std::string_view marketDomain);

    void countChangesFromNow() override;
    void show(RunSink& sink, const Verdict& holdUp) override;
    HandOffWait waitForClearing(std::chrono::steady_clock::time_point deadline) override;
    void cleared(RunSink& sink) override;

    /// Tells a waiting run that the store's cookies may have changed; any thread.
    void cookiesChanged();

private:
    std::vector<Cookie> marketCookies() const;
    bool changedSinceCounting() const;

    CookieStore& store_;
    const std::string domainName_;
    mutable std::mutex mutex_;
    std::vector<Cookie> counted_;               ///< the market's cookies when counting began
    std::shared_ptr<CancelToken> waitingToken_; ///< the token of the run waiting, to wake it
    bool changeSeen_ = false; ///< a change was seen since then, even if a later one took it away
};

} // namespace velmora
