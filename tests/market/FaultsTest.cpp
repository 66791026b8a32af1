/*
 * Tests the market simulator's fault injection. A FaultRule added to the server changes what a
 * TestClient gets back, and a rule picks its requests by kind, by their order within that kind, by
 * host or by path prefix. The tests also check that stop() ends connections left hanging, and that
 * the challenge and rate rules hold requests behind a slider page until an x5sec clearance cookie
 * is sent. The Faults fixture only builds addresses. A FaultCase joins a rule to one of those
 * address methods, to fetch options and to a check of the Fetched result. Every loop clears the
 * server's faults before adding its own, because rules stay on the server, and it reads
 * lastRequest() to confirm which fault the server applied.
 */
#include "MarketFixture.h"
#include "TestText.h"

#include <chrono>
#include <functional>
#include <thread>

namespace velmora::market::test {
namespace {

// Five groups per listing (nid, raw_title, detail_url, user_id, nick). The lazy .*? keeps each
// match inside one listing, so the number of matches is the number of listings on the page.
const char* const listingPattern =
    R"re("nid":"(\d+)".*?raw_title":"(.*?)".*?,"detail_url":"(.*?)".*?user_id":"(.*?)","nick":"(.*?)")re";

// Its methods return addresses rather than fetched results, so a FaultCase can hold one as a
// pointer to member and fetch it with whatever client and options the case needs.
class Faults : public MarketFixture {
public:
    // A "pages3" keyword gives three pages, which is why several checks look for "totalPage":3 in
    // the body.
    std::string firstLook() const { return server.url("s", "/search?q=pages3+abc&tab=all"); }
    std::string detail(const std::string& id) const {
        return server.url("hws.m", "/cache/wdetail/5.0/?id=" + id + "&ttid=2013@taobao_h5_1.0.0&exParams={}");
    }
    // Returns the detail address of the first item of shop "4242" whose sold quantity is not
    // empty, so the body carries totalSoldQuantity. If no such item exists it falls back to an
    // empty id, which the detail service answers without a figure, and the figure checks then
    // fail.
    std::string detailWithFigure() const {
        for (const ShopItem& item : server.shopItems("4242", 1))
            if (!server.itemSales(item.id).soldQuantity.empty())
                return detail(item.id);
        return detail("");
    }
    // The shop's JSONP item page; its body is in code page 936, which is why its encoding case
    // tests it with strictGbkToUtf8.
    std::string shopItemPage() const {
        return server.url("shop4242",
                          "/i/asynSearch.htm?callback=jsonp1&path=/search.htm&search=y&tsearch=y&pageNo=1");
    }
};

struct FaultCase {
    const char* name;
    FaultRule rule;
    // Called as (this->*address)() inside the test body, because the addresses need the fixture's
    // server.
    std::string (Faults::*address)() const;
    FetchOptions options;
    std::function<void(const Fetched&)> check;
};

// Sets only the type and the kind; every other field keeps the FaultRule default.
FaultRule rule(FaultType type, RequestKind kind) {
    FaultRule rule;
    rule.type = type;
    rule.kind = kind;
    return rule;
}

TEST_F(Faults, EachFaultReachesTheClientAsIntended) {
    FaultRule delay = rule(FaultType::Delay, RequestKind::KeywordFirstLook);
    // 50 ms is short enough that the answer still completes: the check expects CURLE_OK and the
    // whole page.
    delay.delayMs = 50;
    FaultRule drip = rule(FaultType::Drip, RequestKind::KeywordFirstLook);
    // One byte every 1000 ms against a 300 ms timeout: the status line arrives, then at most one
    // body byte before libcurl gives up.
    drip.dripIntervalMs = 1000;
    const FetchOptions briefly{.timeoutMs = 300};
    const FaultCase cases[] = {
        {"delay",
         delay,
         &Faults::firstLook,
         {},
         [](const Fetched& f) {
             EXPECT_EQ(f.code, CURLE_OK);
             EXPECT_NE(f.body.find("\"totalPage\":3,"), std::string::npos);
         }},
        {"stall", rule(FaultType::Stall, RequestKind::KeywordFirstLook), &Faults::firstLook, briefly,
         [](const Fetched& f) {
             // Nothing at all is sent, so no status is ever parsed and status stays 0.
             EXPECT_EQ(f.code, CURLE_OPERATION_TIMEDOUT);
             EXPECT_EQ(f.status, 0);
         }},
        {"drip", drip, &Faults::firstLook, briefly,
         [](const Fetched& f) {
             EXPECT_EQ(f.code, CURLE_OPERATION_TIMEDOUT);
             EXPECT_EQ(f.status, 200);
             EXPECT_LE(f.body.size(), 1u);
         }},
        {"reset",
         rule(FaultType::ResetMidBody, RequestKind::ShopItemPage),
         &Faults::shopItemPage,
         {},
         [](const Fetched& f) {
             // The 200 header goes out before the connection is reset, so the status is known but
             // the transfer fails.
             EXPECT_NE(f.code, CURLE_OK);
             EXPECT_EQ(f.status, 200);
         }},
        {"500",
         rule(FaultType::ServerError, RequestKind::KeywordFirstLook),
         &Faults::firstLook,
         {},
         [](const Fetched& f) {
             EXPECT_EQ(f.status, 500);
             EXPECT_EQ(f.body.find("totalPage"), std::string::npos);
         }},
        {"garbage",
         rule(FaultType::Garbage, RequestKind::KeywordFirstLook),
         &Faults::firstLook,
         {},
         [](const Fetched& f) {
             EXPECT_EQ(f.status, 200);
             // Exactly 16384 bytes that are not valid UTF-8.
             EXPECT_EQ(f.body.size(), 16384u);
             EXPECT_FALSE(isValidUtf8(f.body));
         }},
        {"huge",
         rule(FaultType::HugePage, RequestKind::KeywordFirstLook),
         &Faults::firstLook,
         {},
         [](const Fetched& f) {
             // 20 << 20 is 20,971,520 bytes, and the real page data is still inside it.
             EXPECT_EQ(f.body.size(), 20u << 20);
             EXPECT_NE(f.body.find("\"totalPage\":3,"), std::string::npos);
         }},
        {"invalid UTF-8 in listings",
         rule(FaultType::InvalidEncoding, RequestKind::KeywordFirstLook),
         &Faults::firstLook,
         {},
         [](const Fetched& f) {
             EXPECT_FALSE(isValidUtf8(f.body));
             // The broken bytes leave the quotes and keys the pattern relies on intact, so all 44
             // listings of the first page still match.
             EXPECT_EQ(matchAll(listingPattern, f.body).size(), 44u);
         }},
        {"invalid UTF-8 in detail",
         rule(FaultType::InvalidEncoding, RequestKind::ItemDetail),
         &Faults::detailWithFigure,
         {},
         [](const Fetched& f) {
             EXPECT_FALSE(isValidUtf8(f.body));
             EXPECT_NE(f.body.find("totalSoldQuantity"), std::string::npos);
         }},
        {"invalid code page 936 in items",
         rule(FaultType::InvalidEncoding, RequestKind::ShopItemPage),
         &Faults::shopItemPage,
         {},
         [](const Fetched& f) {
             EXPECT_FALSE(strictGbkToUtf8(f.body).has_value());
             // Backslashes are removed first because the JSONP body escapes its markup; 24 items
             // must still show their sale-num figure.
             EXPECT_EQ(matchAll(R"re(sale-num\D+(\d+))re", withoutBackslashes(f.body)).size(), 24u);
         }},
        {"redirect loop",
         rule(FaultType::RedirectLoop, RequestKind::KeywordFirstLook),
         &Faults::firstLook,
         {.followRedirects = true, .maxRedirects = 5},
         [](const Fetched& f) { EXPECT_EQ(f.code, CURLE_TOO_MANY_REDIRECTS); }},
        {"oversized headers",
         rule(FaultType::OversizedHeaders, RequestKind::KeywordFirstLook),
         &Faults::firstLook,
         {},
         [](const Fetched& f) {
             // The oversized header block must not stop the body from arriving whole.
             EXPECT_GT(f.headerBytes, 5000);
             EXPECT_NE(f.body.find("\"totalPage\":3,"), std::string::npos);
         }},
        {"sign-in wall",
         rule(FaultType::SignInWall, RequestKind::KeywordFirstLook),
         &Faults::firstLook,
         {},
         [](const Fetched& f) {
             // The percent-encoded redirectURL must point back at the s. host that was asked.
             EXPECT_EQ(f.status, 302);
             EXPECT_NE(f.headers.find("/member/login.jhtml?redirectURL=http%3A%2F%2Fs."), std::string::npos);
         }},
        {"slider check",
         rule(FaultType::SliderCheck, RequestKind::KeywordFirstLook),
         &Faults::firstLook,
         {},
         [](const Fetched& f) {
             // The slider page comes back as a normal 200, so only these header and body markers
             // tell it apart from a result page; it must hold no listings.
             EXPECT_EQ(f.status, 200);
             EXPECT_NE(f.headers.find("bxpunish: 1"), std::string::npos);
             EXPECT_NE(f.headers.find("bxuuid: "), std::string::npos);
             for (const char* marker :
                  {"<punish-component", "\"action\":\"captcha\"",
                   "/search/_____tmd_____/punish?x5secdata=", "nc_1_n1z", "<!--rgv587_flag:sm-->"}) {
                 EXPECT_NE(f.body.find(marker), std::string::npos) << marker;
             }
             EXPECT_EQ(f.body.find("totalPage"), std::string::npos);
         }},
        {"slider check on the item detail",
         rule(FaultType::SliderCheck, RequestKind::ItemDetail),
         &Faults::detailWithFigure,
         {},
         [](const Fetched& f) {
             EXPECT_EQ(f.status, 200);
             // On the detail service the same check takes the form of the service's JSON error
             // answer, with the punish address inside it.
             EXPECT_NE(f.body.find("{\"ret\":[\"FAIL_SYS_USER_VALIDATE\",\"RGV587_ERROR::SM::"),
                       std::string::npos);
             EXPECT_NE(f.body.find("/_____tmd_____/punish?x5secdata="), std::string::npos);
             EXPECT_NE(f.body.find("&x5step=2&action=captcha"), std::string::npos);
         }},
        {"refusal",
         rule(FaultType::Refusal, RequestKind::KeywordFirstLook),
         &Faults::firstLook,
         {},
         [](const Fetched& f) {
             EXPECT_EQ(f.status, 200);
             EXPECT_NE(f.body.find("访问被拒绝"), std::string::npos);
             EXPECT_NE(f.body.find("action=deny"), std::string::npos);
         }},
        {"cut inside a figure",
         rule(FaultType::Cut, RequestKind::ItemDetail),
         &Faults::detailWithFigure,
         {},
         [](const Fetched& f) {
             // The server announces more bytes than it sends, so libcurl reports a partial file;
             // the last byte received must be a digit of the sales figure.
             EXPECT_EQ(f.code, CURLE_PARTIAL_FILE);
             EXPECT_NE(f.body.find("totalSoldQuantity"), std::string::npos);
             EXPECT_TRUE(f.body.back() >= '0' && f.body.back() <= '9') << "the body stops inside the figure";
         }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only this case's rule may apply.
        server.clearFaults();
        server.addFault(c.rule);
        // A client of its own per case, so state the fixture's client gathered, such as cookies,
        // plays no part.
        TestClient fresh;
        c.check(fresh.fetch((this->*c.address)(), c.options));
        ASSERT_FALSE(server.requests().empty());
        // The server records which fault it applied to the request, so a check that passes by
        // accident would still be caught here.
        EXPECT_EQ(lastRequest().fault, c.rule.type);
    }
}

// firstRequest is the 1-based position, among requests of the rule's kind, of the first one to
// fail; count is how many fail; statuses holds the expected status of each detail fetch in turn.
struct NumberCase {
    int firstRequest;
    int count;
    std::vector<long> statuses;
};

TEST_F(Faults, RuleHitsTheNumberedRequestsOfItsKind) {
    // {3, 1} fails only the third; {2, always} fails the second and every later one; {1, 2} fails
    // the first two.
    const NumberCase cases[] = {
        {3, 1, {200, 200, 500, 200, 200}},
        {2, FaultRule::always, {200, 500, 500, 500, 500}},
        {1, 2, {500, 500, 200, 200, 200}},
    };
    for (const NumberCase& c : cases) {
        // firstRequest * 10 + count keeps the cases apart in failure output, e.g. 31 and 12.
        SCOPED_TRACE(c.firstRequest * 10 + c.count);
        // The {1, 2} case expects its very first detail fetch to fail even after the earlier cases
        // made many, so counting starts anew with each added rule.
        server.clearFaults();
        FaultRule fault = rule(FaultType::ServerError, RequestKind::ItemDetail);
        fault.firstRequest = c.firstRequest;
        fault.count = c.count;
        server.addFault(fault);
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            // A different id each time shows the rule counts requests of its kind, whatever item
            // they name.
            EXPECT_EQ(client.fetch(detail(std::to_string(612345678900 + i))).status, c.statuses[i]);
            // Requests of other kinds neither count nor fail.
            EXPECT_EQ(client.fetch(firstLook()).status, 200);
        }
    }
}

TEST_F(Faults, HostAndPathPrefixSelectRequests) {
    FaultRule byPath = rule(FaultType::ServerError, RequestKind::KeywordFirstLook);
    // With no kind, the path prefix alone selects requests.
    byPath.kind.reset();
    byPath.pathPrefix = "/search?q=broken";
    byPath.count = FaultRule::always;
    FaultRule byHost = byPath;
    byHost.pathPrefix.clear();
    // The trailing dot makes the prefix match the host shop77. but not shop778., which the last
    // fetch checks.
    byHost.host = "shop77.";
    server.addFault(byPath);
    server.addFault(byHost);
    EXPECT_EQ(client.fetch(server.url("s", "/search?q=broken+glass")).status, 500);
    EXPECT_EQ(client.fetch(server.url("s", "/search?q=glass")).status, 200);
    EXPECT_EQ(client.fetch(server.url("shop77", "/search.htm?")).status, 500);
    EXPECT_EQ(client.fetch(server.url("shop778", "/search.htm?")).status, 200);
}

TEST_F(Faults, StopEndsStalledAndDrippingConnections) {
    server.addFault(rule(FaultType::Stall, RequestKind::ItemDetail));
    server.addFault(rule(FaultType::Drip, RequestKind::KeywordFirstLook));
    Fetched stalled, dripped;
    // 60-second timeouts, so only stop() can end these fetches within the test.
    std::thread first([&] { stalled = TestClient().fetch(detail("1"), {.timeoutMs = 60'000}); });
    std::thread second([&] { dripped = TestClient().fetch(firstLook(), {.timeoutMs = 60'000}); });
    // Waits up to 2000 × 5 ms = 10 s for both requests to reach the server; stopping earlier would
    // test a server that never saw them.
    for (int wait = 0; wait < 2000 && server.requests().size() < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.requests().size(), 2u);
    server.stop();
    first.join();
    second.join();
    // The stalled connection closes before any byte, giving CURLE_GOT_NOTHING; the dripping one
    // closes mid-body, giving CURLE_PARTIAL_FILE.
    EXPECT_EQ(stalled.code, CURLE_GOT_NOTHING);
    EXPECT_EQ(dripped.code, CURLE_PARTIAL_FILE);
}

TEST_F(Faults, TheChallengeRuleHoldsUpEveryRequestWithoutTheClearanceCookieAfterTheNth) {
    // Requests one and two pass. Every counted request after them is held unless it carries an
    // x5sec cookie, and the detail fetches count toward the same tally.
    server.setChallengeAfter(2);
    TestClient client;
    const FetchOptions withClearance{.headers = {"Cookie: a=1; x5sec=7b7d"}};
    const std::string address = firstLook();
    EXPECT_EQ(client.fetch(address).body.find("nc_1_n1z"), std::string::npos);
    EXPECT_EQ(client.fetch(detailWithFigure()).body.find("RGV587_ERROR"), std::string::npos);
    EXPECT_NE(client.fetch(address).body.find("nc_1_n1z"), std::string::npos) << "the third is held up";
    EXPECT_NE(client.fetch(detailWithFigure()).body.find("FAIL_SYS_USER_VALIDATE"), std::string::npos);
    // Under this rule any x5sec value clears the request; the cookie is sent in the request's own
    // headers, so the next fetch without it is held again.
    EXPECT_EQ(client.fetch(address, withClearance).body.find("nc_1_n1z"), std::string::npos);
    EXPECT_NE(client.fetch(address).body.find("nc_1_n1z"), std::string::npos);
    EXPECT_EQ(client.fetch(server.url("www", "/")).status, 200) << "pages a person opens are not counted";
    // Zero switches the rule off.
    server.setChallengeAfter(0);
    EXPECT_EQ(client.fetch(address).body.find("nc_1_n1z"), std::string::npos);
}

TEST_F(Faults, ASolvedCheckSetsTheClearanceForTheDomainAndReturnsToTheHeldAddress) {
    // With a limit of 1, the first fetch passes and the second is held.
    server.setChallengeAfter(1);
    TestClient client;
    const std::string address = firstLook();
    client.fetch(address);
    const Fetched held = client.fetch(address);
    ASSERT_NE(held.body.find("nc_1_n1z"), std::string::npos);
    // The page posts its x5secdata to the verify address once the handle reaches the right end.
    const std::string key = "name=\"x5secdata\" value=\"";
    const std::size_t at = held.body.find(key);
    ASSERT_NE(at, std::string::npos);
    // The text between the value=" that follows the key and the next quote.
    const std::string data =
        held.body.substr(at + key.size(), held.body.find('"', at + key.size()) - at - key.size());
    EXPECT_NE(held.body.find("action=\"/_____tmd_____/verify\""), std::string::npos);
    EXPECT_NE(held.body.find("mousedown"), std::string::npos);

    const std::string post = "x5secdata=" + data;
    const Fetched cleared = client.fetch(server.url("s", "/_____tmd_____/verify"), {.postBody = &post});
    // The verify address answers with a redirect back to the held address and sets x5sec for the
    // whole domain.
    EXPECT_EQ(cleared.status, 302);
    EXPECT_NE(cleared.headers.find("Location: " + address + "\r\n"), std::string::npos) << cleared.headers;
    const std::size_t cookie = cleared.headers.find("Set-Cookie: x5sec=");
    ASSERT_NE(cookie, std::string::npos);
    EXPECT_NE(cleared.headers.find("; Domain=market.localhost; Path=/", cookie), std::string::npos);
    // Hex-encoded JSON, as the marketplace's is.
    EXPECT_EQ(cleared.headers.substr(cookie + 18, 4), "7b22");
    // The client kept the domain cookie from the redirect answer and sends it by itself.
    EXPECT_EQ(client.fetch(address).body.find("nc_1_n1z"), std::string::npos)
        << "the clearance lets it through";
}

TEST_F(Faults, TheRateRuleHoldsUpARequestBeyondNWithinSUntilThatSlidersOwnClearance) {
    // More than three counted requests within one hour are held.
    server.setRate(3, std::chrono::hours(1));
    TestClient client;
    const std::string address = firstLook();
    const auto held = [&](const FetchOptions& options = {}) {
        return client.fetch(address, options).body.find("nc_1_n1z") != std::string::npos;
    };
    // Builds options whose Cookie header carries the given x5sec value.
    const auto carrying = [](const std::string& clearance) {
        return FetchOptions{.headers = {"Cookie: a=1; x5sec=" + clearance}};
    };
    EXPECT_EQ(server.latestSliderClearance(), "");
    EXPECT_EQ(client.fetch(server.url("www", "/")).status, 200) << "pages a person opens are not counted";
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(held()) << i;
    }
    // The fourth request within the hour is held.
    EXPECT_TRUE(held()) << "the fourth within the hour";
    const std::string first = server.latestSliderClearance();
    ASSERT_NE(first, "");
    EXPECT_TRUE(held()) << "held until cleared";
    // Unlike the challenge rule, this one accepts only the clearance issued for its own slider.
    EXPECT_TRUE(held(carrying("7b7d"))) << "another x5sec clears nothing";

    // The cleared request starts a new count: it and the next two pass, so the fourth after
    // clearing is held again.
    EXPECT_FALSE(held(carrying(first))) << "its own clears it";
    EXPECT_FALSE(held());
    EXPECT_FALSE(held()) << "the count started afresh";
    EXPECT_TRUE(held());
    const std::string second = server.latestSliderClearance();
    EXPECT_NE(second, first) << "each slider has its own";
    // Once a new slider has been issued, the first slider's clearance no longer clears anything.
    EXPECT_TRUE(held(carrying(first))) << "an earlier slider's x5sec clears only that one";

    // Dragged in a browser: the page posts its own x5secdata, and the cookie it sets is the one named.
    const Fetched page = client.fetch(address);
    const std::string key = "name=\"x5secdata\" value=\"";
    const std::size_t at = page.body.find(key);
    ASSERT_NE(at, std::string::npos);
    const std::string post =
        "x5secdata=" +
        page.body.substr(at + key.size(), page.body.find('"', at + key.size()) - at - key.size());
    const Fetched dragged = client.fetch(server.url("s", "/_____tmd_____/verify"), {.postBody = &post});
    // The cookie set by the drag carries exactly the clearance the server recorded for this
    // slider.
    EXPECT_NE(dragged.headers.find("Set-Cookie: x5sec=" + second + ";"), std::string::npos)
        << dragged.headers;
    TestClient withoutCookies;
    // A client with no cookies gets through, so the drag cleared the hold on the server, not just
    // in the cookie.
    EXPECT_EQ(withoutCookies.fetch(address).body.find("nc_1_n1z"), std::string::npos)
        << "the drag itself cleared it";

    server.setRate(0, std::chrono::hours(1));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(held()) << "switched off";
    }
}

TEST_F(Faults, TheRateRuleForgetsRequestsOlderThanItsWindow) {
    // With a limit of two in 800 ms: two pass; after sleeping the full window those two are
    // forgotten, so two more pass and the third is held.
    constexpr auto window = std::chrono::milliseconds(800);
    server.setRate(2, window);
    TestClient client;
    const std::string address = firstLook();
    const auto held = [&] { return client.fetch(address).body.find("nc_1_n1z") != std::string::npos; };
    EXPECT_FALSE(held());
    EXPECT_FALSE(held());
    std::this_thread::sleep_for(window);
    EXPECT_FALSE(held());
    EXPECT_FALSE(held());
    EXPECT_TRUE(held()) << "a third within the window";
}

} // namespace
} // namespace velmora::market::test
