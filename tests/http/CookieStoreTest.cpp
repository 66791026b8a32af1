/*
 * Tests the shared `CookieStore` through real fetches to a loopback server. `cookieSetter` turns
 * the query of `/set?` into Set-Cookie lines, and `cookieLineOf` reads back the Cookie header the
 * client sent. The cases cover host-only and domain cookies, paths, removal by Max-Age or a past
 * Expires, per-call cookie text that bypasses the store, direct add, list and remove, refused
 * cookies, change listeners and use from several threads. Many cases end by checking an empty
 * list, so the store is expected to hold nothing at the start of each test.
 */
#include "LoopbackServer.h"
#include "httpTestSupport.h"

#include "http/CookieStore.h"
#include "http/httpFetch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace velmora {
namespace {

// A server that sets the cookie lines named in the query of "/set?..." (one per "&"-separated
// item; the request carries ";" as "%3B" and a space as "%20") and answers everything else with
// an empty page.
Reply cookieSetter(const ReceivedRequest& request) {
    // The request line looks like `GET /set?a=1 HTTP/1.1`; the items run from just after `/set?`
    // (5 characters) to the last space.
    const std::string line = request.requestLine();
    std::vector<std::string> lines;
    const std::size_t query = line.find("/set?");
    if (query != std::string::npos) {
        std::string items = line.substr(query + 5, line.rfind(' ') - query - 5);
        // Only these two escapes are undone, which is all the tests need to write attributes into
        // a query.
        for (const auto& [escaped, plain] : {std::pair{"%3B", ";"}, std::pair{"%20", " "}}) {
            for (std::size_t at; (at = items.find(escaped)) != std::string::npos;) {
                items.replace(at, 3, plain);
            }
        }
        // With `<=`, an empty query still gives one empty Set-Cookie line. For example, `a=1&b=2`
        // yields `a=1` (end 3, next start 4), then `b=2` (end clamped to 7), and the loop stops at
        // start 8.
        for (std::size_t start = 0; start <= items.size();) {
            const std::size_t end = std::min(items.find('&', start), items.size());
            lines.push_back("Set-Cookie: " + items.substr(start, end - start));
            start = end + 1;
        }
    }
    return httpReply("200 OK", lines, "");
}

std::string cookieLineOf(const ReceivedRequest& request) {
    // `\r\nCookie: ` is 10 characters long; the end search starts at `at + 2` so it skips the
    // break that precedes the header.
    const std::size_t at = request.head.find("\r\nCookie: ");
    if (at == std::string::npos) {
        return "";
    }
    return request.head.substr(at + 10, request.head.find("\r\n", at + 2) - at - 10);
}

class CookieStoreTest : public HttpTest {
protected:
    // Fetches `target` from `host` and gives the Cookie header the request carried ("" for none).
    std::string cookiesSentTo(std::string_view host, std::string_view target = "/") {
        httpFetch(server.url(target, host));
        return cookieLineOf(server.requests().back());
    }

    LoopbackServer server{cookieSetter};
};

// Without a Domain attribute a cookie is host-only, so neither a subdomain nor a sibling host
// receives it.
TEST_F(CookieStoreTest, ResponseCookiesGoBackToTheirHostOnly) {
    cookiesSentTo("shop.localhost", "/set?sid=abc%3B Path=/");
    EXPECT_EQ(cookiesSentTo("shop.localhost"), "sid=abc");
    EXPECT_EQ(cookiesSentTo("a.shop.localhost"), "");
    EXPECT_EQ(cookiesSentTo("other.localhost"), "");
}

TEST_F(CookieStoreTest, DomainCookiesReachSubdomains) {
    cookiesSentTo("shop.localhost", "/set?d=1%3B Domain=shop.localhost%3B Path=/");
    EXPECT_EQ(cookiesSentTo("a.shop.localhost"), "d=1");
    EXPECT_EQ(cookiesSentTo("shop.localhost"), "d=1");
    EXPECT_EQ(cookiesSentTo("other.localhost"), "");
}

// `Path=/only` matches `/only/page` but not `/elsewhere`; the same name and path set again with
// Max-Age=0 removes the cookie, leaving the store empty.
TEST_F(CookieStoreTest, PathAndDeletionAreHonoured) {
    cookiesSentTo("shop.localhost", "/set?p=1%3B Path=/only");
    EXPECT_EQ(cookiesSentTo("shop.localhost", "/elsewhere"), "");
    EXPECT_EQ(cookiesSentTo("shop.localhost", "/only/page"), "p=1");
    cookiesSentTo("shop.localhost", "/set?p=deleted%3B Path=/only%3B Max-Age=0");
    EXPECT_EQ(cookiesSentTo("shop.localhost", "/only/page"), "");
    EXPECT_TRUE(CookieStore::shared().list().empty());
}

// With `options.cookies` set, the request sends that text instead of the store's cookies, and
// response cookies are written into the text, new ones first, while the store still holds only
// `sid`.
TEST_F(CookieStoreTest, CallsGivenCookiesNeitherReadNorWriteTheStore) {
    cookiesSentTo("shop.localhost", "/set?sid=abc%3B Path=/");
    Text cookies = "mine=1";
    HttpFetchOptions options;
    options.cookies = &cookies;
    httpFetch(server.url("/set?extra=2%3B Path=/", "shop.localhost"), options);
    EXPECT_EQ(cookieLineOf(server.requests().back()), "mine=1");
    EXPECT_EQ(cookies, "extra=2; mine=1");
    EXPECT_EQ(cookiesSentTo("shop.localhost"), "sid=abc");
}

// `add` replaces a cookie with the same domain, path and name in place, so the list order stays
// the same. `remove` also accepts the domain with a leading dot, and it returns false once nothing
// matches. A subdomain receives only the cookie marked `includeSubdomains`, and an empty value is
// still sent as `s=`.
TEST_F(CookieStoreTest, AddListRemoveRoundTrip) {
    CookieStore& store = CookieStore::shared();
    Cookie cookie;
    cookie.domain = "shop.localhost";
    cookie.includeSubdomains = true;
    cookie.path = "/";
    cookie.httpOnly = true;
    cookie.expires = 4102444800; // 2100-01-01
    cookie.name = "login";
    cookie.value = "token";
    Cookie session = cookie;
    session.includeSubdomains = false;
    session.httpOnly = false;
    session.expires = 0;
    session.name = "s";
    session.value = "";

    ASSERT_TRUE(store.add(cookie));
    ASSERT_TRUE(store.add(session));
    EXPECT_EQ(store.list(), (std::vector<Cookie>{cookie, session}));
    EXPECT_EQ(cookiesSentTo("a.shop.localhost"), "login=token");
    EXPECT_EQ(cookiesSentTo("shop.localhost"), "login=token; s=");

    cookie.value = "renewed";
    ASSERT_TRUE(store.add(cookie));
    EXPECT_EQ(store.list(), (std::vector<Cookie>{cookie, session}));

    EXPECT_TRUE(store.remove(".shop.localhost", "/", "login"));
    EXPECT_FALSE(store.remove("shop.localhost", "/", "login"));
    EXPECT_EQ(store.list(), std::vector<Cookie>{session});
    EXPECT_EQ(cookiesSentTo("shop.localhost"), "s=");

    store.clear();
    EXPECT_TRUE(store.list().empty());
}

// Each case spoils one field of a cookie that is otherwise accepted, and the store must stay empty
// afterwards.
TEST_F(CookieStoreTest, AddRefusesWhatTheStoreCannotHold) {
    Cookie valid;
    valid.domain = "shop.localhost";
    valid.name = "n";
    struct Case {
        const char* what;
        Cookie cookie;
    };
    Case cases[] = {{"no name", valid},
                    {"no domain", valid},
                    {"a tab in the value", valid},
                    {"a line break in the name", valid},
                    {"a relative path", valid}};
    cases[0].cookie.name = "";
    cases[1].cookie.domain = "";
    cases[2].cookie.value = "a\tb";
    cases[3].cookie.name = "n\r\nX: 1";
    cases[4].cookie.path = "rel";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(CookieStore::shared().add(c.cookie));
    }
    EXPECT_TRUE(CookieStore::shared().list().empty());
}

// Listeners hear only changes made by responses, not the store's own `add` and `remove`. A leading
// dot in Domain is dropped and marks the cookie `includeSubdomains`. A past Expires is reported as
// Removed with the cookie's domain, path and name.
TEST_F(CookieStoreTest, ListenersHearResponseChangesButNotTheirOwn) {
    CookieStore& store = CookieStore::shared();
    std::vector<CookieChange> changes;
    const int id = store.addListener([&](const CookieChange& change) { changes.push_back(change); });
    Cookie added;
    added.domain = "shop.localhost";
    added.name = "bridge";
    added.value = "1";
    store.add(added);
    store.remove("shop.localhost", "/", "bridge");
    EXPECT_TRUE(changes.empty());

    // A refused cookie (a domain this host may not set) changes nothing and is not reported.
    cookiesSentTo("shop.localhost", "/set?a=1%3B Path=/&d=2%3B Domain=.shop.localhost%3B Path=/x/&no=3%3B "
                                    "Domain=other.localhost");
    ASSERT_EQ(changes.size(), 2u);
    // The store lists its cookies in an order of its own.
    if (changes[0].cookie.name != "a") {
        std::swap(changes[0], changes[1]);
    }
    EXPECT_EQ(changes[0].kind, CookieChange::Kind::Set);
    EXPECT_EQ(changes[0].cookie.domain, "shop.localhost");
    EXPECT_FALSE(changes[0].cookie.includeSubdomains);
    EXPECT_EQ(changes[0].cookie.path, "/");
    EXPECT_EQ(changes[0].cookie.name, "a");
    EXPECT_EQ(changes[0].cookie.value, "1");
    EXPECT_EQ(changes[1].kind, CookieChange::Kind::Set);
    EXPECT_EQ(changes[1].cookie.domain, "shop.localhost");
    EXPECT_TRUE(changes[1].cookie.includeSubdomains);
    EXPECT_EQ(changes[1].cookie.path, "/x/");

    // A cookie without a Path attribute belongs to the directory of the request's path.
    changes.clear();
    // The request path `/dir/set` has the directory `/dir/`, which becomes the cookie's path.
    cookiesSentTo("a.shop.localhost", "/dir/set?dflt=4");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].cookie.domain, "a.shop.localhost");
    EXPECT_EQ(changes[0].cookie.path, "/dir/");

    changes.clear();
    cookiesSentTo("shop.localhost", "/set?a=gone%3B Path=/%3B Expires=Thu, 01 Jan 1970 00:00:01 GMT");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, CookieChange::Kind::Removed);
    EXPECT_EQ(changes[0].cookie.domain, "shop.localhost");
    EXPECT_EQ(changes[0].cookie.path, "/");
    EXPECT_EQ(changes[0].cookie.name, "a");

    store.removeListener(id);
    changes.clear();
    cookiesSentTo("shop.localhost", "/set?late=1");
    EXPECT_TRUE(changes.empty());
}

struct HeardCase {
    const char* what;
    // Fetching `before` happens before the listener is added, so its changes never show up in
    // `heard`.
    const char* before; ///< a target fetched from the host first, unheard; "" for none
    const char* host;
    const char* target;
    std::vector<std::string>
        heard; ///< "set DOMAIN NAME=VALUE" (".DOMAIN" for a domain cookie) or "removed DOMAIN NAME"
};

// Writes a change in the same form as `HeardCase::heard`, so the expected lists can be plain
// texts.
std::string describe(const CookieChange& change) {
    const Cookie& cookie = change.cookie;
    const std::string domain = (cookie.includeSubdomains ? "." : "") + cookie.domain;
    return change.kind == CookieChange::Kind::Set ? "set " + domain + " " + cookie.name + "=" + cookie.value
                                                  : "removed " + domain + " " + cookie.name;
}

// Each case clears the store, optionally sets up state, then listens to one fetch only. Setting a
// value the store already holds, or removing a cookie it lacks, reports nothing. A Domain
// attribute that is an IP address gives a host-only cookie.
TEST_F(CookieStoreTest, ListenersHearWhatTheResponseChangedAsTheStoreTookIt) {
    const HeardCase cases[] = {
        {"a new cookie", "", "shop.localhost", "/set?n=1", {"set shop.localhost n=1"}},
        {"a new value", "/set?n=1", "shop.localhost", "/set?n=2", {"set shop.localhost n=2"}},
        {"the same value again changes nothing", "/set?n=1", "shop.localhost", "/set?n=1", {}},
        {"an expiry in the past removes",
         "/set?n=1",
         "shop.localhost",
         "/set?n=1%3B Expires=Thu, 01 Jan 1970 00:00:01 GMT",
         {"removed shop.localhost n"}},
        {"Max-Age 0 removes",
         "/set?n=1",
         "shop.localhost",
         "/set?n=1%3B Max-Age=0",
         {"removed shop.localhost n"}},
        {"removing a cookie the store does not hold changes nothing",
         "",
         "shop.localhost",
         "/set?n=%3B Max-Age=0",
         {}},
        {"a Domain attribute naming an address gives a host-only cookie",
         "",
         "127.0.0.1",
         "/set?ip=1%3B Domain=127.0.0.1",
         {"set 127.0.0.1 ip=1"}},
        {"a domain the host may not set changes nothing",
         "",
         "shop.localhost",
         "/set?n=1%3B Domain=other.localhost",
         {}},
    };
    CookieStore& store = CookieStore::shared();
    for (const HeardCase& c : cases) {
        SCOPED_TRACE(c.what);
        store.clear();
        if (*c.before != '\0') {
            cookiesSentTo(c.host, c.before);
        }
        std::vector<std::string> heard;
        const int id =
            store.addListener([&](const CookieChange& change) { heard.push_back(describe(change)); });
        cookiesSentTo(c.host, c.target);
        store.removeListener(id);
        EXPECT_EQ(heard, c.heard);
    }
}

// Four threads make ten fetches each, and every fetch sets a cookie with its own name, so 40
// cookies and 40 Set events are expected. The counter is guarded by a mutex because changes can be
// reported from several fetching threads at once, and the `list` calls mix reads in with the
// writes.
TEST_F(CookieStoreTest, ThreadsShareTheStoreSafely) {
    constexpr int kThreads = 4;
    constexpr int kFetches = 10;
    std::mutex mutex;
    int heard = 0;
    const int id = CookieStore::shared().addListener([&](const CookieChange&) {
        std::lock_guard lock(mutex);
        ++heard;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFetches; ++i) {
                httpFetch(server.url("/set?t" + std::to_string(t) + "i" + std::to_string(i) + "=1%3B Path=/",
                                     "shop.localhost"));
                CookieStore::shared().list();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    CookieStore::shared().removeListener(id);
    EXPECT_EQ(CookieStore::shared().list().size(), static_cast<std::size_t>(kThreads * kFetches));
    EXPECT_EQ(heard, kThreads * kFetches);
}

} // namespace
} // namespace velmora
