/*
 * Tests the collector's small parts, each against a table of inputs: pulling item ids out of
 * links, turning links as a page writes them into item addresses, cutting one listing object out
 * of a page, and reading listing fields and sales figures. It also covers the set of seen ids, the
 * pause that ends when the run is cancelled, and the addresses `Endpoints` gives for the live
 * marketplace and for a local simulator. SCOPED_TRACE or streamed text names the failing row.
 */
#include "RecordingSink.h"
#include "collectors/Endpoints.h"
#include "collectors/SeenItemSet.h"
#include "collectors/extractItemId.h"
#include "collectors/itemAddress.h"
#include "collectors/listingFields.h"
#include "collectors/pauseWithEvents.h"
#include "collectors/salesFigure.h"
#include "http/CancelToken.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {
namespace {

// The key is found as text and not as a whole query name, so `shopId=77` yields 77; digits are
// kept as written, leading zeros included, and a key followed by no digit gives an empty id.
TEST(ExtractItemId, takesTheDigitsAfterTheFirstIdKeyInAnyCase) {
    const struct {
        const char* link;
        const char* id;
    } cases[] = {
        {"//item.taobao.com/item.htm?id=612345678901&ns=1", "612345678901"},
        {"//detail.tmall.com/item.htm?spm=a&ID=42&rn=x", "42"},
        {"//shop.example/x?shopId=77&id=5", "77"},
        {"//item.taobao.com/item.htm?id=0012", "0012"},
        {"//item.taobao.com/item.htm?id=abc", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extractItemId(c.link), c.id) << c.link;
    }
}

TEST(ItemAddress, readsTheStringEscapesKeepsPercentEscapesAndAddsASchemeOnlyWhereNoneIs) {
    const struct {
        const char* rule;
        std::string link; ///< as the page writes it
        std::string cell;
    } cases[] = {
        {"an address without a scheme", R"(//item.x/item.htm?id\u003d61\u0026ns\u003d1)",
         "http://item.x/item.htm?id=61&ns=1"},
        {"a paid listing's click address",
         R"(https://click.simba.x/cc_im?p\u003d%CA%D6%BB%FA\u0026s\u003d2141964519\u0026e\u003dhs%2FkJ%2BuN%3D%3D)",
         "https://click.simba.x/cc_im?p=%CA%D6%BB%FA&s=2141964519&e=hs%2FkJ%2BuN%3D%3D"},
        {"the scheme in any letter case", "HTTP://item.x/a", "HTTP://item.x/a"},
        {"a secure scheme with escaped slashes", R"(https:\/\/item.x\/a)", "https://item.x/a"},
        {"percent escapes of an address without a scheme", "//item.x/s?name=%E6%89%8B%20x",
         "http://item.x/s?name=%E6%89%8B%20x"},
        {"a scheme only in the query", "//item.x/r?to=https://y", "http://item.x/r?to=https://y"},
        {"another scheme", "ftp://item.x/a", "http:ftp://item.x/a"},
        {"nothing", "", "http:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(itemAddress(c.link), c.cell);
    }
}

// `listingObject(page, 1)` starts just past the opening brace and returns the text up to the brace
// that closes it, tracking nesting and skipping braces and escaped quotes inside strings. A
// two-byte or four-byte character of code page 936 is stepped over whole, so its second byte is
// never taken for markup.
TEST(ListingObject, endsAtTheBraceThatClosesTheListingWhateverItsTextsHold) {
    // "\x81\x7d", "\x81\x5c" and "\x81\x5d" are characters whose second byte is a brace, a
    // backslash and a bracket.
    const struct {
        const char* why;
        std::string page;
        std::string object;
    } cases[] = {
        {"nested objects and lists",
         R"({"nid":"1","shopcard":{"isTmall":true,"x":[1,{}]},"shopLink":"a"},{"nid":"2"})",
         R"("nid":"1","shopcard":{"isTmall":true,"x":[1,{}]},"shopLink":"a")"},
        {"braces and escaped quotes inside strings", R"({"nid":"1","t":"a}\"]{","u":"\\"},{"nid":"2"})",
         R"("nid":"1","t":"a}\"]{","u":"\\")"},
        {"second bytes that look like a brace, a backslash or a bracket",
         "{\"nid\":\"1\",\"t\":\"\x81\x7d\x81\x5c\",\"u\":\x81\x5d\"x\"},{\"nid\":\"2\"}",
         "\"nid\":\"1\",\"t\":\"\x81\x7d\x81\x5c\",\"u\":\x81\x5d\"x\""},
        {"a four-byte form", "{\"nid\":\"1\",\"t\":\"\x81\x30\x81\x30\"}]",
         "\"nid\":\"1\",\"t\":\"\x81\x30\x81\x30\""},
        {"the page ends first", R"({"nid":"1","t":"x)", R"("nid":"1","t":"x)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(listingObject(c.page, 1), c.object);
    }
    // A start past the end of the page gives an empty text.
    EXPECT_EQ(listingObject("{}", 5), "");
}

// `listingField` takes and returns code-page-936 text, so the test converts each way. Escapes are
// decoded, the picture link gains a scheme, and the shop type is one of two fixed words chosen by
// `shopcard.isTmall`.
TEST(ListingField, readsEachFieldAsTheListingGivesItAndNothingWhereItDoesNot) {
    const std::string listing =
        R"("nid":"6","raw_title":"t","pic_url":"\/\/img.x\/a.jpg","detail_url":"//item.x/item.htm?id\u003d6",)"
        R"("view_price":"39.90","item_loc":"\u6d59\u6c5f \u676d\u5dde","view_sales":"2.0万+人付款",)"
        R"("nick":"n","shopcard":{"levelClasses":[],"isTmall":false},"shopLink":"https://shop6.x?a\u003d1")";
    const struct {
        Field field;
        std::string value;
    } cases[] = {
        {Field::Price, "39.90"},
        {Field::Paid, "2.0万+人付款"},
        {Field::Location, "浙江 杭州"},
        {Field::ShopType, "淘宝"},
        {Field::Picture, "http://img.x/a.jpg"},
        {Field::ShopLink, "https://shop6.x?a=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fieldName(c.field)));
        EXPECT_EQ(utf8(listingField(gbk(listing), c.field)), c.value);
        // Look-alike keys such as `view_price_old`, or an `isTmall` outside `shopcard`, must not
        // be read as the field.
        EXPECT_EQ(listingField(R"("nid":"6","raw_title":"t","view_price_old":"1","isTmall":"x")", c.field),
                  "")
            << "not given";
    }
    // A space after the colon still counts as a true `isTmall`.
    EXPECT_EQ(utf8(listingField(R"("shopcard":{"isTmall": true})", Field::ShopType)), "天猫");
    EXPECT_EQ(listingField(R"("item_loc":"")", Field::Location), "");
}

// `wholeFigure` keeps plain digits as written and scales a number before 万 or 亿 before dropping
// the fraction: 3.85万 is 3.85 × 10000 = 38500, and 0.05万 is 500. A plus sign is ignored, a bare
// fraction is cut (4.5 gives 4), and a unit after a space is not applied.
TEST(WholeFigure, readsUnitsDecimalsAndPlusAsTheWholeNumber) {
    const struct {
        const char* written; ///< UTF-8, read in code page 936 as shop pages send it
        const char* figure;
    } cases[] = {
        {"57", "57"},     {"0042", "0042"},       {"1.2万", "12000"}, {"3.85万+", "38500"},
        {"9万", "90000"}, {"1.1亿", "110000000"}, {"0.05万", "500"},  {"12+", "12"},
        {"4.5", "4"},     {"7.万", "7"},          {"万", ""},         {"", ""},
        {"12 万", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(wholeFigure(gbk(c.written)), c.figure);
    }
}

// `add` is true only the first time an exact text is added, and `keys` lists them in the order
// they were first added.
TEST(SeenItemSet, acceptsEachExactKeyOnce) {
    SeenItemSet seen;
    EXPECT_TRUE(seen.add("123"));
    EXPECT_FALSE(seen.add("123"));
    EXPECT_TRUE(seen.add("0123")) << "a leading zero makes another key";
    EXPECT_TRUE(seen.add(""));
    EXPECT_FALSE(seen.add("")) << "the empty id is a key like any other";
    EXPECT_EQ(seen.keys(), (std::vector<Text>{"123", "0123", ""}));
}

// The token is cancelled before the hour-long pause, so `pauseWithEvents` has to return true at
// once for this test to finish.
TEST(PauseWithEvents, endsWhenTheRunIsStopped) {
    auto token = std::make_shared<CancelToken>();
    CancelScope scope(token);
    token->cancel();
    EXPECT_TRUE(pauseWithEvents(3'600'000));
}

TEST(Endpoints, theMarketplaceSignInAddressReturnsToTheHomePage) {
    EXPECT_EQ(Endpoints::marketplace().signInAddress(),
              "https://login.taobao.com/member/login.jhtml?spm=a21bo.7724922.1997563269.1.f2etGY&f=top"
              "&redirectURL=https%3A%2F%2Fwww.taobao.com%2F");
}

// The simulator puts the same host prefixes in front of the given domain and port, over plain
// http; an empty shop id gives a bare `shop.` host.
TEST(Endpoints, aSimulatorDomainReplacesEveryHost) {
    const auto endpoints = Endpoints::simulator("market.localhost:8123");
    EXPECT_EQ(endpoints.searchBase(), "http://s.market.localhost:8123/search?q=");
    EXPECT_EQ(
        endpoints.itemDetailAddress("7"),
        "http://hws.m.market.localhost:8123/cache/wdetail/5.0/?id=7&ttid=2013@taobao_h5_1.0.0&exParams={}");
    EXPECT_EQ(endpoints.shopSearchAddress("9"), "http://shop9.market.localhost:8123/search.htm?");
    EXPECT_EQ(endpoints.shopBaseAddress(""), "http://shop.market.localhost:8123");
    EXPECT_EQ(endpoints.tmallStorefrontMarker(), "tmall.market.localhost:8123/search.htm");
    EXPECT_EQ(
        endpoints.signInAddress(),
        "http://login.market.localhost:8123/member/login.jhtml?spm=a21bo.7724922.1997563269.1.f2etGY&f=top"
        "&redirectURL=http%3A%2F%2Fwww.market.localhost%3A8123%2F");
}

// `ownAddress` moves a marketplace shop address onto the simulator: the host is lowercased, the
// scheme becomes http, and the subdomain, path, query and fragment are kept. Addresses already on
// the simulator, other hosts, hosts that only contain the marketplace name, and text without a
// scheme are returned unchanged.
TEST(Endpoints, aSimulatorTakesTheMarketplacesOwnShopAddresses) {
    const auto simulator = Endpoints::simulator("market.localhost:8123");
    const auto marketplace = Endpoints::marketplace();
    const struct {
        const char* typed;
        const char* onSimulator;
    } cases[] = {
        {"https://shop123456.taobao.com/", "http://shop123456.market.localhost:8123/"},
        {"http://shop123456.taobao.com", "http://shop123456.market.localhost:8123"},
        {"https://SHOP1.Taobao.COM/search.htm?x=1#top",
         "http://shop1.market.localhost:8123/search.htm?x=1#top"},
        {"https://shop7.tmall.com/", "http://shop7.tmall.market.localhost:8123/"},
        {"https://taobao.com/", "http://market.localhost:8123/"},
        {"http://shop9.market.localhost:8123/", "http://shop9.market.localhost:8123/"},
        {"https://shop1.nottaobao.com/", "https://shop1.nottaobao.com/"},
        {"https://taobao.com.evil.example/", "https://taobao.com.evil.example/"},
        {"shop1.taobao.com", "shop1.taobao.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(simulator.ownAddress(c.typed), c.onSimulator);
        EXPECT_EQ(marketplace.ownAddress(c.typed), c.typed) << "the marketplace takes every address as typed";
    }
}

} // namespace
} // namespace velmora::test
