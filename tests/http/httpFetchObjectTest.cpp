/*
 * Checks httpFetchObject against a fixture server. That server answers "GET /moved" with a 302 to
 * "/" plus a cookie, and answers anything else with 200, a cookie, an X-B header and the body
 * "page". The tests compare the exact request bytes the server recorded against the options given,
 * and the text written back into the caller's outputs: response headers, location, received
 * cookies and merged cookies. Other tests cover redirect switching, the time-out seconds rule,
 * connection reuse through a RequestObject, TLS certificates, and the outputs left when no
 * exchange happens.
 */
#include "LoopbackServer.h"
#include "httpTestSupport.h"

#include "http/httpFetchObject.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

class HttpFetchObjectTest : public HttpTest {
protected:
    // The Host line as a request carries it, including its line break.
    std::string hostLine() const { return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"; }

    // Everything after the Host line of the last request.
    std::string linesAfterHost() const {
        // Needs at least one recorded request. The result starts just past the line break that
        // ends the Host line.
        const std::string head = server.requests().back().head;
        return head.substr(head.find("\r\n", head.find("Host:")) + 2);
    }

    // The trailing space in the prefix makes "/moved" match but not a longer path that begins with
    // it.
    LoopbackServer server{[](const ReceivedRequest& request) {
        if (request.requestLine().starts_with("GET /moved ")) {
            return httpReply("302 Found", {"Location: /", "Set-Cookie: hop=1; Path=/"}, "moved");
        }
        return httpReply("200 OK", {"Set-Cookie: s=2; Path=/", "X-B: 1"}, "page");
    }};
};

TEST_F(HttpFetchObjectTest, DefaultRequestSetsTheDefaultBlockInOrder) {
    const std::string url = server.url("/p?q=1");
    Text headers;
    Text responseHeaders;
    Text location;
    Text received;
    HttpFetchOptions options;
    options.headers = &headers;
    options.responseHeaders = &responseHeaders;
    options.location = &location;
    options.receivedCookies = &received;

    EXPECT_EQ(httpFetchObject(url, options), "page");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The default block follows the Host line directly, then comes the line break that ends it and
    // the blank line.
    EXPECT_EQ(requests[0].head,
              "GET /p?q=1 HTTP/1.1\r\n" + hostLine() + defaultObjectHeaders(url) + "\r\n\r\n");
    EXPECT_EQ(headers, defaultObjectHeaders(url));
    // Unlike httpFetch, these response headers leave out the status line. Location gets the same
    // block because the answer carries no redirect.
    const std::string lines = "Set-Cookie: s=2; Path=/\r\nX-B: 1\r\nContent-Length: 4\r\n\r\n";
    EXPECT_EQ(responseHeaders, lines);
    EXPECT_EQ(location, lines);
    EXPECT_EQ(received, "s=2");
}

TEST_F(HttpFetchObjectTest, HeaderTextIsSetLineByLine) {
    struct Case {
        const char* what;
        std::string cookies;
        std::string headers;
        std::string sent;
    };
    // Each case gives the cookie text, the header text, and the lines expected after Host. Names
    // and values are trimmed ("X-Only :  1 " goes out as "X-Only: 1"), nameless lines are dropped,
    // and the Cookie line built from the cookie text goes before all caller lines, even a caller
    // Cookie line.
    const Case cases[] = {
        {"a single line is the only header", "", "X-Only :  1 ", "X-Only: 1\r\n"},
        {"empty lines are skipped", "", "\r\nA: 1\r\n\r\nB: 2\r\n", "A: 1\r\nB: 2\r\n"},
        {"a line without a name is refused", "", "A: 1\r\nnameless\r\n: v", "A: 1\r\n"},
        {"an empty value still goes out", "", "A:\r\nB: 2", "A:\r\nB: 2\r\n"},
        {"the cookie header comes first", "a=1; b=2", "X: 1\r\nCookie: z=9",
         "Cookie: a=1; b=2\r\nX: 1\r\nCookie: z=9\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Text cookies = c.cookies;
        Text headers = c.headers;
        HttpFetchOptions options;
        options.cookies = &cookies;
        options.headers = &headers;
        httpFetchObject(server.url("/"), options);
        EXPECT_EQ(linesAfterHost(), c.sent + "\r\n");
        // The caller's header text is read and never rewritten.
        EXPECT_EQ(headers, c.headers);
    }
}

TEST_F(HttpFetchObjectTest, CookiesAreAlwaysMergedAndNeverStored) {
    Cookie stored;
    stored.domain = "127.0.0.1";
    stored.name = "store";
    stored.value = "1";
    ASSERT_TRUE(CookieStore::shared().add(stored));

    // The doubled space is normalised away, and s=old is replaced by the s=2 the server sets,
    // which moves to the front to give "s=2; a=1".
    Text cookies = "a=1;  s=old";
    Text received;
    HttpFetchOptions options;
    options.cookies = &cookies;
    options.receivedCookies = &received;
    httpFetchObject(server.url("/"), options);
    EXPECT_EQ(cookies, "s=2; a=1");
    EXPECT_EQ(received, "s=2");

    // Without a cookies output no Cookie line goes out, although the store holds one for this
    // host, and the answer's Set-Cookie is not added to the store.
    httpFetchObject(server.url("/"));
    EXPECT_EQ(server.requests().back().head.find("Cookie"), std::string::npos);
    EXPECT_EQ(CookieStore::shared().list(), std::vector<Cookie>{stored});
}

TEST_F(HttpFetchObjectTest, RedirectsAreFollowedUnlessSwitchedOff) {
    Text location;
    HttpFetchOptions options;
    options.location = &location;
    // Following the 302 to "/" makes two requests and returns the second body.
    EXPECT_EQ(httpFetchObject(server.url("/moved"), options), "page");
    EXPECT_EQ(server.requests().size(), 2u);

    location.clear();
    options.noRedirect = true;
    // With redirects off, the 302 body comes back and location holds only the Location value.
    EXPECT_EQ(httpFetchObject(server.url("/moved"), options), "moved");
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(location, "/");

    // Switching redirects off is a setting of the object: it stays off for its later exchanges.
    RequestObject object;
    HttpFetchObjectOptions objectOptions;
    objectOptions.requestObject = &object;
    // This call switches redirects off on the object. The next call asks for them on but still
    // gets the 302 body.
    httpFetchObject(server.url("/moved"), options, objectOptions);
    options.noRedirect = false;
    EXPECT_EQ(httpFetchObject(server.url("/moved"), options, objectOptions), "moved");
}

TEST_F(HttpFetchObjectTest, TimeoutsFollowTheSecondsRule) {
    struct Case {
        int seconds;
        int ms;
    };
    // Positive seconds become milliseconds (3 gives 3000). 0 and negative values other than -1
    // give 15000 ms for all four time-outs.
    const Case cases[] = {{3, 3000}, {0, 15000}, {-5, 15000}, {1, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        RequestObject object;
        HttpFetchObjectOptions objectOptions;
        objectOptions.timeoutSeconds = c.seconds;
        objectOptions.requestObject = &object;
        httpFetchObject(server.url("/"), {}, objectOptions);
        EXPECT_EQ(object.timeouts(), (RequestTimeouts{c.ms, c.ms, c.ms, c.ms}));

        // -1 leaves the object's time-outs as they are.
        objectOptions.timeoutSeconds = -1;
        httpFetchObject(server.url("/"), {}, objectOptions);
        EXPECT_EQ(object.timeouts(), (RequestTimeouts{c.ms, c.ms, c.ms, c.ms}));
    }
    RequestObject fresh;
    HttpFetchObjectOptions objectOptions;
    objectOptions.timeoutSeconds = -1;
    objectOptions.requestObject = &fresh;
    httpFetchObject(server.url("/"), {}, objectOptions);
    // A fresh object given -1 keeps its default time-outs.
    EXPECT_EQ(fresh.timeouts(), RequestTimeouts{});
}

TEST_F(HttpFetchObjectTest, AGivenObjectKeepsItsConnectionANewOneEachCallDoesNot) {
    RequestObject object;
    HttpFetchObjectOptions objectOptions;
    objectOptions.requestObject = &object;
    httpFetchObject(server.url("/"), {}, objectOptions);
    httpFetchObject(server.url("/"), {}, objectOptions);
    // Two calls through one object share a connection, while each call without an object opens its
    // own, so the count goes from 1 to 3.
    EXPECT_EQ(server.connections(), 1);

    httpFetchObject(server.url("/"));
    httpFetchObject(server.url("/"));
    EXPECT_EQ(server.connections(), 3);
}

TEST_F(HttpFetchObjectTest, CertificateErrorsDoNotStopTheExchange) {
    // Self-signed, expired and issued for another name.
    LoopbackServer untrusted([](const ReceivedRequest&) { return httpReply("200 OK", {}, "over tls"); },
                             ServerOptions{.greeting = "", .tls = true});
    // The exchange succeeds even though the certificate is expired, self-signed and issued for
    // another name.
    EXPECT_EQ(httpFetchObject(untrusted.url("/")), "over tls");
    EXPECT_EQ(untrusted.requests().size(), 1u);
}

TEST_F(HttpFetchObjectTest, AFailedSendLeavesEmptyOutputsAndNormalisedCookies) {
    const RefusingPort refusing;
    const LoopbackServer silent([](const ReceivedRequest&) { return Reply{"", Reply::Then::Stall}; });
    struct Case {
        const char* what;
        std::string url;
        int timeoutSeconds;
    };
    // The refused port fails at once. The silent server stalls, so the 1 s time-out ends that
    // case. The address without a scheme points at the fixture server, which must record no
    // request.
    const Case cases[] = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/", 0},
        {"a server that never answers", silent.url("/"), 1},
        {"no scheme cannot be opened", "127.0.0.1:" + std::to_string(server.port()) + "/", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Duplicates are dropped and spacing is normalised even though nothing was sent, so "a=1;
        // b=2; a=1" becomes "a=1; b=2".
        Text cookies = "a=1;  b=2; a=1";
        Text received = "stale";
        Text location;
        Text responseHeaders = "stale";
        Text headers;
        HttpFetchOptions options;
        options.cookies = &cookies;
        options.receivedCookies = &received;
        options.location = &location;
        options.responseHeaders = &responseHeaders;
        options.headers = &headers;
        HttpFetchObjectOptions objectOptions;
        objectOptions.timeoutSeconds = c.timeoutSeconds;
        EXPECT_EQ(httpFetchObject(c.url, options, objectOptions), "");
        EXPECT_EQ(cookies, "a=1; b=2");
        EXPECT_EQ(received, "");
        EXPECT_EQ(location, "");
        EXPECT_EQ(responseHeaders, "");
        // The headers output gets the default block for the URL even when the exchange fails.
        EXPECT_EQ(headers, defaultObjectHeaders(c.url));
    }
    EXPECT_EQ(server.requests().size(), 0u);
}

} // namespace
} // namespace velmora
