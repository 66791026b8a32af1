/*
 * Tests a fake marketplace search server through the fixture's client. A first search request
 * returns page data with the page count in one of several pager forms. Result pages, addressed by
 * an offset, list the keyword's catalogue 44 listings at a time. Each test fetches a page, checks
 * the request kind the server recorded, and compares fields taken out with a regex or between
 * against what the server's own catalogue accessors report. The SearchCatalogue tests call those
 * accessors directly, without a fetch.
 */
#include "MarketFixture.h"
#include "TestText.h"

#include <algorithm>
#include <cstdlib>

namespace velmora::market::test {
namespace {

// Captures five groups per listing, in order: nid, raw_title, detail_url, user_id and nick. The
// lazy gaps keep one match inside one listing only while the fields keep this order. The captures
// are the page's escaped JSON text, so tests compare them with the Field members, not the decoded
// ones.
const char* const listingPattern =
    R"re("nid":"(\d+)".*?raw_title":"(.*?)".*?,"detail_url":"(.*?)".*?user_id":"(.*?)","nick":"(.*?)")re";

// The text after the first occurrence of left (letter case ignored) up to the next right; "" when absent.
std::string between(const std::string& text, const std::string& left, const std::string& right) {
    // Both strings are lowered byte by byte, which keeps their lengths. The offset found in the
    // lowered copy is therefore valid in the original text.
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    // Only left is matched without regard to case; right is searched as given. Example:
    // between("{\"TotalPage\":7,", "\"totalpage\":", ",") gives "7".
    const std::size_t at = lower(text).find(lower(left));
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + left.size();
    const std::size_t end = text.find(right, start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

class SearchAnswer : public MarketFixture {
protected:
    // Sends /search?q=<encoded keyword><suffix> to the "s" host.
    Fetched search(const std::string& keyword, const std::string& suffix) {
        return client.fetch(server.url("s", "/search?q=" + encodeKeyword(keyword) + suffix));
    }
    // Page n asks for offset (n - 1) * 44, so page 3 sends s=88. promote=0 and bcoffset=-4 go
    // unchanged with every result-page request.
    Fetched resultPage(const std::string& keyword, const std::string& suffix, int page) {
        return search(keyword, suffix + "&promote=0&bcoffset=-4&s=" + std::to_string((page - 1) * 44));
    }
};

// An empty expected value means the member must be absent, since between returns "" when it finds
// nothing.
struct PagerCase {
    const char* keyword;
    const char* totalPage; // the text after "totalPage": up to the comma
    const char* max;       // the text after ,max: up to the comma
};

TEST_F(SearchAnswer, FirstLookStatesThePageCountInTheKeywordsForm) {
    // Words in the keyword pick the pager form. pagesN gives totalPage N, oldpager gives only max,
    // nopager gives neither, and nohits gives totalPage 0.
    const PagerCase cases[] = {
        {"pages7 连衣裙", "7", ""},
        {"oldpager pages12 连衣裙", "", "12"},
        {"nopager 连衣裙", "", ""},
        {"nohits 连衣裙", "0", ""},
    };
    for (const PagerCase& c : cases) {
        SCOPED_TRACE(c.keyword);
        const Fetched page = search(c.keyword, "&tab=all");
        ASSERT_EQ(page.code, CURLE_OK);
        EXPECT_TRUE(isValidUtf8(page.body));
        EXPECT_EQ(between(page.body, "\"totalPage\":", ","), c.totalPage);
        EXPECT_EQ(between(page.body, ",max:", ","), c.max);
        // Every pager form, even with no hits, still carries the page-config object.
        EXPECT_NE(page.body.find("g_page_config = {"), std::string::npos);
        EXPECT_EQ(lastRequest().kind, RequestKind::KeywordFirstLook);
    }
}

TEST_F(SearchAnswer, TotalPageFollowsTheCatalogueSize) {
    const std::string keyword = "连衣裙 女";
    const int count = server.listingCount(keyword);
    // Ceiling of count / 44, capped at 100. For example, 45 listings give (45 + 43) / 44 = 2, and
    // 4500 give 103, which the cap turns into 100.
    EXPECT_EQ(server.pageCount(keyword), std::min((count + 43) / 44, 100));
    EXPECT_EQ(between(search(keyword, "").body, "\"totalPage\":", ","),
              std::to_string(server.pageCount(keyword)));
}

TEST_F(SearchAnswer, ResultPagesListTheCatalogueInOrder) {
    const std::string keyword = "连衣裙 女+";
    // An empty pagerForm keeps the form the keyword itself would choose; only the size is set.
    server.setKeyword(keyword, {.listingCount = 100, .pagerForm = {}});
    const std::vector<Listing> expected = server.listings(keyword);
    ASSERT_EQ(expected.size(), 100u);
    // 100 listings at 44 a page give 44, 44 and 12. Page 4, at offset 132, lists none.
    const std::size_t pageSizes[] = {44, 44, 12, 0};
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        const Fetched answer = resultPage(keyword, "&tab=all", page);
        ASSERT_EQ(answer.code, CURLE_OK);
        EXPECT_TRUE(isValidUtf8(answer.body));
        EXPECT_EQ(lastRequest().kind, RequestKind::ResultPage);
        EXPECT_EQ(between(answer.body, "\"currentPage\":", ","), std::to_string(page));
        const auto matches = matchAll(listingPattern, answer.body);
        ASSERT_EQ(matches.size(), pageSizes[page - 1]);
        for (std::size_t i = 0; i < matches.size(); ++i) {
            // The catalogue index (page - 1) * 44 + i ties each match to its place in catalogue
            // order.
            const Listing& listing = expected[(page - 1) * 44 + i];
            EXPECT_EQ(matches[i][0], listing.nid);
            EXPECT_EQ(matches[i][1], listing.rawTitleField);
            EXPECT_EQ(matches[i][2], listing.detailUrlField);
            EXPECT_EQ(matches[i][3], listing.userId);
            EXPECT_EQ(matches[i][4], listing.nick);
        }
    }
}

TEST_F(SearchAnswer, EachListingCarriesItsPricePayersLocationShopAndPicture) {
    const std::string keyword = "pages1 字段";
    const std::vector<Listing> expected = server.listings(keyword);
    const std::string page = resultPage(keyword, "", 1).body;
    int withoutPayers = 0;
    int withoutPicture = 0;
    for (std::size_t at = 0; at < expected.size(); ++at) {
        const Listing& listing = expected[at];
        SCOPED_TRACE(listing.nid);
        // The listing's own part of the page data: from its nid up to the next listing's.
        const std::size_t start = page.find("\"nid\":\"" + listing.nid + "\"");
        ASSERT_NE(start, std::string::npos);
        // For the last listing, the next find gives npos. substr then clamps, and the slice runs
        // to the end of the page.
        const std::string own = page.substr(start, page.find("\"nid\":", start + 1) - start);
        // The value is read up to the next comma, so string values keep their quotes. A missing
        // key reads as "".
        const auto member = [&own](const std::string& key) { return between(own, "\"" + key + "\":", ","); };
        EXPECT_EQ(member("view_price"), "\"" + listing.viewPrice + "\"");
        EXPECT_EQ(member("item_loc"), "\"" + listing.location + "\"");
        EXPECT_EQ(member("view_sales"), listing.viewSales.empty() ? "" : "\"" + listing.viewSales + "\"");
        EXPECT_EQ(member("pic_url"), listing.picUrl.empty() ? "" : "\"" + listing.picUrl + "\"");
        EXPECT_EQ(member("isTmall"), listing.tmall ? "true" : "false");
        // The shop link is bounded by the following risk key, not by a comma.
        EXPECT_EQ(between(own, "\"shopLink\":", ",\"risk\""), "\"" + listing.shopLink + "\"");
        EXPECT_EQ(listing.shopLink, "//shop" + listing.shopId + "." + server.domain());
        if (!listing.picUrl.empty()) {
            EXPECT_EQ(listing.picUrl.rfind("//img." + server.domain() + "/bao/uploaded/", 0), 0u);
        }
        // The bools add as 0 or 1.
        withoutPayers += listing.viewSales.empty();
        withoutPicture += listing.picUrl.empty() && listing.location.empty();
    }
    EXPECT_EQ(withoutPayers, 1) << "place 37 shows no payers";
    EXPECT_EQ(withoutPicture, 1) << "place 13 has no picture and no location";
}

TEST_F(SearchAnswer, ListingAddressesAreEscapedAsTheMarketplaceWritesThem) {
    int paid = 0;
    const std::vector<Listing> listings = server.listings("pages2 保温杯");
    for (const Listing& listing : listings) {
        SCOPED_TRACE(listing.nid);
        // Tmall listings live on the detail.tmall host; all others are on item.
        const std::string host = listing.tmall ? "//detail.tmall." : "//item.";
        EXPECT_EQ(listing.itemUrl.rfind(host + server.domain() + "/item.htm?id=" + listing.nid + "&ns=1&", 0),
                  0u);
        EXPECT_NE(listing.rawTitle.find("保温杯"), std::string::npos);
        if (listing.detailUrl == listing.itemUrl) {
            EXPECT_EQ(listing.detailUrlField.rfind(host + server.domain() + "/item.htm?id\\u003d" +
                                                       listing.nid +
                                                       "\\u0026ns\\u003d1\\u0026abbucket\\u003d",
                                                   0),
                      0u);
            continue;
        }
        // A paid listing links through the click address: the keyword in code page 936 and a token,
        // percent-encoded, then JSON-escaped.
        ++paid;
        EXPECT_EQ(
            listing.detailUrlField.rfind("https://click.simba." + server.domain() +
                                             "/cc_im?p\\u003dpages2%20%B1%A3%CE%C2%B1%AD\\u0026s\\u003d",
                                         0),
            0u);
        EXPECT_NE(listing.detailUrlField.find("\\u0026k\\u003d633\\u0026e\\u003d"), std::string::npos);
        // The decoded address has no backslash left, so the escapes have been undone. It ends in a
        // percent-encoded "==".
        EXPECT_TRUE(listing.detailUrl.ends_with("%3D%3D"));
        EXPECT_EQ(listing.detailUrl.find('\\'), std::string::npos);
    }
    EXPECT_EQ(paid, 4) << "two on each page";
    // Titles at fixed places in the catalogue carry Hangul and an emoji, plus set words the test
    // searches for.
    EXPECT_NE(listings[7].rawTitle.find("한정판 🔥"), std::string::npos);
    EXPECT_NE(listings[19].rawTitle.find("punish"), std::string::npos);
    EXPECT_NE(listings[31].rawTitle.find("访问被拒绝"), std::string::npos);
}

// Pairs a URL suffix with the SearchOptions the server should apply to the same keyword.
struct OptionsCase {
    const char* suffix;
    SearchOptions options;
};

TEST_F(SearchAnswer, SearchParametersShapeTheResultList) {
    const std::string keyword = "pages20 保温杯";
    // The price filter is reserve_price[min,max] percent-encoded: %5B, %2C and %5D. A missing
    // bound is left empty between the brackets.
    const OptionsCase cases[] = {
        {"&sort=sale-desc&tab=all", {.bySales = true}},
        {"&filter=reserve_price%5B10%2C50%5D&tab=all", {.minPrice = 10, .maxPrice = 50}},
        {"&filter=reserve_price%5B%2C100%5D&tab=all", {.maxPrice = 100}},
        {"&filter=reserve_price%5B200%2C%5D&tab=all", {.minPrice = 200}},
        {"&tab=mall", {.tmallOnly = true}},
        {"&sort=sale-desc&filter=reserve_price%5B20%2C300%5D&tab=mall",
         {.bySales = true, .minPrice = 20, .maxPrice = 300, .tmallOnly = true}},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.suffix);
        const std::vector<Listing> expected = server.listings(keyword, c.options);
        ASSERT_FALSE(expected.empty());
        // 880 is pages20's 20 pages of 44. Any price or Tmall filter must drop some listings.
        if (c.options.minPrice || c.options.maxPrice || c.options.tmallOnly) {
            EXPECT_LT(expected.size(), 880u);
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const double price = std::strtod(expected[i].viewPrice.c_str(), nullptr);
            // Unset bounds fall back to 0 and 1e9, so they never reject a listing.
            EXPECT_GE(price, c.options.minPrice.value_or(0));
            EXPECT_LE(price, c.options.maxPrice.value_or(1e9));
            EXPECT_TRUE(expected[i].tmall || !c.options.tmallOnly);
            if (c.options.bySales && i > 0) {
                EXPECT_GE(expected[i - 1].sales, expected[i].sales);
            }
        }
        const Fetched first = search(keyword, c.suffix);
        EXPECT_EQ(between(first.body, "\"totalPage\":", ","),
                  std::to_string(server.pageCount(keyword, c.options)));
        const auto matches = matchAll(listingPattern, resultPage(keyword, c.suffix, 2).body);
        // Page 2 holds up to 44 listings from index 44 on. With 60 filtered listings it holds 16;
        // with 30 it holds none.
        ASSERT_EQ(matches.size(), std::min<std::size_t>(44, expected.size() > 44 ? expected.size() - 44 : 0));
        for (std::size_t i = 0; i < matches.size(); ++i)
            EXPECT_EQ(matches[i][0], expected[44 + i].nid);
    }
}

TEST(SearchCatalogue, DependsOnlyOnTheKeyword) {
    // Two separate servers must build the same catalogue for the same keyword. A longer keyword
    // must start a different one.
    const MarketServer one, two;
    const auto first = one.listings("pages3 台灯");
    const auto again = two.listings("pages3 台灯");
    const auto other = two.listings("pages3 台灯罩");
    // pages3 gives 3 × 44 = 132 listings.
    ASSERT_EQ(first.size(), 132u);
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].nid, again[i].nid);
        EXPECT_EQ(first[i].rawTitle, again[i].rawTitle);
        EXPECT_EQ(first[i].nick, again[i].nick);
    }
    EXPECT_NE(first.front().nid, other.front().nid);
}

TEST(SearchCatalogue, KeywordSettingsOverrideSizeAndPagerForm) {
    MarketServer server;
    // 45 listings give (45 + 43) / 44 = 2 pages. Other keywords still take their settings from
    // their own words: oldpager gives MaxOnly, and nohits gives 0 listings.
    server.setKeyword("连衣裙", {.listingCount = 45, .pagerForm = PagerForm::None});
    EXPECT_EQ(server.listings("连衣裙").size(), 45u);
    EXPECT_EQ(server.pageCount("连衣裙"), 2);
    EXPECT_EQ(server.pagerForm("连衣裙"), PagerForm::None);
    EXPECT_EQ(server.pagerForm("oldpager x"), PagerForm::MaxOnly);
    EXPECT_EQ(server.listingCount("nohits x"), 0);
}

} // namespace
} // namespace velmora::market::test
