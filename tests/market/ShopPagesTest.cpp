/*
 * Tests the fake marketplace's shop side. Shop address pages name the shop and seller. The shop
 * search page holds an async search address only for a request with a valid sign-in cookie. The
 * login form and post set that cookie for the whole domain. The JSONP item pages sit behind the
 * async address. Shop pages must decode as strict GBK, while the login form is UTF-8. Item pages
 * are parsed with regexes after their backslashes are removed and compared item by item with
 * shopItems for the same page.
 */
#include "MarketFixture.h"
#include "TestText.h"

namespace velmora::market::test {
namespace {

const char* const shopIdPattern = R"re(shopId=(\d+))re";
const char* const nickPattern = R"re(data-nick="(.*?)")re";
// The value is captured still HTML-escaped, with &amp; between parameters.
const char* const asyncPattern = R"re(<input id="J_ShopAsynSearchURL" type="hidden" value="(.*?)")re";
// The plain pattern needs two spaces after the link. The Tmall pattern needs whitespace and then
// the attribute div, so each layout matches only its own pattern.
const char* const plainItemPattern = R"re(class="item-name" href="(.*?)" target="_blank">(.*?)</a>  )re";
const char* const tmallItemPattern =
    R"re(class="item-name".*?href="(.*?)" target="_blank">(.*?)</a>\s+<div class="attribute">)re";
// The figure up to the end of its element: digits, or a number of 万 ("1.2万").
const char* const salePattern = R"re(sale-num\D+(\d[^<]*)<)re";
// The price runs up to the next tag, so it includes a trailing space.
const char* const pricePattern = R"re(class="c-price">([^<]*)<)re";

// Replaces every occurrence. The search resumes after the inserted text, so text brought in by to
// is never replaced again. For example, "a&amp;b&amp;c" with "amp;" and "" gives "a&b&c".
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class ShopPages : public MarketFixture {
protected:
    // Builds a request header from the server's standing sign-in cookie.
    std::string cookieHeader() const {
        const Cookie cookie = server.signInCookie();
        return "Cookie: " + cookie.name + "=" + cookie.value;
    }
    // Turns the async address's &amp; into &, then asks for item page n with tsearch=y.
    std::string itemPageUrl(const std::string& shopId, int page) const {
        return server.url("shop" + shopId, replaced(server.shopAsyncSearchValue(shopId), "amp;", "") +
                                               "&tsearch=y&pageNo=" + std::to_string(page));
    }
};

struct NickCase {
    const char* shopId;
    const char* nick;
    // Whether the data-nick attribute shows the nick percent-encoded rather than as typed.
    bool percentEncoded;
};

TEST_F(ShopPages, AddressPagesNameTheShopAndItsSeller) {
    const NickCase cases[] = {
        {"123457", "小鱼的小店", true},
        {"5501234", "lucky_shop12", false},
        {"880000", "森屿旗舰店", true},
    };
    for (const NickCase& c : cases) {
        SCOPED_TRACE(c.shopId);
        // Read, change, write back: only the nick differs from the shop's settings.
        ShopSettings shop = server.shopSettings(c.shopId);
        shop.nick = c.nick;
        server.setShop(c.shopId, shop);
        const std::string addresses[] = {
            server.url("shop" + std::string(c.shopId), "/"),
            server.url("item", "/item.htm?id=" + server.shopItems(c.shopId, 1).front().id),
        };
        for (const std::string& address : addresses) {
            SCOPED_TRACE(address);
            const Fetched page = client.fetch(address);
            ASSERT_EQ(page.status, 200);
            EXPECT_EQ(lastRequest().kind, RequestKind::ShopAddressPage);
            EXPECT_TRUE(strictGbkToUtf8(page.body).has_value());
            const auto shopIds = matchAll(shopIdPattern, page.body);
            ASSERT_FALSE(shopIds.empty());
            EXPECT_EQ(shopIds[0][0], c.shopId);
            const auto nicks = matchAll(nickPattern, page.body);
            ASSERT_FALSE(nicks.empty());
            // The Chinese nicks appear percent-encoded and the ASCII one as is. Either way,
            // decoding gives the nick back.
            EXPECT_EQ(nicks[0][0].find('%') != std::string::npos, c.percentEncoded);
            EXPECT_EQ(percentDecoded(nicks[0][0]), c.nick);
        }
    }
}

TEST_F(ShopPages, SearchPageHandsOutTheAsyncAddressOnlyWithTheSignInCookie) {
    const std::string address = server.url("shop123457", "/search.htm?");
    // The cookies tried are none, a wrong value, the right one, and the right one after another
    // cookie. substr(8) drops the eight characters of "Cookie: ".
    const std::string cookies[] = {"", "Cookie: cookie2=wrong", cookieHeader(),
                                   "Cookie: a=1; " + cookieHeader().substr(8)};
    const bool signedIn[] = {false, false, true, true};
    for (std::size_t i = 0; i < std::size(cookies); ++i) {
        SCOPED_TRACE(cookies[i]);
        FetchOptions options;
        if (!cookies[i].empty())
            options.headers.push_back(cookies[i]);
        const Fetched page = client.fetch(address, options);
        EXPECT_EQ(lastRequest().kind, RequestKind::ShopSearchPage);
        EXPECT_TRUE(strictGbkToUtf8(page.body).has_value());
        const auto matches = matchAll(asyncPattern, page.body);
        ASSERT_EQ(matches.size(), signedIn[i] ? 1u : 0u);
        if (signedIn[i]) {
            EXPECT_EQ(matches[0][0], server.shopAsyncSearchValue("123457"));
            EXPECT_EQ(matches[0][0].rfind("/i/asynSearch.htm?_ksTS=", 0), 0u);
            EXPECT_NE(matches[0][0].find("&amp;callback=jsonp"), std::string::npos);
        }
    }
}

TEST_F(ShopPages, SigningInSetsTheCookieForTheWholeDomain) {
    const std::string back = server.url("shop123457", "/search.htm?");
    const Fetched form = client.fetch(
        server.url("login", "/member/login.jhtml?spm=a21bo&f=top&redirectURL=") + encodeKeyword(back));
    ASSERT_EQ(form.status, 200);
    EXPECT_TRUE(isValidUtf8(form.body));
    EXPECT_NE(form.body.find("name=\"TPL_username\""), std::string::npos);
    // The login form echoes the return address into a field value.
    EXPECT_NE(form.body.find("value=\"" + back + "\""), std::string::npos);

    const std::string post = "TPL_username=tester&TPL_password=secret&redirectURL=" + encodeKeyword(back);
    // One redirect leads back to the search page. The new cookie sent with it makes that page
    // include the async address.
    const Fetched signedIn = client.fetch(server.url("login", "/member/login.jhtml"),
                                          {.followRedirects = true, .postBody = &post});
    EXPECT_EQ(signedIn.redirects, 1);
    EXPECT_NE(signedIn.headers.find("Set-Cookie: cookie2=" + server.latestSignInCookie().value +
                                    "; Domain=market.localhost; Path=/"),
              std::string::npos);
    // Signing in makes a fresh cookie that differs from the standing one.
    EXPECT_NE(server.latestSignInCookie().value, server.signInCookie().value);
    EXPECT_EQ(matchAll(asyncPattern, signedIn.body).size(), 1u);
    // The cookie reaches every shop host under the domain.
    EXPECT_EQ(matchAll(asyncPattern, client.fetch(server.url("shop98765", "/search.htm?")).body).size(), 1u);
}

TEST_F(ShopPages, EachSignInOpensASessionOfItsOwnAndEveryOneStaysOpen) {
    const std::string post = "TPL_username=tester";
    // sessions[0] is the standing cookie; each post then adds a new one.
    std::vector<std::string> sessions = {server.signInCookie().value};
    for (int signIn = 0; signIn < 2; ++signIn) {
        client.fetch(server.url("login", "/member/login.jhtml"), {.postBody = &post});
        sessions.push_back(server.latestSignInCookie().value);
    }
    EXPECT_NE(sessions[1], sessions[0]);
    EXPECT_NE(sessions[2], sessions[1]);
    for (const std::string& session : sessions) {
        SCOPED_TRACE(session);
        // A client of its own: the fixture's keeps the cookies of the sign-ins above.
        TestClient reader;
        const Fetched page = reader.fetch(server.url("shop123457", "/search.htm?"),
                                          {.headers = {"Cookie: cookie2=" + session}});
        EXPECT_EQ(matchAll(asyncPattern, page.body).size(), 1u);
    }
}

TEST_F(ShopPages, ShopAndItemPagesCarryTheSignInBarReturningToThemselves) {
    const std::string addresses[] = {
        server.url("shop123457", "/"),
        server.url("shop123457", "/search.htm?"),
        server.url("item", "/item.htm?id=" + server.shopItems("123457", 1).front().id),
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        // value_or("") makes a page that is not strict GBK fail the find instead of stopping the
        // test.
        const std::string page = strictGbkToUtf8(client.fetch(address).body).value_or("");
        EXPECT_NE(
            page.find("/member/login.jhtml?redirectURL=" + encodeKeyword(address) + "\">亲，请登录</a>"),
            std::string::npos);
        const Fetched signedIn = client.fetch(address, {.headers = {cookieHeader()}});
        // With the cookie sent, the sign-in prompt is gone.
        EXPECT_EQ(strictGbkToUtf8(signedIn.body).value_or("").find("亲，请登录"), std::string::npos);
    }
}

TEST_F(ShopPages, ASessionOfSomeMinutesLapsesWithItsCookie) {
    server.setSessionMinutes(30);
    const std::string post = "TPL_username=tester";
    const Fetched signedIn = client.fetch(server.url("login", "/member/login.jhtml"), {.postBody = &post});
    // 30 minutes give Max-Age = 30 × 60 = 1800, plus HttpOnly.
    EXPECT_NE(signedIn.headers.find("Set-Cookie: cookie2=" + server.latestSignInCookie().value +
                                    "; Domain=market.localhost; Path=/; Max-Age=1800; HttpOnly"),
              std::string::npos)
        << signedIn.headers;
    // Set back to 0 before the test ends.
    server.setSessionMinutes(0);
}

TEST_F(ShopPages, SignInReturnsToHttpsAddressesUnderTheDomainOverHttp) {
    const std::string post =
        "TPL_username=tester&redirectURL=" + encodeKeyword("https://www." + server.domain() + "/");
    const Fetched answer = client.fetch(server.url("login", "/member/login.jhtml"), {.postBody = &post});
    // An https return address under the domain is answered with a 302 to the same address over
    // http.
    EXPECT_EQ(answer.status, 302);
    EXPECT_NE(answer.headers.find("Location: http://www." + server.domain() + "/\r\n"), std::string::npos);
}

struct LayoutCase {
    ShopLayout layout;
    int itemCount;
    // Zero means every item shows a sale figure; otherwise some items go without.
    int noSalesEvery;
};

TEST_F(ShopPages, ItemPagesMatchTheCollectorPatternsInPageOrder) {
    const LayoutCase cases[] = {
        {ShopLayout::Plain, 50, 0}, {ShopLayout::Tmall, 50, 0}, {ShopLayout::Alternating, 60, 0},
        {ShopLayout::Plain, 30, 4}, {ShopLayout::Tmall, 30, 5},
    };
    const std::string shopId = "4242";
    const std::string tmallMarker = "tmall." + server.domain() + "/search.htm";
    for (const LayoutCase& c : cases) {
        // Packs layout, item count and sales gap into one traced number.
        SCOPED_TRACE(static_cast<int>(c.layout) * 1000 + c.itemCount + c.noSalesEvery);
        ShopSettings shop = server.shopSettings(shopId);
        shop.layout = c.layout;
        shop.itemCount = c.itemCount;
        shop.noSalesEvery = c.noSalesEvery;
        server.setShop(shopId, shop);
        const int lastPage = server.shopPageCount(shopId);
        // 24 items a page, rounded up: 50 and 60 items give 3 pages, 30 give 2.
        ASSERT_EQ(lastPage, (c.itemCount + 23) / 24);
        std::string lastBody;
        for (int page = 1; page <= lastPage + 1; ++page) {
            SCOPED_TRACE(page);
            const Fetched answer = client.fetch(itemPageUrl(shopId, page));
            ASSERT_EQ(answer.status, 200);
            EXPECT_EQ(lastRequest().kind, RequestKind::ShopItemPage);
            EXPECT_TRUE(strictGbkToUtf8(answer.body).has_value());
            // The answer is a jsonp call with escaped quotes in its HTML. That is why the regexes
            // run on the text with backslashes removed.
            EXPECT_EQ(answer.body.rfind("jsonp", 0), 0u);
            EXPECT_NE(answer.body.find("<div class=\\\"J_TItems\\\">"), std::string::npos);
            if (page == lastPage + 1) {
                // A page past the last one repeats the last page exactly.
                EXPECT_EQ(answer.body, lastBody);
            }
            lastBody = answer.body;

            const std::string text = withoutBackslashes(answer.body);
            const bool tmall = text.find(tmallMarker) != std::string::npos;
            EXPECT_EQ(tmall, server.shopPageIsTmall(shopId, page));
            EXPECT_EQ(tmall, c.layout == ShopLayout::Tmall ||
                                 (c.layout == ShopLayout::Alternating && std::min(page, lastPage) % 2 == 1));
            const auto items = matchAll(tmall ? tmallItemPattern : plainItemPattern, text);
            EXPECT_TRUE(matchAll(tmall ? plainItemPattern : tmallItemPattern, text).empty());
            const std::vector<ShopItem> expected = server.shopItems(shopId, page);
            ASSERT_EQ(items.size(), expected.size());
            std::vector<std::string> expectedSales;
            for (std::size_t i = 0; i < items.size(); ++i) {
                EXPECT_EQ(items[i][0], expected[i].link);
                // Titles are GBK bytes and are converted before the comparison.
                EXPECT_EQ(strictGbkToUtf8(items[i][1]).value_or("?"), expected[i].title);
                // Only items that show a sale figure are expected to match salePattern, in the
                // same order.
                if (!expected[i].saleNum.empty())
                    expectedSales.push_back(expected[i].saleNum);
            }
            // Every item's block shows its price, after its name and before the next item's name.
            const auto prices = matchAll(pricePattern, text);
            ASSERT_EQ(prices.size(), items.size());
            for (std::size_t i = 0; i < prices.size(); ++i) {
                EXPECT_EQ(prices[i][0], expected[i].price + " ");
                // Finds the item's name after its id. Its price must come after that name.
                const std::size_t name = text.find("item-name", text.find("id=" + expected[i].id));
                EXPECT_LT(name, text.find(prices[i][0], name));
            }
            const auto sales = matchAll(salePattern, text);
            ASSERT_EQ(sales.size(), expectedSales.size());
            for (std::size_t i = 0; i < sales.size(); ++i)
                EXPECT_EQ(strictGbkToUtf8(sales[i][0]).value_or("?"), expectedSales[i]);
            if (c.noSalesEvery > 0) {
                // With a gap set, each page shows fewer sale figures than items.
                EXPECT_LT(sales.size(), items.size());
            }
        }
    }
}

} // namespace
} // namespace velmora::market::test
