/*
 * Tests the keyword collector against the loopback market simulator through CollectorFixture. Each
 * test adjusts the run settings, calls collect(), and then checks three things: the calls the
 * recording view saw, the rows it holds, and the requests the server logged. The fixture helpers
 * rebuild expected rows from the simulator's own listings and sales figures, so the checks follow
 * the simulator's data rather than fixed text. The last two tests run without the fixture: one
 * checks JSON string decoding in titles and handles against a hand-written page, the other checks
 * the keyword encoder.
 */
#include "collectors/collectKeyword.h"
#include "CollectorFixture.h"
#include "LoopbackServer.h"

#include <gmock/gmock.h>

#include <set>

namespace velmora::test {
namespace {

using market::Listing;
using market::PagerForm;
using market::RequestKind;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

// Defaults for every test here are page limit 10 and suffix "&tab=all"; tests that need other
// values set them before calling collect().
class CollectKeyword : public CollectorFixture {
protected:
    void SetUp() override {
        CollectorFixture::SetUp();
        // Ten is above the page count of every "pagesN" keyword used below, so by default the walk
        // ends at the simulator's page count.
        settings.setPageLimit(10);
        settings.setQuerySuffix("&tab=all");
    }

    RunOutcome collect(const std::string& keyword) {
        // The collector is handed the keyword as gbk() bytes, which the request targets then
        // percent-encode.
        settings.setKeyword(gbk(keyword));
        return run(collectKeyword);
    }

    /// The row the collector makes of a listing.
    RecordingSink::Row rowOf(int number, const Listing& listing) const {
        // Only the five base columns: number, link cell, raw title, nick and the figure the
        // simulator's sales lookup gives for the nid. Tests that enable extra fields write those
        // columns themselves.
        return {std::to_string(number), linkCell(listing.detailUrl), listing.rawTitle, listing.nick,
                server.itemSales(listing.nid).soldFigure};
    }

    std::vector<RecordingSink::Row> rowsOf(const std::vector<Listing>& listings, std::size_t count) const {
        std::vector<RecordingSink::Row> rows;
        // Stops at count or at the end of the list, whichever comes first; rows are numbered from
        // 1 as the collector numbers them.
        for (std::size_t i = 0; i < count && i < listings.size(); ++i) {
            rows.push_back(rowOf(int(i) + 1, listings[i]));
        }
        return rows;
    }

    /// The result offsets ("s=") of the result-page requests, in order.
    std::vector<std::string> resultOffsets() const {
        std::vector<std::string> offsets;
        for (const auto& request : requestsOf(RequestKind::ResultPage)) {
            // The offset is everything after the last "&s=", e.g. "...&bcoffset=-4&s=44" gives
            // "44".
            offsets.push_back(request.target.substr(request.target.rfind("&s=") + 3));
        }
        return offsets;
    }
};

// Three pages step the offset by 44 each, and 3 × 44 = 132 rows appear in the summary and status
// lines.
TEST_F(CollectKeyword, walksPagesUpToThePageCountWithOffsetsOf44) {
    server.setKeyword("pages3 abc", {});
    settings.setPageLimit(10);

    EXPECT_EQ(collect("pages3 abc"), RunOutcome::Finished);

    EXPECT_THAT(resultOffsets(), ElementsAre("0", "44", "88"));
    const auto listings = server.listings("pages3 abc");
    EXPECT_EQ(view.rows, rowsOf(listings, listings.size()));
    EXPECT_EQ(view.callsStartingWith("log").back(), "log 采集完毕，共计：132 条数据！");
    EXPECT_EQ(view.callsStartingWith("status").back(), "status 共计：132");
}

// Request order: first the bare query, then the result page with paging parameters, then one sales
// lookup per listing on another host.
TEST_F(CollectKeyword, requestsTheFirstLookThenEveryPageWithItsSalesLookups) {
    settings.setPageLimit(1);
    settings.setQuerySuffix("&filter=reserve_price%5B10%2C500%5D&tab=mall");

    collect("pages2 手机 壳");

    const auto requests = server.requests();
    // Spaces become '+', the non-ASCII keyword bytes are percent-encoded, and the suffix follows
    // verbatim.
    const std::string base =
        "/search?q=pages2+%CA%D6%BB%FA+%BF%C7&filter=reserve_price%5B10%2C500%5D&tab=mall";
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, base);
    EXPECT_EQ(requests[0].host, "s." + server.domain());
    // The first result page appends promote, bcoffset and s=0 to the same base.
    EXPECT_EQ(requests[1].target, base + "&promote=0&bcoffset=-4&s=0");
    // The simulator is asked for the listings under the same price bounds and shop-type
    // restriction that the suffix requests, so the expected nids match what it served.
    const auto listings =
        server.listings("pages2 手机 壳", {.minPrice = 10, .maxPrice = 500, .tmallOnly = true});
    // With page limit 1 there are at most 44 sales lookups, one per listing of the only page.
    ASSERT_EQ(requests.size(), 2 + std::min<std::size_t>(listings.size(), 44));
    for (std::size_t i = 2; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].host, "hws.m." + server.domain());
        // Lookups follow listing order: request i is for listing i - 2.
        EXPECT_EQ(requests[i].target,
                  "/cache/wdetail/5.0/?id=" + listings[i - 2].nid + "&ttid=2013@taobao_h5_1.0.0&exParams={}");
    }
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
    }
}

TEST_F(CollectKeyword, fillsEachRowCellByCellAndUpdatesTheStatusAfterEachListing) {
    server.setKeyword("pages1 x", {.listingCount = 2});
    collect("pages1 x");

    const auto listings = server.listings("pages1 x");
    ASSERT_EQ(listings.size(), 2u);
    const auto first = rowOf(1, listings[0]);
    const auto second = rowOf(2, listings[1]);
    // Per listing: appendRow, then setCell for columns 1 to 4, then a status with page and running
    // count. The total status and the summary log follow the last listing.
    EXPECT_THAT(view.calls,
                ElementsAre("log 关键词：pages1 x 页数：1", "clearRows", "log 1/1", "appendRow 1",
                            "setCell 0 1 " + first[1], "setCell 0 2 " + first[2], "setCell 0 3 " + first[3],
                            "setCell 0 4 " + first[4], "status 1/1 _ 数量：1", "appendRow 2",
                            "setCell 1 1 " + second[1], "setCell 1 2 " + second[2],
                            "setCell 1 3 " + second[3], "setCell 1 4 " + second[4], "status 1/1 _ 数量：2",
                            "status 共计：2", "log 采集完毕，共计：2 条数据！"));
}

// Enabling every field must not add requests, because the extra columns come from each listing's
// data on the result page.
TEST_F(CollectKeyword, fillsTheChosenFieldsFromEachListingsOwnDataBeforeItsFigureAndAsksNothingMore) {
    const std::string keyword = "pages1 fields";
    settings.setPageLimit(1);
    collect(keyword);
    // Baseline request count from a run with the default fields.
    const std::size_t requestsWithout = server.requests().size();
    server.clearRequests();
    // The view is reset so that the second run's rows and calls stand alone.
    view = {};
    settings.setFields(FieldSet::all());

    EXPECT_EQ(collect(keyword), RunOutcome::Finished);

    EXPECT_EQ(server.requests().size(), requestsWithout);
    const auto listings = server.listings(keyword);
    ASSERT_EQ(view.rows.size(), listings.size());
    std::set<std::string> kinds;
    for (std::size_t at = 0; at < listings.size(); ++at) {
        const Listing& listing = listings[at];
        SCOPED_TRACE(listing.nid);
        RecordingSink::Row expected = rowOf(int(at) + 1, listing);
        // Extra columns: price, paid count, location, one of two shop-type labels, and picture and
        // shop link prefixed with "http:". An empty picture stays empty.
        expected[fieldColumn(Field::Price)] = listing.viewPrice;
        expected[fieldColumn(Field::Paid)] = listing.viewSales;
        expected[fieldColumn(Field::Location)] = listing.location;
        expected[fieldColumn(Field::ShopType)] = listing.tmall ? "天猫" : "淘宝";
        expected[fieldColumn(Field::Picture)] = listing.picUrl.empty() ? "" : "http:" + listing.picUrl;
        expected[fieldColumn(Field::ShopLink)] = "http:" + listing.shopLink;
        EXPECT_EQ(view.rows[at], expected);
        // Presence and absence of payers, picture and location, plus both shop-type labels, make 8
        // kinds; the count proves the listings covered every case.
        kinds.insert(listing.viewSales.empty() ? "no payers" : "payers");
        kinds.insert(listing.picUrl.empty() ? "no picture" : "picture");
        kinds.insert(listing.location.empty() ? "no location" : "location");
        kinds.insert(expected[fieldColumn(Field::ShopType)]);
    }
    EXPECT_EQ(kinds.size(), 8u) << "listings with and without each value, of both shop types";

    // The figure comes last: it completes the row.
    const auto calls = view.callsStartingWith("setCell 0 ");
    // The first row gets the four base cells plus one per field.
    ASSERT_EQ(calls.size(), 4 + kFieldCount);
    // Column 5 is the fourth call, so the extra columns follow columns 1 to 3, and the figure in
    // column 4 is written last.
    EXPECT_THAT(calls.back(), StartsWith("setCell 0 4 "));
    EXPECT_THAT(calls[3], StartsWith("setCell 0 5 "));
}

// Limit 2 with five pages available gives two pages of 44, i.e. 88 rows.
TEST_F(CollectKeyword, stopsAtThePageLimitWhenItIsBelowThePageCount) {
    settings.setPageLimit(2);
    collect("pages5 abc");
    EXPECT_THAT(resultOffsets(), ElementsAre("0", "44"));
    EXPECT_EQ(view.rows.size(), 88u);
}

// A stale row is planted first. Limit zero still logs the page count and clears the table, but
// asks for no result page.
TEST_F(CollectKeyword, pageLimitZeroClearsTheTableAndReportsNoRows) {
    view.rows.push_back({"1", "old", "", "", ""});
    settings.setPageLimit(0);

    EXPECT_EQ(collect("pages3 abc"), RunOutcome::Finished);

    EXPECT_TRUE(resultOffsets().empty());
    EXPECT_TRUE(view.rows.empty());
    EXPECT_THAT(view.calls, ElementsAre("log 关键词：pages3 abc 页数：3", "clearRows", "status 共计：0",
                                        "log 采集完毕，共计：0 条数据！"));
}

// With "oldpager" the simulator serves the older pager form, and the collector must still read 4
// pages from it.
TEST_F(CollectKeyword, fallsBackToTheOlderPageCountForm) {
    settings.setPageLimit(1);
    collect("oldpager pages4 abc");
    EXPECT_EQ(view.calls.front(), "log 关键词：oldpager pages4 abc 页数：4");
    EXPECT_EQ(view.callsStartingWith("log 1/")[0], "log 1/4");
}

// Without a page count the run ends NoResults after two log lines. clearRows is never called, so
// the planted row survives.
TEST_F(CollectKeyword, withoutPageCountLogsTheFailureAndLeavesTheTable) {
    view.rows.push_back({"1", "kept", "", "", ""});

    EXPECT_EQ(collect("nopager abc"), RunOutcome::NoResults);

    EXPECT_THAT(view.calls, ElementsAre("log 关键词：nopager abc 页数：", "log 获取页数失败！"));
    EXPECT_EQ(view.rows.size(), 1u);
    EXPECT_TRUE(resultOffsets().empty());
}

// A fault on every first look gives one try plus two retries, so 3 requests. Each retry logs
// "n/2", and the failure ends with the reason and the retry count.
TEST_F(CollectKeyword, aFirstLookStillFailingAfterItsRetriesEndsWithTheReason) {
    market::FaultRule fault;
    fault.type = market::FaultType::ServerError;
    fault.kind = RequestKind::KeywordFirstLook;
    fault.count = market::FaultRule::always;
    server.addFault(fault);

    EXPECT_EQ(collect("pages2 abc"), RunOutcome::NoResults);
    EXPECT_THAT(view.callsStartingWith("log"),
                ElementsAre(StartsWith("log 服务器错误，重试 1/2："),
                            StartsWith("log 服务器错误，重试 2/2："), "log 关键词：pages2 abc 页数：",
                            "log 获取页数失败！", "log 原因：服务器错误，已重试 2 次"));
    EXPECT_EQ(requestsOf(RequestKind::KeywordFirstLook).size(), 3u);
}

// Numbering continues across pages: row 45 starts page 2.
TEST_F(CollectKeyword, rowNumbersContinueAcrossPages) {
    settings.setPageLimit(2);
    collect("pages2 abc");
    ASSERT_EQ(view.rows.size(), 88u);
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        EXPECT_EQ(view.rows[i][0], std::to_string(i + 1));
    }
}

// The filter matches a substring of the detail address and is case-sensitive, so the upper-case
// word keeps nothing. The status still follows all 44 listings, kept or not.
TEST_F(CollectKeyword, theFilterKeepsListingsWhoseAddressHoldsTheWordInThatCase) {
    settings.setPageLimit(1);
    settings.setFilterEnabled(true);
    settings.setFilterWord("tmall");

    collect("pages1 abc");

    std::vector<Listing> kept;
    for (const auto& listing : server.listings("pages1 abc")) {
        if (listing.detailUrlField.find("tmall") != std::string::npos) {
            kept.push_back(listing);
        }
    }
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(view.rows, rowsOf(kept, kept.size()));
    EXPECT_EQ(view.callsStartingWith("status 1/1").size(), 44u) << "the status follows every listing";

    view = {};
    settings.setFilterWord("TMALL");
    collect("pages1 abc");
    EXPECT_TRUE(view.rows.empty());
}

TEST_F(CollectKeyword, anEmptyFilterWordKeepsEveryListingWithAnAddress) {
    settings.setPageLimit(1);
    settings.setFilterEnabled(true);
    settings.setFilterWord("");
    collect("pages1 abc");
    // An empty word is found in every address, so all 44 listings stay.
    EXPECT_EQ(view.rows.size(), 44u);
}

// The hook turns on sales order as page 2 is logged, before that page is requested. Page 1 has no
// sort, pages 2 and 3 carry sort=sale-desc, and row 45 comes from the sales-ordered listings.
TEST_F(CollectKeyword, aSortChangeDuringTheRunReachesTheNextPage) {
    settings.setPageLimit(3);
    view.onCall = [this](const std::string& call) {
        if (call == "log 2/3") {
            settings.setBySales(true);
        }
    };

    collect("pages3 abc");

    const auto pages = requestsOf(RequestKind::ResultPage);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].target.find("&sort="), std::string::npos);
    EXPECT_EQ(pages[1].target, "/search?q=pages3+abc&sort=sale-desc&tab=all&promote=0&bcoffset=-4&s=44");
    EXPECT_NE(pages[2].target.find("abc&sort=sale-desc&tab=all"), std::string::npos);
    const auto bySales = server.listings("pages3 abc", {.bySales = true});
    EXPECT_EQ(view.rows[44], rowOf(45, bySales[44]));
}

// Cancelling at the 50th row (44 from page 1 plus 6 from page 2) leaves that row's status as the
// last call, writes no summary and requests no third page.
TEST_F(CollectKeyword, aStopInTheMiddleOfAPageEndsWithoutSummary) {
    settings.setPageLimit(3);
    view.onCall = [this](const std::string& call) {
        if (call == "appendRow 50") {
            token->cancel();
        }
    };

    EXPECT_EQ(collect("pages3 abc"), RunOutcome::Stopped);

    EXPECT_EQ(view.rows.size(), 50u);
    EXPECT_EQ(view.calls.back(), "status 2/3 _ 数量：50");
    EXPECT_TRUE(view.callsStartingWith("log 采集完毕").empty());
    EXPECT_EQ(resultOffsets().size(), 2u) << "no page is asked for after the stop";
}

// Page 2 fails on its first try and on both retries, which is 3 requests, and the walk goes on to
// page 3. That makes 1 + 3 + 1 = 5 result requests and 88 rows from pages 1 and 3. The gap is
// named in the log, the status and end.gaps.
TEST_F(CollectKeyword, aResultPageStillFailingAfterItsRetriesIsNamedAndTheWalkGoesOn) {
    market::FaultRule fault;
    fault.type = market::FaultType::ServerError;
    fault.kind = RequestKind::ResultPage;
    fault.firstRequest = 2;
    fault.count = 3;
    server.addFault(fault);

    EXPECT_EQ(collect("pages3 abc"), RunOutcome::FinishedWithGaps);

    EXPECT_EQ(view.rows.size(), 88u);
    EXPECT_EQ(resultOffsets().size(), 5u) << "page 2 three times";
    const auto logs = view.callsStartingWith("log");
    EXPECT_THAT(std::vector<std::string>(logs.end() - 2, logs.end()),
                ElementsAre("log 采集完毕，共计：88 条数据！", "log 未完成：第 2 页（服务器错误）"));
    EXPECT_EQ(view.callsStartingWith("status").back(), "status 未完成：第 2 页（服务器错误）");
    EXPECT_EQ(utf8(end.gaps), "第 2 页（服务器错误）");
}

TEST(KeywordListings, readsTitleAndHandleAsJsonStringsSoAnEscapedQuoteDoesNotEndThem) {
    const std::string listing =
        R"({"nid":"11","raw_title":"14\" 笔记本 \u8fde\u8863\u88d9 a\\b","detail_url":"\/\/item.x\/item.htm?id=11",)"
        R"("view_price":"1.00","user_id":"7","nick":"店\"铺\u0031"},)"
        R"({"nid":"12","raw_title":"plain \/ title","detail_url":"\/\/item.x\/item.htm?id=12","user_id":"8","nick":"n"})";
    // Sales lookups get a fixed figure of "5"; every other request gets the page with
    // g_page_config.
    LoopbackServer market([&](const ReceivedRequest& request) {
        if (request.requestLine().find("/cache/wdetail/") != std::string::npos) {
            return httpReply("200 OK", {}, R"({"ret":["SUCCESS"],"data":{"totalSoldQuantity":"5"}})");
        }
        return httpReply("200 OK", {"Content-Type: text/html;charset=UTF-8"},
                         R"(<html><script>g_page_config = {"auctions":[)" + listing +
                             R"(],"pager":{"data":{"totalPage":1,"currentPage":1}}};</script></html>)");
    });
    RunSettings settings;
    settings.setKeyword("abc");
    settings.setPageLimit(1);
    RecordingSink view;
    const Endpoints endpoints = Endpoints::simulator("market.localhost:" + std::to_string(market.port()));
    // The run happens inside a scope holding a fresh, uncancelled token.
    CancelScope scope(std::make_shared<CancelToken>());

    EXPECT_EQ(collectKeyword(RunContext{view, settings, endpoints}), RunOutcome::Finished);

    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0][2], R"(14" 笔记本 连衣裙 a\b)");
    EXPECT_EQ(view.rows[0][3], R"(店"铺1)");
    EXPECT_EQ(view.rows[0][4], "5");
    EXPECT_EQ(view.rows[1][2], "plain / title");
}

// '+' becomes %2B and '~' becomes %7E, while '-', '.' and '_' stay as they are.
TEST(UrlEncodeKeyword, writesSpacesAsPlusAndEveryOtherByteInHex) {
    EXPECT_EQ(urlEncodeKeyword(gbk("手机 a+b-c._~")), "%CA%D6%BB%FA+a%2Bb-c._%7E");
}

} // namespace
} // namespace velmora::test
