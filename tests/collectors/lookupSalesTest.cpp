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

TEST_F(LookupSales, takesTheDigitsAfterTheKeyFromTheItemDetail) {
    // Among the listings of a big catalogue are figures below ten thousand, figures such as
    // "1.2万" (whose digits end at the point) and items without a figure.
    int withUnit = 0;
    int without = 0;
    for (const auto& listing : server.listings("pages3 abc")) {
        const auto sales = server.itemSales(listing.nid);
        withUnit += sales.soldQuantity.find('.') != std::string::npos;
        without += sales.soldQuantity.empty();
        const SalesLookup found = lookup(listing.nid);
        EXPECT_EQ(found.figure, leadingDigits(sales.soldQuantity)) << listing.nid;
        EXPECT_EQ(found.verdict.kind, AnswerKind::Complete) << "an item without a figure is complete too";
    }
    EXPECT_GT(withUnit, 0);
    EXPECT_GT(without, 0);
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
        if (leadingDigits(server.itemSales(listing.nid).soldQuantity).size() >= 2) {
            itemId = listing.nid;
            break;
        }
    }
    ASSERT_FALSE(itemId.empty());
    const std::string figure = leadingDigits(server.itemSales(itemId).soldQuantity);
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
