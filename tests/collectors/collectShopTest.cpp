/*
 * Tests the shop collector against the simulator. The fixture clears the shared cookie store
 * before and after each test, registers a 50-item shop with 24 items per page, and builds the shop
 * address from its id. signIn() fetches the simulator's login address through httpFetch, so the
 * session lands in the shared cookie store that the search-page requests then carry. Expected rows
 * are rebuilt from the simulator's pages in walk order, so the checks cover numbering, link,
 * title, nick and each item's own sale figure. The tests cover signed-out attempts, uncovering the
 * browser, layouts, missing figures, filtering and cancellation.
 */
#include "collectors/collectShop.h"
#include "CollectorFixture.h"
#include "http/CookieStore.h"
#include "http/httpFetch.h"

#include <gmock/gmock.h>

#include <atomic>

namespace velmora::test {
namespace {

using market::RequestKind;
using market::ShopItem;
using market::ShopLayout;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class CollectShop : public CollectorFixture {
protected:
    void SetUp() override {
        CollectorFixture::SetUp();
        // Clearing the cookies keeps a sign-in from an earlier test from carrying over; TearDown
        // clears them again.
        CookieStore::shared().clear();
        shopAddress = server.url("shop" + shopId, "/");
        // 50 items at 24 per page give pages of 24, 24 and 2. The walk logs a fourth page, which
        // brings nothing new and ends it.
        setShop({.itemCount = 50, .pageSize = 24, .layout = ShopLayout::Plain, .nick = "小店"});
    }
    void TearDown() override { CookieStore::shared().clear(); }

    void setShop(market::ShopSettings shop) { server.setShop(shopId, shop); }

    /// Signs in as a user would in the browser pane, through the shared cookie store.
    void signIn() {
        httpFetch("http://login." + server.domain() + "/member/login.jhtml?TPL_username=buyer&redirectURL=" +
                  "http%3A%2F%2Fwww." + server.domain() + "%2F");
    }

    RunOutcome collect() {
        // The keyword setting carries the shop address.
        settings.setKeyword(shopAddress);
        return run(collectShop);
    }

    /// Every item of the shop in walk order, once each.
    std::vector<ShopItem> allItems() const {
        std::vector<ShopItem> items;
        for (int page = 1; page <= server.shopPageCount(shopId); ++page) {
            for (auto& item : server.shopItems(shopId, page)) {
                items.push_back(item);
            }
        }
        return items;
    }

    /// The rows a walk over pages gives, each item with the figure of its own block.
    std::vector<RecordingSink::Row> expectedRows(const std::string& nick) const {
        std::vector<RecordingSink::Row> rows;
        for (int page = 1; page <= server.shopPageCount(shopId); ++page) {
            for (const auto& item : server.shopItems(shopId, page)) {
                // The row number is rows.size() + 1 before the push, so it continues across pages.
                rows.push_back({std::to_string(rows.size() + 1), linkCell(item.link), item.title, nick,
                                item.saleFigure});
            }
        }
        return rows;
    }

    const std::string shopId = "123456";
    std::string shopAddress;
};

// When signed in, the browser is never uncovered, the window is narrowed once to 542, and the four
// pages are followed by the summary.
TEST_F(CollectShop, aSignedInRunWalksThePagesUntilOneBringsNothingNew) {
    signIn();

    EXPECT_EQ(collect(), RunOutcome::Finished);

    EXPECT_EQ(view.rows, expectedRows("小店"));
    EXPECT_THAT(view.callsStartingWith("log"),
                ElementsAre("log 店铺ID：123456", "log Userid：小店", "log 获取地址成功！！", "log 第：1 页",
                            "log 第：2 页", "log 第：3 页", "log 第：4 页",
                            "log 获取完毕，4 页 50 条数据！"));
    EXPECT_THAT(view.callsStartingWith("width"), ElementsAre("width 542"));
    EXPECT_TRUE(view.callsStartingWith("browser").empty());
    EXPECT_EQ(view.calls.front(), "clearRows");
    EXPECT_EQ(view.callsStartingWith("status").back(), "status 采集：50 条");
}

TEST_F(CollectShop, aWalkTakesEachItemsPriceFromItsOwnBlockAndLeavesTheFieldsTheShopPagesDoNotShow) {
    // In this shop every third item shows no sales figure, and pages alternate between the two
    // layouts.
    setShop({.itemCount = 40,
             .pageSize = 24,
             .layout = ShopLayout::Alternating,
             .noSalesEvery = 3,
             .nick = "小店"});
    signIn();
    FieldSet fields;
    fields.insert(Field::Price);
    fields.insert(Field::Location);
    settings.setFields(fields);

    EXPECT_EQ(collect(), RunOutcome::Finished);

    std::vector<RecordingSink::Row> expected = expectedRows("小店");
    const std::vector<ShopItem> items = allItems();
    ASSERT_EQ(expected.size(), items.size());
    for (std::size_t at = 0; at < items.size(); ++at) {
        ASSERT_FALSE(items[at].price.empty());
        expected[at][fieldColumn(Field::Price)] = items[at].price;
    }
    EXPECT_EQ(view.rows, expected);
    // Four base cells plus price and location make 6 calls. The shop pages show no location, so
    // that cell is written empty.
    EXPECT_EQ(view.callsStartingWith("setCell 0 ").size(), 6u) << "the location too, empty";
}

TEST_F(CollectShop, buildsThePageAddressesFromTheShopBaseAndTheUnescapedSearchValue) {
    signIn();
    collect();

    // Even when signed in there are two search-page requests: the first look and attempt 1.
    EXPECT_EQ(requestsOf(RequestKind::ShopSearchPage).size(), 2u) << "the first look and attempt 1";
    std::string value = server.shopAsyncSearchValue(shopId);
    // Removing every "amp;" turns each "&amp;" in the search value back into "&".
    for (std::size_t at; (at = value.find("amp;")) != std::string::npos;) {
        value.erase(at, 4);
    }
    const auto pages = requestsOf(RequestKind::ShopItemPage);
    ASSERT_EQ(pages.size(), 4u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].host, "shop" + shopId + "." + server.domain());
        // Page targets are the unescaped value followed by "&tsearch=y&pageNo=" and numbers
        // counting from 1.
        EXPECT_EQ(pages[i].target, value + "&tsearch=y&pageNo=" + std::to_string(i + 1));
    }
}

// The address page is requested with no Cookie header, while the search page carries the shared
// cookies.
TEST_F(CollectShop, readsTheShopAddressOutsideTheSharedCookieStore) {
    signIn();
    collect();

    const auto addressPages = requestsOf(RequestKind::ShopAddressPage);
    ASSERT_EQ(addressPages.size(), 1u);
    EXPECT_EQ(addressPages[0].target, "/");
    EXPECT_EQ(addressPages[0].header("Cookie"), "");
    EXPECT_NE(requestsOf(RequestKind::ShopSearchPage)[0].header("Cookie"), "");
}

TEST_F(CollectShop, uncoversTheBrowserAndCarriesOnOnceTheUserSignsIn) {
    const int failedAttempts = 3;
    std::atomic<int> searches = 0;
    // The sign-in lands while the answer to the third failed attempt is on its way, so the
    // fourth attempt is the first to carry it.
    server.setRequestObserver([&](const market::RequestRecord& request) {
        // The fourth search request is the first look plus three failed attempts. One more
        // succeeds, so 5 search requests in all. The window widens to 1298 for the browser and
        // narrows back to 542.
        if (request.kind == RequestKind::ShopSearchPage && ++searches == 1 + failedAttempts) {
            signIn();
        }
    });

    EXPECT_EQ(collect(), RunOutcome::Finished);

    EXPECT_THAT(view.calls, Contains("log 获取地址失败，请登录TB账号继续！"));
    EXPECT_THAT(view.callsStartingWith("browser"), ElementsAre("browser " + shopAddress));
    EXPECT_THAT(view.callsStartingWith("width"), ElementsAre("width 1298", "width 542"));
    EXPECT_EQ(requestsOf(RequestKind::ShopSearchPage).size(), 2u + failedAttempts);
    EXPECT_EQ(view.rows.size(), 50u);
}

// An address without a shop id ends NoResults with holdUp Complete, before any search page is
// requested.
TEST_F(CollectShop, anAddressWithoutShopIdIsNoShopAndEndsAfterItsLines) {
    settings.setKeyword("http://www." + server.domain() + "/");

    EXPECT_EQ(run(collectShop), RunOutcome::NoResults);
    EXPECT_EQ(end.holdUp, AnswerKind::Complete);

    EXPECT_THAT(view.calls, ElementsAre("clearRows", "log 店铺ID：", StartsWith("log Userid："),
                                        "log 该地址不是店铺，结束！"));
    EXPECT_TRUE(requestsOf(RequestKind::ShopSearchPage).empty()) << "no search page of a shop that is none";
}

// Signed out, the collector makes the first look plus twenty attempts, 21 in all, and logs one
// failure line. The first look goes to "/search.htm?" on the shop's host.
TEST_F(CollectShop, withoutSignInGivesUpAfterTwentyAttempts) {
    EXPECT_EQ(collect(), RunOutcome::NoResults);
    EXPECT_EQ(end.holdUp, AnswerKind::Complete);

    EXPECT_THAT(view.calls, ElementsAre("clearRows", "log 店铺ID：" + shopId, "log Userid：小店",
                                        "log 获取地址失败，请登录TB账号继续！", "browser " + shopAddress,
                                        "width 1298", "log 获取地址失败！返回！"));
    const auto searches = requestsOf(RequestKind::ShopSearchPage);
    ASSERT_EQ(searches.size(), 21u) << "the first look and twenty attempts";
    EXPECT_EQ(searches[0].host, "shop" + shopId + "." + server.domain());
    EXPECT_EQ(searches[0].target, "/search.htm?");
}

// Both nicks must reach the Userid log line and column 3 exactly as set in the shop.
TEST_F(CollectShop, decodesAPercentEncodedNickAndKeepsAPlainOne) {
    struct Case {
        std::string nick;
    } cases[] = {{"小店"}, {"shop_abc-01"}};
    signIn();
    for (const auto& c : cases) {
        setShop({.itemCount = 3, .pageSize = 24, .layout = ShopLayout::Plain, .nick = c.nick});
        view = {};
        collect();
        EXPECT_THAT(view.calls, Contains("log Userid：" + c.nick));
        ASSERT_FALSE(view.rows.empty());
        EXPECT_EQ(view.rows[0][3], c.nick);
    }
}

// A single page of 24 items: page 2 repeats it and ends the walk, so the summary counts 2 pages
// and 24 rows.
TEST_F(CollectShop, aPageOfRepeatsEndsTheWalkAndIsNamedInTheSummary) {
    setShop({.itemCount = 24, .pageSize = 24, .layout = ShopLayout::Plain, .nick = "n"});
    signIn();

    collect();

    EXPECT_EQ(view.rows.size(), 24u);
    EXPECT_EQ(view.callsStartingWith("log").back(), "log 获取完毕，2 页 24 条数据！");
}

// In this alternating shop page 1 uses the second layout and page 2 the plain one; the rows must
// still match page by page.
TEST_F(CollectShop, matchesPlainAndTmallLayoutsPageByPage) {
    setShop({.itemCount = 100, .pageSize = 24, .layout = ShopLayout::Alternating, .nick = "天猫店"});
    ASSERT_TRUE(server.shopPageIsTmall(shopId, 1));
    ASSERT_FALSE(server.shopPageIsTmall(shopId, 2));
    signIn();

    collect();

    EXPECT_EQ(view.rows, expectedRows("天猫店"));
}

// Every fourth item shows no figure. Row 3 is empty and row 4 keeps its own figure, so figures do
// not shift onto the wrong item.
TEST_F(CollectShop, anItemWithoutAFigureGetsAnEmptyCellAndTheOthersKeepTheirOwn) {
    setShop({.itemCount = 30, .pageSize = 24, .layout = ShopLayout::Plain, .noSalesEvery = 4, .nick = "n"});
    signIn();

    collect();

    EXPECT_EQ(view.rows, expectedRows("n"));
    const auto items = allItems();
    ASSERT_EQ(view.rows.size(), 30u);
    EXPECT_EQ(view.rows[3][4], "") << "the fourth item shows no figure";
    EXPECT_EQ(view.rows[4][4], items[4].saleFigure) << "the fifth keeps its own, not the sixth's";
    EXPECT_FALSE(items[4].saleFigure.empty());
}

// The word is the first three bytes of the first title, passed through gbk() like a keyword. The
// kept titles are compared in walk order, and the status follows every item.
TEST_F(CollectShop, theFilterKeepsItemsWhoseTitleHoldsTheWord) {
    signIn();
    const auto items = allItems();
    const std::string word = items[0].title.substr(0, 3);
    settings.setFilterEnabled(true);
    settings.setFilterWord(gbk(word));

    collect();

    std::vector<std::string> expected;
    for (const auto& item : items) {
        if (item.title.find(word) != std::string::npos) {
            expected.push_back(item.title);
        }
    }
    std::vector<std::string> titles;
    for (const auto& row : view.rows) {
        titles.push_back(row[2]);
    }
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(view.callsStartingWith("status").size(), items.size()) << "every new item updates the status";
}

// Cancelling at row 30 (24 from page 1 plus 6 from page 2) stops after the second item page, with
// no summary.
TEST_F(CollectShop, aStopOnPageTwoEndsWithoutSummary) {
    signIn();
    view.onCall = [this](const std::string& call) {
        if (call == "appendRow 30") {
            token->cancel();
        }
    };

    EXPECT_EQ(collect(), RunOutcome::Stopped);

    EXPECT_EQ(view.rows.size(), 30u);
    EXPECT_EQ(view.callsStartingWith("log").back(), "log 第：2 页");
    EXPECT_EQ(requestsOf(RequestKind::ShopItemPage).size(), 2u);
}

} // namespace
} // namespace velmora::test
