#include "CollectorFixture.h"
#include "collectors/collectKeyword.h"
#include "collectors/collectShop.h"
#include "http/CookieStore.h"
#include "http/fetchIdleLimit.h"
#include "http/httpFetch.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <tuple>

namespace velmora::market {

// Readable parameters in test reports ("reset-mid-body", "result-page"); found by argument lookup.
static void PrintTo(FaultType fault, std::ostream* out) {
    *out << faultName(fault);
}
static void PrintTo(RequestKind kind, std::ostream* out) {
    *out << kindName(kind);
}

} // namespace velmora::market

namespace velmora::test {
namespace {

using market::FaultType;
using market::RequestKind;
using market::ShopLayout;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Rows = std::vector<RecordingSink::Row>;
using Cell = std::tuple<FaultType, RequestKind>;

const std::string kKeyword = "matrix abc";
const std::string kShopId = "123456";
constexpr int kListings = 100; // three result pages: 44, 44 and 12 listings
constexpr int kListingsPerPage = 44;
constexpr int kShopItems = 50; // item pages of 24, 24 and 2 items; page 4 repeats page 3
constexpr int kShopPageSize = 24;
// A request and its two retries.
constexpr int kTries = 3;

// Short enough that an httpFetch exchange whose answer goes quiet gives up at once. Only the cells
// of such answers use it: building a 20 MB answer can keep the simulator quiet for longer.
constexpr std::chrono::milliseconds kQuietIdleLimit{300};
// The request object that reads the shop address waits this long for progress, and tests cannot
// shorten it; a drip meant to be cut by it must be slower still.
constexpr int kObjectIdleLimitMs = 15000;

/// What a fault does to the run.
enum class Effect {
    None,      ///< nothing: late, padded, or under a header block too big for the header buffer
    Mangled,   ///< bytes invalid in the page's encoding behind a title
    Retried,   ///< a passing failure: the request is asked again
    SignedOut, ///< an answer the shop's search page gives a client that may not see the address
    HeldUp,    ///< a sign-in wall, a slider check or a refusal
};

Effect effectOf(FaultType fault, RequestKind kind) {
    switch (fault) {
    case FaultType::Delay:
    case FaultType::HugePage:
    case FaultType::OversizedHeaders:
        return Effect::None;
    case FaultType::InvalidEncoding:
        return Effect::Mangled;
    case FaultType::Garbage:
        // Whole and not a server error: the search page's own answer to a signed-out client.
        return kind == RequestKind::ShopSearchPage ? Effect::SignedOut : Effect::Retried;
    case FaultType::Stall:
    case FaultType::Drip:
    case FaultType::ResetMidBody:
    case FaultType::ServerError:
    case FaultType::TooManyRequests:
    case FaultType::RedirectLoop:
    case FaultType::Cut:
        return Effect::Retried;
    case FaultType::SignInWall:
    case FaultType::SliderCheck:
    case FaultType::Refusal:
        return Effect::HeldUp;
    }
    return Effect::None;
}

/// The cause a passing failure is logged with.
std::string reasonOf(FaultType fault) {
    switch (fault) {
    case FaultType::Stall:
    case FaultType::Drip:
        return "超时";
    case FaultType::ResetMidBody:
    case FaultType::Cut:
        return "连接中断";
    case FaultType::ServerError:
        return "服务器错误";
    case FaultType::TooManyRequests:
        return "请求过多";
    case FaultType::Garbage:
        return "内容不完整";
    case FaultType::RedirectLoop:
        return "重定向过多";
    case FaultType::Delay:
    case FaultType::HugePage:
    case FaultType::OversizedHeaders:
    case FaultType::InvalidEncoding:
    case FaultType::SignInWall:
    case FaultType::SliderCheck:
    case FaultType::Refusal:
        break;
    }
    ADD_FAILURE() << market::faultName(fault) << " is not a passing failure";
    return "";
}

AnswerKind holdUpOf(FaultType fault) {
    switch (fault) {
    case FaultType::SignInWall:
        return AnswerKind::SignInWall;
    case FaultType::SliderCheck:
        return AnswerKind::SliderCheck;
    case FaultType::Refusal:
        return AnswerKind::Refusal;
    case FaultType::Delay:
    case FaultType::Stall:
    case FaultType::Drip:
    case FaultType::ResetMidBody:
    case FaultType::ServerError:
    case FaultType::TooManyRequests:
    case FaultType::Garbage:
    case FaultType::HugePage:
    case FaultType::InvalidEncoding:
    case FaultType::RedirectLoop:
    case FaultType::OversizedHeaders:
    case FaultType::Cut:
        break;
    }
    ADD_FAILURE() << market::faultName(fault) << " is not a hold-up";
    return AnswerKind::Complete;
}

/// The start of the "采集中断：" line of a hold-up, up to the address.
std::string heldUpLine(FaultType fault, const std::string& domain) {
    switch (holdUpOf(fault)) {
    case AnswerKind::SignInWall:
        return "log 采集中断：需要登录 http://login." + domain + "/member/login.jhtml?redirectURL=http";
    case AnswerKind::SliderCheck:
        return "log 采集中断：需要验证（滑块） http://";
    case AnswerKind::Refusal:
        return "log 采集中断：访问被拒绝，请等待约十分钟后再试 http://";
    case AnswerKind::Complete:
    case AnswerKind::PassingFailure:
        break;
    }
    return "";
}

/// Which request of its kind the fault hits: one in the middle of the run where there are several.
int faultedRequest(RequestKind kind) {
    switch (kind) {
    case RequestKind::ResultPage:
    case RequestKind::ShopItemPage:
        return 2;
    case RequestKind::ItemDetail:
        return 3;
    case RequestKind::KeywordFirstLook:
    case RequestKind::ShopAddressPage:
    case RequestKind::ShopSearchPage:
        return 1;
    case RequestKind::SignIn:
    case RequestKind::HomePage:
    case RequestKind::Other:
    case RequestKind::SearchShell:
    case RequestKind::DataApi:
        break;
    }
    ADD_FAILURE() << market::kindName(kind) << " is not a request of the collectors";
    return 1;
}

bool isShopRequest(RequestKind kind) {
    return kind == RequestKind::ShopAddressPage || kind == RequestKind::ShopSearchPage ||
           kind == RequestKind::ShopItemPage;
}

/// "reset-mid-body" -> "ResetMidBody".
std::string camelCase(const std::string& name) {
    std::string out;
    bool upper = true;
    for (const char c : name) {
        if (c == '-') {
            upper = true;
        } else {
            out += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
    }
    return out;
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
    std::string name = camelCase(market::faultName(std::get<0>(info.param)));
    name[0] = char(std::tolower(static_cast<unsigned char>(name[0])));
    return name + "On" + camelCase(market::kindName(std::get<1>(info.param)));
}

Rows slice(const Rows& rows, std::size_t from, std::size_t to) {
    return Rows(rows.begin() + std::ptrdiff_t(std::min(from, rows.size())),
                rows.begin() + std::ptrdiff_t(std::min(to, rows.size())));
}

/// Rows numbered 1, 2, 3, ... as the collector numbers what it appends.
Rows numbered(Rows rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i][0] = std::to_string(i + 1);
    }
    return rows;
}

Rows joined(std::initializer_list<Rows> parts) {
    Rows all;
    for (const Rows& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<std::string> lastOf(const std::vector<std::string>& lines, std::size_t count) {
    return std::vector<std::string>(lines.end() - std::ptrdiff_t(std::min(count, lines.size())), lines.end());
}

bool isRetryLine(const std::string& call) {
    return call.starts_with("log ") && call.find("，重试 ") != std::string::npos;
}

/// A run that meets faults of the simulator on one request of one kind, after a fault-free run
/// of the same settings whose result is the measure.
class FaultMatrix : public CollectorFixture, public ::testing::WithParamInterface<Cell> {
protected:
    void SetUp() override {
        CollectorFixture::SetUp();
        savedIdleLimit_ = fetchIdleLimit();
        CookieStore::shared().clear();
        server.setKeyword(kKeyword, {.listingCount = kListings});
        server.setShop(kShopId, {.itemCount = kShopItems,
                                 .pageSize = kShopPageSize,
                                 .layout = ShopLayout::Plain,
                                 .nick = "小店"});
        settings.setPageLimit(10);
        settings.setQuerySuffix("&tab=all");
    }

    void TearDown() override {
        setFetchIdleLimit(savedIdleLimit_);
        CookieStore::shared().clear();
    }

    std::string shopAddress() const { return server.url("shop" + kShopId, "/"); }

    /// Signs in as a user would in the browser pane, through the shared cookie store.
    void signIn() {
        httpFetch("http://login." + server.domain() + "/member/login.jhtml?TPL_username=buyer&redirectURL=" +
                  "http%3A%2F%2Fwww." + server.domain() + "%2F");
    }

    RunOutcome collect(RequestKind kind) { return run(isShopRequest(kind) ? &collectShop : &collectKeyword); }

    /// The fault-free run of the cell's mode; the table keeps its rows for the faulted run, as the
    /// window would.
    RecordingSink cleanRun(RequestKind kind) {
        if (isShopRequest(kind)) {
            signIn();
            settings.setKeyword(shopAddress());
        } else {
            settings.setKeyword(gbk(kKeyword));
        }
        EXPECT_EQ(collect(kind), RunOutcome::Finished);
        RecordingSink clean = view;
        EXPECT_EQ(clean.rows.size(), std::size_t(isShopRequest(kind) ? kShopItems : kListings));
        server.clearRequests();
        view = {};
        view.rows = clean.rows;
        return clean;
    }

    void addFault(FaultType fault, RequestKind kind, int count) {
        if (fault == FaultType::Stall || fault == FaultType::Drip) {
            setFetchIdleLimit(kQuietIdleLimit);
        }
        market::FaultRule rule;
        rule.type = fault;
        rule.kind = kind;
        rule.firstRequest = faultedRequest(kind);
        rule.count = count;
        rule.delayMs = 500;
        rule.dripIntervalMs = kind == RequestKind::ShopAddressPage ? kObjectIdleLimitMs + 1000 : 1000;
        server.addFault(rule);
    }

    bool faultHit(FaultType fault, RequestKind kind) const {
        const auto requests = requestsOf(kind);
        return std::any_of(requests.begin(), requests.end(),
                           [fault](const market::RequestRecord& r) { return r.fault == fault; });
    }

    /// The rows of page `page` (from 1) of a fault-free run.
    static Rows pageOf(const RecordingSink& clean, RequestKind kind, int page) {
        const int size = isShopRequest(kind) ? kShopPageSize : kListingsPerPage;
        return slice(clean.rows, std::size_t((page - 1) * size), std::size_t(page * size));
    }

    /// Invalid bytes in the first title of page 2: that title keeps its text with the bad bytes
    /// behind it, and everything else is as in the fault-free run.
    void expectOnlyTitleMangled(const RecordingSink& clean, std::size_t row) {
        Rows expected = clean.rows;
        const std::string& title = view.rows.at(row)[2];
        EXPECT_THAT(title, StartsWith(expected[row][2]));
        EXPECT_NE(title, expected[row][2]) << "the invalid bytes show behind the title";
        expected[row][2] = title;
        EXPECT_EQ(view.rows, expected);
        EXPECT_EQ(view.callsStartingWith("log"), clean.callsStartingWith("log"));
    }

    void expectMangled(RequestKind kind, const RecordingSink& clean, RunOutcome outcome) {
        EXPECT_EQ(outcome, RunOutcome::Finished);
        if (kind == RequestKind::ResultPage) {
            expectOnlyTitleMangled(clean, kListingsPerPage);
        } else if (kind == RequestKind::ShopItemPage) {
            expectOnlyTitleMangled(clean, kShopPageSize);
        } else {
            EXPECT_EQ(view.calls, clean.calls);
        }
    }

    /// Exactly the fault-free run, and one retry line naming the cause.
    void expectRetriedOnce(FaultType fault, const RecordingSink& clean, RunOutcome outcome) {
        EXPECT_EQ(outcome, RunOutcome::Finished);
        std::vector<std::string> retries;
        std::vector<std::string> rest;
        for (const std::string& call : view.calls) {
            (isRetryLine(call) ? retries : rest).push_back(call);
        }
        EXPECT_THAT(retries, ElementsAre(StartsWith("log " + reasonOf(fault) + "，重试 1/2：http://")));
        EXPECT_EQ(rest, clean.calls);
    }

    /// The first look found no address: the browser is uncovered for a sign-in, attempt 1 finds it,
    /// the window narrows again and the walk is that of the fault-free run.
    void expectSignedOutAnswer(const RecordingSink& clean, RunOutcome outcome) {
        EXPECT_EQ(outcome, RunOutcome::Finished);
        std::vector<std::string> expected = clean.calls;
        const auto nick = std::find(expected.begin(), expected.end(), "log Userid：小店");
        ASSERT_NE(nick, expected.end());
        expected.insert(nick + 1,
                        {"log 获取地址失败，请登录TB账号继续！", "browser " + shopAddress(), "width 1298"});
        EXPECT_EQ(view.calls, expected);
    }

    /// The rows shown before the held-up request, and no summary.
    void expectHeldUp(FaultType fault, RequestKind kind, const RecordingSink& clean, RunOutcome outcome) {
        EXPECT_EQ(outcome, RunOutcome::HeldUp);
        EXPECT_EQ(end.holdUp, holdUpOf(fault));
        const std::string line = heldUpLine(fault, server.domain());
        EXPECT_THAT(view.calls.back(), StartsWith(line));
        EXPECT_EQ(view.callsStartingWith("status").back(), "status " + view.calls.back().substr(4));
        const std::string address = view.calls.back().substr(view.calls.back().rfind(' ') + 1);
        EXPECT_EQ(utf8(end.clearAddress), address);
        if (fault == FaultType::SliderCheck) {
            EXPECT_THAT(address, HasSubstr("/_____tmd_____/punish?x5secdata="));
        } else if (fault == FaultType::Refusal) {
            EXPECT_THAT(address, HasSubstr("action=deny"));
        }
        EXPECT_TRUE(view.callsStartingWith("log 采集完毕").empty());
        EXPECT_TRUE(view.callsStartingWith("log 获取完毕").empty());

        switch (kind) {
        case RequestKind::KeywordFirstLook:
            EXPECT_EQ(view.rows, clean.rows) << "the table keeps the rows of the previous run";
            EXPECT_TRUE(view.callsStartingWith("clearRows").empty());
            break;
        case RequestKind::ResultPage:
        case RequestKind::ShopItemPage:
            EXPECT_EQ(view.rows, pageOf(clean, kind, 1));
            break;
        case RequestKind::ItemDetail: {
            // The third row was shown before its figure was asked for; it stays, without one.
            Rows expected = slice(clean.rows, 0, 3);
            expected[2][4] = "";
            EXPECT_EQ(view.rows, expected);
            break;
        }
        case RequestKind::ShopAddressPage:
        case RequestKind::ShopSearchPage:
            EXPECT_TRUE(view.rows.empty());
            break;
        case RequestKind::SignIn:
        case RequestKind::HomePage:
        case RequestKind::Other:
        case RequestKind::SearchShell:
        case RequestKind::DataApi:
            ADD_FAILURE() << "not a request of the collectors";
            break;
        }
    }

    /// A request still failing after its retries: the run names the gap, or ends without a
    /// summary where it cannot go on without the answer.
    void expectGap(FaultType fault, RequestKind kind, const RecordingSink& clean, RunOutcome outcome) {
        const std::string reason = reasonOf(fault);
        EXPECT_EQ(view.callsStartingWith("log " + reason + "，重试").size(), 2u);
        const auto logs = view.callsStartingWith("log");
        switch (kind) {
        case RequestKind::KeywordFirstLook:
            EXPECT_EQ(outcome, RunOutcome::NoResults);
            EXPECT_THAT(lastOf(logs, 2),
                        ElementsAre("log 获取页数失败！", "log 原因：" + reason + "，已重试 2 次"));
            EXPECT_EQ(view.rows, clean.rows);
            break;
        case RequestKind::ShopAddressPage:
        case RequestKind::ShopSearchPage:
            EXPECT_EQ(outcome, RunOutcome::NoResults);
            EXPECT_THAT(lastOf(logs, 2),
                        ElementsAre("log 获取地址失败！返回！", "log 原因：" + reason + "，已重试 2 次"));
            EXPECT_TRUE(view.rows.empty());
            break;
        case RequestKind::ResultPage:
        case RequestKind::ShopItemPage: {
            EXPECT_EQ(outcome, RunOutcome::FinishedWithGaps);
            const Rows expected = numbered(joined({pageOf(clean, kind, 1), pageOf(clean, kind, 3)}));
            EXPECT_EQ(view.rows, expected);
            const std::string rows = std::to_string(expected.size());
            const std::string summary = kind == RequestKind::ResultPage
                                            ? "log 采集完毕，共计：" + rows + " 条数据！"
                                            : "log 获取完毕，4 页 " + rows + " 条数据！";
            EXPECT_THAT(lastOf(logs, 2), ElementsAre(summary, "log 未完成：第 2 页（" + reason + "）"));
            EXPECT_EQ(utf8(end.gaps), "第 2 页（" + reason + "）");
            break;
        }
        case RequestKind::ItemDetail: {
            EXPECT_EQ(outcome, RunOutcome::FinishedWithGaps);
            Rows expected = clean.rows;
            expected[2][4] = "";
            EXPECT_EQ(view.rows, expected) << "the row keeps its place, with an empty figure";
            EXPECT_THAT(lastOf(logs, 2), ElementsAre("log 采集完毕，共计：100 条数据！",
                                                     "log 未完成：销量 1 条（" + reason + "）"));
            break;
        }
        case RequestKind::SignIn:
        case RequestKind::HomePage:
        case RequestKind::Other:
        case RequestKind::SearchShell:
        case RequestKind::DataApi:
            ADD_FAILURE() << "not a request of the collectors";
            break;
        }
        EXPECT_EQ(end.holdUp, AnswerKind::Complete);
    }

private:
    std::chrono::milliseconds savedIdleLimit_{};
};

/// A fault that hits one request once.
class FaultOnce : public FaultMatrix {};

TEST_P(FaultOnce, isRetriedOrHandedOnAndLeavesEveryOtherAnswerAsItWas) {
    const auto [fault, kind] = GetParam();
    const RecordingSink clean = cleanRun(kind);
    addFault(fault, kind, 1);

    const RunOutcome outcome = collect(kind);

    ASSERT_TRUE(faultHit(fault, kind));
    switch (effectOf(fault, kind)) {
    case Effect::None:
        EXPECT_EQ(outcome, RunOutcome::Finished);
        EXPECT_EQ(view.calls, clean.calls);
        break;
    case Effect::Mangled:
        expectMangled(kind, clean, outcome);
        break;
    case Effect::Retried:
        expectRetriedOnce(fault, clean, outcome);
        break;
    case Effect::SignedOut:
        expectSignedOutAnswer(clean, outcome);
        break;
    case Effect::HeldUp:
        expectHeldUp(fault, kind, clean, outcome);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFaultOnEveryRequestKind, FaultOnce,
    ::testing::Combine(::testing::Values(FaultType::Delay, FaultType::Stall, FaultType::Drip,
                                         FaultType::ResetMidBody, FaultType::ServerError, FaultType::Garbage,
                                         FaultType::HugePage, FaultType::InvalidEncoding,
                                         FaultType::RedirectLoop, FaultType::OversizedHeaders,
                                         FaultType::SignInWall, FaultType::SliderCheck, FaultType::Refusal,
                                         FaultType::Cut),
                       ::testing::Values(RequestKind::KeywordFirstLook, RequestKind::ResultPage,
                                         RequestKind::ItemDetail, RequestKind::ShopAddressPage,
                                         RequestKind::ShopSearchPage, RequestKind::ShopItemPage)),
    cellName);

/// A passing failure that outlasts the retries of its request.
class PersistentFault : public FaultMatrix {};

TEST_P(PersistentFault, namesTheGapOrEndsWithTheCause) {
    const auto [fault, kind] = GetParam();
    const RecordingSink clean = cleanRun(kind);
    addFault(fault, kind, kTries);

    const RunOutcome outcome = collect(kind);

    ASSERT_TRUE(faultHit(fault, kind));
    expectGap(fault, kind, clean, outcome);
}

INSTANTIATE_TEST_SUITE_P(
    PassingFailuresOnEveryRequestKind, PersistentFault,
    ::testing::Combine(::testing::Values(FaultType::ServerError, FaultType::Cut, FaultType::ResetMidBody),
                       ::testing::Values(RequestKind::KeywordFirstLook, RequestKind::ResultPage,
                                         RequestKind::ItemDetail, RequestKind::ShopAddressPage,
                                         RequestKind::ShopSearchPage, RequestKind::ShopItemPage)),
    cellName);

} // namespace
} // namespace velmora::test
