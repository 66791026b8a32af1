#include "http/CookieStore.h"

#include "text/letterCase.h"
#include "text/numbers.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace velmora {

namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

bool holdsLineBreakOrTab(std::string_view text) {
    return text.find_first_of("\t\r\n") != std::string_view::npos;
}

Text withoutLeadingDot(std::string_view domain) {
    return toLowerCase(domain.starts_with('.') ? domain.substr(1) : domain);
}

// The store's own reading of a path for matching: quotes dropped, a path that does not begin
// with "/" read as "/", and "/dir/" the same path as "/dir".
Text comparablePath(std::string_view path) {
    if (path.starts_with('"')) {
        path.remove_prefix(1);
    }
    if (path.ends_with('"')) {
        path.remove_suffix(1);
    }
    if (!path.starts_with('/')) {
        return "";
    }
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    return Text(path);
}

// One line of libcurl's cookie listing: domain, subdomains flag, path, secure flag, expiry,
// name and value, separated by tabs; "#HttpOnly_" in front of the domain marks HttpOnly.
bool parseListingLine(std::string_view line, Cookie& cookie) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            break;
        }
        start = tab + 1;
    }
    if (fields.size() != 7) {
        return false;
    }
    std::string_view domain = fields[0];
    cookie.httpOnly = domain.starts_with(kHttpOnlyPrefix);
    if (cookie.httpOnly) {
        domain.remove_prefix(kHttpOnlyPrefix.size());
    }
    cookie.domain = withoutLeadingDot(domain);
    cookie.includeSubdomains = fields[1] == "TRUE";
    cookie.path = Text(fields[2]);
    cookie.secure = fields[3] == "TRUE";
    cookie.expires = std::strtoll(Text(fields[4]).c_str(), nullptr, 10);
    cookie.name = Text(fields[5]);
    cookie.value = Text(fields[6]);
    return true;
}

Text listingLine(const Cookie& cookie) {
    Text line;
    if (cookie.httpOnly) {
        line += kHttpOnlyPrefix;
    }
    if (cookie.includeSubdomains) {
        line += '.';
    }
    line += withoutLeadingDot(cookie.domain);
    line += cookie.includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += cookie.path;
    line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += intToText(cookie.expires);
    line += '\t';
    line += cookie.name;
    line += '\t';
    line += cookie.value;
    return line;
}

bool isExpired(const Cookie& cookie, std::int64_t now) {
    return cookie.expires != 0 && cookie.expires < now;
}

bool sameKey(const Cookie& stored, const Cookie& key) {
    return stored.name == key.name && stored.includeSubdomains == key.includeSubdomains &&
           stored.domain == key.domain && comparablePath(stored.path) == comparablePath(key.path);
}

std::vector<Cookie>::const_iterator findKey(const std::vector<Cookie>& cookies, const Cookie& key) {
    return std::find_if(cookies.begin(), cookies.end(),
                        [&](const Cookie& cookie) { return sameKey(cookie, key); });
}

/// Makes `known` hold under `key` what `now` holds under it: the cookie, or none.
void takeOver(std::vector<Cookie>& known, const std::vector<Cookie>& now, const Cookie& key) {
    std::erase_if(known, [&](const Cookie& cookie) { return sameKey(cookie, key); });
    if (const auto held = findKey(now, key); held != now.end()) {
        known.push_back(*held);
    }
}

} // namespace

CookieStore& CookieStore::shared() {
    static CookieStore store;
    return store;
}

CookieStore::CookieStore() {
    ensureCurlGlobal();
    share_.reset(curl_share_init());
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CookieStore::lockData);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CookieStore::unlockData);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    // Cookies: the store itself. Names: one lookup serves every thread. TLS sessions: a thread's
    // first https request may resume another's session. Connections stay unshared: a handle on
    // one thread must never pick up a connection another thread is using.
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    easy_.reset(curl_easy_init());
    curl_easy_setopt(easy_.get(), CURLOPT_SHARE, share_.get());
}

CookieStore::~CookieStore() = default;

void CookieStore::lockData(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    // Shared and single access take the same lock: every use of the share is short.
    static_cast<CookieStore*>(self)->dataLocks_[data].lock();
}

void CookieStore::unlockData(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieStore*>(self)->dataLocks_[data].unlock();
}

bool CookieStore::add(const Cookie& cookie) {
    if (cookie.domain.empty() || cookie.name.empty() || !cookie.path.starts_with('/') ||
        holdsLineBreakOrTab(cookie.domain) || holdsLineBreakOrTab(cookie.path) ||
        holdsLineBreakOrTab(cookie.name) || holdsLineBreakOrTab(cookie.value)) {
        return false;
    }
    const Text line = listingLine(cookie);
    std::lock_guard known(knownMutex_);
    bool added = false;
    {
        std::lock_guard lock(easyMutex_);
        added = curl_easy_setopt(easy_.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
    }
    // The listeners are not told of this change: what they know takes it in, as the store now holds it.
    Cookie key = cookie;
    key.domain = withoutLeadingDot(cookie.domain);
    takeOver(known_, list(), key);
    return added;
}

bool CookieStore::remove(std::string_view domain, std::string_view path, std::string_view name) {
    const Text wanted = withoutLeadingDot(domain);
    std::lock_guard known(knownMutex_);
    bool removed = false;
    for (Cookie cookie : list()) {
        if (cookie.domain == wanted && cookie.path == path && cookie.name == name) {
            // The store has no delete: a cookie added again with an expiry in the past replaces
            // the live one and is dropped at the next lookup; list() never shows it.
            cookie.expires = 1;
            std::lock_guard lock(easyMutex_);
            removed =
                curl_easy_setopt(easy_.get(), CURLOPT_COOKIELIST, listingLine(cookie).c_str()) == CURLE_OK ||
                removed;
            std::erase_if(known_, [&](const Cookie& held) { return sameKey(held, cookie); });
        }
    }
    return removed;
}

std::vector<Cookie> CookieStore::list() const {
    curl_slist* lines = nullptr;
    {
        std::lock_guard lock(easyMutex_);
        curl_easy_getinfo(easy_.get(), CURLINFO_COOKIELIST, &lines);
    }
    const CurlListPtr owned(lines);
    const std::int64_t now = std::time(nullptr);
    std::vector<Cookie> cookies;
    for (const curl_slist* line = lines; line != nullptr; line = line->next) {
        Cookie cookie;
        if (parseListingLine(line->data, cookie) && !isExpired(cookie, now)) {
            cookies.push_back(std::move(cookie));
        }
    }
    return cookies;
}

void CookieStore::clear() {
    std::lock_guard known(knownMutex_);
    std::lock_guard lock(easyMutex_);
    curl_easy_setopt(easy_.get(), CURLOPT_COOKIELIST, "ALL");
    known_.clear();
}

int CookieStore::addListener(Listener listener) {
    std::lock_guard known(knownMutex_);
    std::lock_guard lock(listenersMutex_);
    if (listeners_.empty()) {
        // Without listeners nothing follows the store; the first one starts from what it holds now.
        known_ = list();
    }
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void CookieStore::removeListener(int id) {
    std::lock_guard lock(listenersMutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void CookieStore::announceResponseChanges() {
    // Held while the listeners run, so that two threads' reports of one cookie arrive in the order
    // the store took them.
    std::lock_guard known(knownMutex_);
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(listenersMutex_);
        for (const auto& entry : listeners_) {
            listeners.push_back(entry.second);
        }
    }
    if (listeners.empty()) {
        return;
    }
    // libcurl alone decides what a Set-Cookie header does (domains and public suffixes, Secure,
    // Max-Age, expiry, size limits): the change is whatever its listing shows now and did not before.
    const std::vector<Cookie> now = list();
    std::vector<CookieChange> changes;
    for (const Cookie& cookie : now) {
        const auto before = findKey(known_, cookie);
        if (before == known_.end() || *before != cookie) {
            changes.push_back({CookieChange::Kind::Set, cookie});
        }
    }
    for (const Cookie& cookie : known_) {
        if (findKey(now, cookie) == now.end()) {
            changes.push_back({CookieChange::Kind::Removed, cookie});
        }
    }
    known_ = now;
    for (const CookieChange& change : changes) {
        for (const Listener& listener : listeners) {
            listener(change);
        }
    }
}

} // namespace velmora
