#include "collectors/StoreHandOff.h"

#include <algorithm>

namespace velmora {

StoreHandOff::StoreHandOff(CookieStore& store, std::string_view marketDomain)
    : store_(store), domainName_(marketDomain.substr(0, marketDomain.find(':'))) {}

std::vector<Cookie> StoreHandOff::marketCookies() const {
    std::vector<Cookie> cookies = store_.list();
    const std::string subDomains = "." + domainName_;
    std::erase_if(cookies, [&](const Cookie& cookie) {
        return cookie.domain != domainName_ && !cookie.domain.ends_with(subDomains);
    });
    return cookies;
}

void StoreHandOff::countChangesFromNow() {
    std::lock_guard lock(mutex_);
    counted_ = marketCookies();
    changeSeen_ = false;
}

void StoreHandOff::show(RunSink& sink, const Verdict& holdUp) {
    if (!holdUp.clearAddress.empty()) {
        sink.personNeeded(holdUp.clearAddress);
    }
}

bool StoreHandOff::changedSinceCounting() const {
    // A cookie gained or given a new value counts; one taken away clears nothing.
    const std::vector<Cookie> now = marketCookies();
    return std::any_of(now.begin(), now.end(), [this](const Cookie& cookie) {
        return std::find(counted_.begin(), counted_.end(), cookie) == counted_.end();
    });
}

HandOffWait StoreHandOff::waitForClearing(std::chrono::steady_clock::time_point deadline) {
    std::shared_ptr<CancelToken> token = currentCancelToken();
    if (!token) {
        token = std::make_shared<CancelToken>();
    }
    {
        std::lock_guard lock(mutex_);
        waitingToken_ = token;
    }
    bool changed = false;
    const bool stopped = token->waitUntil(deadline, [&] {
        std::lock_guard lock(mutex_);
        changed = changeSeen_ || changedSinceCounting();
        return changed;
    });
    {
        std::lock_guard lock(mutex_);
        if (waitingToken_ == token) {
            waitingToken_.reset();
        }
    }
    if (stopped) {
        return HandOffWait::Stopped;
    }
    return changed ? HandOffWait::Changed : HandOffWait::TimedOut;
}

void StoreHandOff::cleared(RunSink& sink) {
    sink.paneNoLongerWanted();
}

void StoreHandOff::cookiesChanged() {
    std::shared_ptr<CancelToken> token;
    {
        // Judged now, not only when the run wakes: a late removal reported by the pane (the
        // cookies of an earlier sign-in, say) may take the new cookie away again before then.
        std::lock_guard lock(mutex_);
        changeSeen_ = changeSeen_ || changedSinceCounting();
        token = waitingToken_;
    }
    if (token) {
        token->wake();
    }
}

} // namespace velmora
