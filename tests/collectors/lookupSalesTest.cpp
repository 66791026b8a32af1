#include "collectors/lookupSales.h"
#include "CollectorFixture.h"

namespace velmora::test {
namespace {

class LookupSales : public CollectorFixture {
protected:
    SalesLookup lookup(std::string_view itemId) {
        return run([itemId](const RunContext& context) { return lookupSales(context, itemId); });
    }
};

TEST_F(LookupSales, readsTheWholeFigureAfterTheKeyFromTheItemDetail) {
    // Among the listings of a big catalogue are figures below ten thousand, figures such as
    // "1.2万" and "3.85万+", figures rounded to hundreds such as "1200+", and items without one.
    int withDecimals = 0;
    int withPlus = 0;
    int without = 0;
    for (const auto& listing : server.listings("pages3 abc")) {
        const auto sales = server.itemSales(listing.nid);
        withDecimals += sales.soldQuantity.find('.') != std::string::npos;
        withPlus += sales.soldQuantity.ends_with("+");
        without += sales.soldQuantity.empty();
        const SalesLookup found = lookup(listing.nid);
        EXPECT_EQ(found.figure, sales.soldFigure) << listing.nid << " " << sales.soldQuantity;
        EXPECT_EQ(found.verdict.kind, AnswerKind::Complete) << "an item without a figure is complete too";
    }
    EXPECT_GT(withDecimals, 0);
    EXPECT_GT(withPlus, 0);
    EXPECT_GT(without, 0);
}

TEST(SalesFigureIn, readsTheFirstFigureAfterTheKeyWhole) {
    const struct {
        const char* rule;
        std::string answer; // UTF-8, as the item detail sends it
        const char* figure;
    } cases[] = {
        {"plain digits", R"({"totalSoldQuantity":"1234"})", "1234"},
        {"leading zeros stay", R"({"totalSoldQuantity":"0042"})", "0042"},
        {"ten thousands with a decimal", R"({"totalSoldQuantity":"1.2万"})", "12000"},
        {"ten thousands whole", R"({"totalSoldQuantity":"4万"})", "40000"},
        {"hundredths and a plus", R"({"totalSoldQuantity":"3.85万+"})", "38500"},
        {"hundred millions", R"({"totalSoldQuantity":"2.5亿"})", "250000000"},
        {"decimals beyond one sale are left out", R"({"totalSoldQuantity":"1.23456万"})", "12345"},
        {"below one ten thousand", R"({"totalSoldQuantity":"0.5万"})", "5000"},
        {"a plus without a unit", R"({"totalSoldQuantity":"100+"})", "100"},
        {"a fraction without a unit", R"({"totalSoldQuantity":"4.5"})", "4"},
        {"in the escaped inner document", R"({"item":{"totalSoldQuantity":"1.1万"}})", "11000"},
        {"the key in capitals", R"({"TOTALSOLDQUANTITY":"77"})", "77"},
        {"the first key decides", R"({"totalSoldQuantity":"5","totalSoldQuantity":"6"})", "5"},
        {"digits right after the key are no figure of it", R"(totalSoldQuantity9 "totalSoldQuantity":"8")",
         "8"},
        {"no key", R"({"quantity":"12"})", ""},
        {"the key without digits after it", R"({"totalSoldQuantity":""})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(salesFigureIn(c.answer), c.figure);
    }
}

TEST_F(LookupSales, anEmptyIdStillAsksAndFindsNothing) {
    EXPECT_EQ(lookup("").figure, "");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/cache/wdetail/5.0/?id=&ttid=2013@taobao_h5_1.0.0&exParams={}");
}

TEST_F(LookupSales, aFailingAnswerIsRetriedTwiceAndNeverGivesAPartOfTheFigure) {
    struct Case {
        market::FaultType fault;
        int count;
        const char* reason;
    };
    const Case cases[] = {
        {market::FaultType::ServerError, 1, ""},
        {market::FaultType::Cut, 2, ""},
        {market::FaultType::ServerError, market::FaultRule::always, "服务器错误"},
        {market::FaultType::Cut, market::FaultRule::always, "连接中断"},
        {market::FaultType::Garbage, market::FaultRule::always, "内容不完整"},
    };
    // An item whose figure has several digits, so that a cut one would read as a shorter number.
    std::string itemId;
    for (const auto& listing : server.listings("pages1 abc")) {
        if (server.itemSales(listing.nid).soldFigure.size() >= 2) {
            itemId = listing.nid;
            break;
        }
    }
    ASSERT_FALSE(itemId.empty());
    const std::string figure = server.itemSales(itemId).soldFigure;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(market::faultName(c.fault)) + " x" + std::to_string(c.count));
        server.clearFaults();
        server.clearRequests();
        market::FaultRule fault;
        fault.type = c.fault;
        fault.count = c.count;
        server.addFault(fault);
        view = {};
        const SalesLookup found = lookup(itemId);
        const bool recovers = c.count != market::FaultRule::always;
        EXPECT_EQ(found.figure, recovers ? figure : "");
        EXPECT_EQ(utf8(found.verdict.reason), c.reason);
        EXPECT_EQ(server.requests().size(), recovers ? std::size_t(c.count + 1) : 3u);
        EXPECT_EQ(view.callsStartingWith("log").size(), recovers ? std::size_t(c.count) : 2u)
            << "one line for each retry";
    }
}

} // namespace
} // namespace velmora::test
