/*
 * Checks the simulator's mobile item detail answers against the sales the server reports for each
 * listing of a keyword search. For every listing it fetches the detail and confirms the escaped
 * totalSoldQuantity figure is present when the item has one and absent when it has not. It then
 * confirms the written figure rounds the listing's sales down by the right step. Counters make
 * sure each form of figure turns up at least once. Unknown ids must answer 200 with an error code
 * and no figure.
 */
#include "MarketFixture.h"
#include "TestText.h"

namespace velmora::market::test {
namespace {

// Skips every non-digit after the key and captures the first run of digits, so "1.2万" yields only
// "1".
const char* const salesPattern = R"re(totalSoldQuantity\D+(\d+))re";

class ItemDetail : public MarketFixture {
protected:
    Fetched detail(const std::string& id) {
        return client.fetch(
            server.url("hws.m", "/cache/wdetail/5.0/?id=" + id + "&ttid=2013@taobao_h5_1.0.0&exParams={}"));
    }
};

TEST_F(ItemDetail, SalesPatternFindsTheFigureOfTheListing) {
    // These count each form of figure seen, so the test fails if the listings stop covering any of
    // them.
    int absent = 0, tenThousands = 0, tenThousandsPlus = 0, hundredsPlus = 0;
    for (const Listing& listing : server.listings("pages3 保温杯")) {
        SCOPED_TRACE(listing.nid);
        const ItemSales sales = server.itemSales(listing.nid);
        EXPECT_EQ(sales.sales, listing.sales);
        const Fetched answer = detail(listing.nid);
        ASSERT_EQ(answer.code, CURLE_OK);
        EXPECT_EQ(lastRequest().kind, RequestKind::ItemDetail);
        EXPECT_TRUE(isValidUtf8(answer.body));
        const auto matches = matchAll(salesPattern, answer.body);
        if (sales.soldQuantity.empty()) {
            ++absent;
            EXPECT_TRUE(matches.empty());
            continue;
        }
        // The figure sits in the escaped inner document, as the mobile detail service sends it.
        EXPECT_NE(answer.body.find("\\\"totalSoldQuantity\\\":\\\"" + sales.soldQuantity + "\\\""),
                  std::string::npos);
        ASSERT_FALSE(matches.empty());
        // The written figure is the sales rounded down: "1.2万" to tenths of ten thousand, "3.85万+"
        // to hundredths, "1200+" to hundreds; soldFigure is the whole number it writes.
        const long figure = std::stol(sales.soldFigure);
        const bool plus = sales.soldQuantity.ends_with("+");
        long step = 1;
        // Steps: 1000 for a figure in 万 without "+", 100 for one with "+", 100 for a figure under
        // ten thousand with "+", and 1 otherwise. For example, sales of 38,512 shown as "3.85万+"
        // give figure 38500 and step 100, so 38500 ≤ 38512 < 38600.
        if (listing.sales >= 10000) {
            EXPECT_NE(sales.soldQuantity.find("万"), std::string::npos);
            step = plus ? 100 : 1000;
            ++(plus ? tenThousandsPlus : tenThousands);
        } else if (plus) {
            step = 100;
            ++hundredsPlus;
        }
        EXPECT_LE(figure, listing.sales);
        EXPECT_GT(figure + step, listing.sales);
        EXPECT_EQ(figure % step, 0);
        // The pattern stops at the first non-digit, so only the start of soldQuantity can be
        // compared.
        EXPECT_EQ(matches[0][0], sales.soldQuantity.substr(0, matches[0][0].size())) << "the first digits";
    }
    EXPECT_GT(absent, 0);
    EXPECT_GT(tenThousands, 0);
    EXPECT_GT(tenThousandsPlus, 0);
    EXPECT_GT(hundredsPlus, 0);
}

TEST_F(ItemDetail, UnknownItemsAnswerWithoutAFigure) {
    // An empty id and a non-numeric id both count as unknown items.
    for (const std::string id : {"", "abc"}) {
        SCOPED_TRACE(id);
        const Fetched answer = detail(id);
        EXPECT_EQ(answer.status, 200);
        EXPECT_NE(answer.body.find("ERRCODE_QUERY_DETAIL_FAIL"), std::string::npos);
        EXPECT_TRUE(matchAll(salesPattern, answer.body).empty());
    }
}

} // namespace
} // namespace velmora::market::test
