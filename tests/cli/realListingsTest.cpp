#include "storeCommandFixture.h"

#include "output/rowLines.h"
#include "rowReaders.h"

namespace velmora {
namespace {

using Rows = std::vector<std::vector<std::string>>;

const std::vector<std::string> kKeys(kColumnKeys.begin(), kColumnKeys.end());

/// Listings as the marketplace serves them: paid listings behind click addresses full of percent
/// escapes, titles and handles with characters code page 936 lacks, figures written in 万, and the
/// words of the block pages in titles and keywords.
class RealListingsTest : public test::StoreCommandFixture {};

TEST_P(RealListingsTest, EveryOutputAndTheStoreHoldTheListingsAsServed) {
    const std::string keyword = "pages1 手机 한🔥";
    const std::vector<market::Listing> listings = server.listings(keyword);
    ASSERT_EQ(listings.size(), 44u);
    const test::CliResult csv = run({"--db", database.location(), keyword});
    ASSERT_EQ(csv.status, kExitFinished) << csv.err;
    const test::CliResult jsonl = run({"--format", "jsonl", keyword});
    ASSERT_EQ(jsonl.status, kExitFinished) << jsonl.err;

    Rows written = test::readCsv(csv.out);
    written.erase(written.begin());
    const Rows expected = keywordRows(listings);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(test::readJsonLines(jsonl.out, kKeys), expected);
    const auto observed = valueOf(openStore()->observations({}));
    ASSERT_EQ(observed.size(), expected.size());
    for (std::size_t at = 0; at < observed.size(); ++at) {
        SCOPED_TRACE(at);
        const Observation& o = observed[at].observation;
        EXPECT_EQ(o.link, expected[at][1]);
        EXPECT_EQ(o.title, expected[at][2]);
        EXPECT_EQ(o.seller, expected[at][3]);
        EXPECT_EQ(o.salesText, expected[at][4]);
        EXPECT_EQ(o.salesNumber,
                  expected[at][4].empty() ? std::nullopt : std::optional(std::stoll(expected[at][4])));
    }

    // The paid listing's address as the page data holds it once its \u escapes are read: the
    // keyword's code page 936 escapes and the token's %2F, %2B and %3D stay as they are.
    const market::Listing& paid = listings[3];
    EXPECT_NE(paid.detailUrlField.find("\\u003d"), std::string::npos);
    EXPECT_EQ(written[3][1], paid.detailUrl);
    EXPECT_TRUE(written[3][1].starts_with("https://click.simba." + server.domain() +
                                          "/cc_im?p=pages1%20%CA%D6%BB%FA%20"));
    EXPECT_NE(written[3][1].find("%2F"), std::string::npos);
    EXPECT_NE(written[3][1].find("%2B"), std::string::npos);
    EXPECT_TRUE(written[3][1].ends_with("%3D%3D"));
    // An address without a scheme gets "http:".
    EXPECT_EQ(written[0][1], "http:" + listings[0].itemUrl);

    // A figure such as "1.2万" is the whole number.
    const auto tenThousands =
        std::find_if(listings.begin(), listings.end(), [&](const market::Listing& listing) {
            const std::string sold = server.itemSales(listing.nid).soldQuantity;
            return sold.find('.') != std::string::npos && sold.ends_with("万");
        });
    ASSERT_NE(tenThousands, listings.end());
    const std::size_t row = std::size_t(tenThousands - listings.begin());
    const market::ItemSales sold = server.itemSales(tenThousands->nid);
    SCOPED_TRACE(sold.soldQuantity);
    EXPECT_EQ(written[row][4],
              std::to_string(std::stoll(sold.soldQuantity) * 10000 +
                             (sold.soldQuantity[sold.soldQuantity.find('.') + 1] - '0') * 1000));
    EXPECT_EQ(observed[row].observation.salesNumber, std::stoll(written[row][4]));

    // Characters code page 936 lacks, as written, in the rows and the log.
    EXPECT_NE(written[7][2].find("한정판 🔥"), std::string::npos);
    const std::vector<std::string> log = test::logMessages(csv.err);
    EXPECT_NE(std::find(log.begin(), log.end(), "关键词：pages1 手机 한🔥 页数：1"), log.end());
}

TEST_P(RealListingsTest, AShopWhoseHandleAndTitlesHoldCharactersCodePage936LacksIsReadWhole) {
    const std::string shopId = "3579";
    market::ShopSettings shop = server.shopSettings(shopId);
    shop.itemCount = 30;
    shop.noSalesEvery = 0;
    shop.nick = "서울 punish 访问被拒绝🌸";
    server.setShop(shopId, shop);

    const test::CliResult result = run({"--db", database.location(), "--cookies", signInCookiesFile(),
                                        "--format", "jsonl", server.url("shop" + shopId, "/")});
    ASSERT_EQ(result.status, kExitFinished) << result.err;

    Rows expected;
    int foreignTitles = 0;
    int tenThousands = 0;
    for (int page = 1; page <= server.shopPageCount(shopId); ++page) {
        for (const market::ShopItem& item : server.shopItems(shopId, page)) {
            expected.push_back({std::to_string(expected.size() + 1), test::linkCell(item.link), item.title,
                                shop.nick, item.saleFigure});
            foreignTitles +=
                item.title.find("🔥") != std::string::npos || item.title.find("한") != std::string::npos;
            tenThousands += item.saleNum.ends_with("万");
        }
    }
    EXPECT_GT(foreignTitles, 0);
    EXPECT_GT(tenThousands, 0);
    EXPECT_EQ(test::readJsonLines(result.out, kKeys), expected);
    const std::vector<std::string> log = test::logMessages(result.err);
    EXPECT_NE(std::find(log.begin(), log.end(), "Userid：" + shop.nick), log.end());
    const auto observed = valueOf(openStore()->observations({}));
    ASSERT_EQ(observed.size(), expected.size());
    EXPECT_EQ(observed[0].observation.seller, shop.nick);
}

INSTANTIATE_TEST_SUITE_P(Backends, RealListingsTest,
                         testing::Values(test::Backend::Sqlite, test::Backend::Postgres), test::backendName);

class BlockPageWords : public test::CliFixture {};

TEST_F(BlockPageWords, ASearchForTheWordsOfTheBlockPagesFinishesWithAllItsRows) {
    // The page echoes the keyword, and some titles hold "punish" and "访问被拒绝" as well.
    const std::string keyword = "punisher 访问被拒绝";
    server.setKeyword(keyword, {.listingCount = 60});
    const test::CliResult result = run({keyword});

    EXPECT_EQ(result.status, kExitFinished) << result.err;
    Rows written = test::readCsv(result.out);
    written.erase(written.begin());
    EXPECT_EQ(written, keywordRows(server.listings(keyword)));
    EXPECT_TRUE(test::notices(result.err).empty()) << result.err;
}

} // namespace
} // namespace velmora
