#include "cliFixture.h"

#include "output/ResultRow.h"
#include "rowReaders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace velmora {
namespace {

using market::RequestRecord;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kCookiesHeader = "# Netscape HTTP Cookie File\n";

/// Lets a test thread wait for the simulator to hold a request up.
class HoldUpWatch {
public:
    explicit HoldUpWatch(market::MarketServer& server) : server_(server) {
        server_.setRequestObserver([this](const RequestRecord& record) {
            if (record.fault == market::FaultType::SliderCheck) {
                std::lock_guard lock(mutex_);
                ++heldUp_;
                changed_.notify_all();
            }
        });
    }
    ~HoldUpWatch() { server_.setRequestObserver(nullptr); }

    /// True once a request was held up, within a bound that only a broken run reaches.
    bool waitForHoldUp() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return heldUp_ > 0; });
    }

private:
    market::MarketServer& server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int heldUp_ = 0;
};

bool carriesClearance(const RequestRecord& record) {
    return record.header("Cookie").find("x5sec=") != std::string::npos;
}

class WaitForCookies : public test::CliFixture {
protected:
    /// The cookies file a person exports after dragging the slider: x5sec for the whole domain.
    void writeClearance(const std::string& path) const {
        const std::string domain = server.domain().substr(0, server.domain().find(':'));
        std::ofstream(path) << kCookiesHeader << '.' << domain << "\tTRUE\t/\tFALSE\t0\tx5sec\t"
                            << "7b2273223a2231227d\n";
    }
};

TEST_F(WaitForCookies, SliderClearedThroughTheFileFinishesWithEveryRowAtFullPace) {
    server.setKeyword("cli held", {.listingCount = 13});
    const auto expected = keywordRows(server.listings("cli held"));
    const std::string cookies = file("cookies.txt");
    std::ofstream(cookies) << kCookiesHeader;
    // The first look, the page and ten details go through; the eleventh detail meets the slider.
    server.setChallengeAfter(12);

    HoldUpWatch watch(server);
    std::size_t requestsWhenWritten = 0;
    Clock::time_point writtenAt;
    std::thread person([&] {
        ASSERT_TRUE(watch.waitForHoldUp());
        // Long enough for a run that kept asking to show itself in the log.
        std::this_thread::sleep_for(milliseconds(400));
        requestsWhenWritten = server.requests().size();
        writtenAt = Clock::now();
        writeClearance(cookies);
    });
    const test::CliResult result = run({"--cookies", cookies, "--wait-for-cookies", "cli held"});
    person.join();

    EXPECT_EQ(result.status, kExitFinished) << result.err;
    std::vector<std::vector<std::string>> withHeader = {{kColumnTitles.begin(), kColumnTitles.end()}};
    withHeader.insert(withHeader.end(), expected.begin(), expected.end());
    EXPECT_EQ(test::readCsv(result.out), withHeader);

    const auto messages = test::logMessages(result.err);
    const auto handOffLine = std::find_if(messages.begin(), messages.end(),
                                          [](const std::string& m) { return m.starts_with("需要验证："); });
    ASSERT_NE(handOffLine, messages.end()) << result.err;
    EXPECT_THAT(*handOffLine, testing::HasSubstr("/_____tmd_____/punish?x5secdata="));
    ASSERT_NE(handOffLine + 1, messages.end());
    EXPECT_EQ(handOffLine[1], "验证通过，继续采集");
    EXPECT_EQ(messages.back(), "采集完毕，共计：13 条数据！");
    EXPECT_THAT(test::notices(result.err),
                testing::Contains(testing::AllOf(testing::StartsWith("velmora-cli: open http://hws.m."),
                                                 testing::HasSubstr("drag the slider"),
                                                 testing::HasSubstr(cookies))));

    // Nothing but the held request goes out while the run waits; then the same request, cleared.
    const std::vector<RequestRecord> requests = server.requests();
    const auto held = std::find_if(requests.begin(), requests.end(), [](const RequestRecord& r) {
        return r.fault == market::FaultType::SliderCheck;
    });
    ASSERT_NE(held, requests.end());
    const std::size_t heldAt = std::size_t(held - requests.begin());
    EXPECT_EQ(requestsWhenWritten, heldAt + 1);
    ASSERT_LT(heldAt + 1, requests.size());
    EXPECT_EQ(requests[heldAt + 1].target, held->target);
    EXPECT_TRUE(carriesClearance(requests[heldAt + 1]));
    EXPECT_GE(requests[heldAt + 1].received, writtenAt);
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const RequestRecord& r) { return r.fault.has_value(); }),
              1);

    // One hold-up may come from a marketplace that counts requests, whatever their pace: the run only
    // learns from it and carries on at full pace.
    EXPECT_EQ(requests.size(), heldAt + 4);
    EXPECT_THAT(messages, testing::Not(testing::Contains(testing::StartsWith("放慢采集"))));
}

TEST_F(WaitForCookies, AFileWrittenWhileTheRequestIsAskedAgainStillCountsWhenItIsHeldAgain) {
    server.setKeyword("cli gap", {.listingCount = 5});
    const auto expected = keywordRows(server.listings("cli gap"));
    const std::string cookies = file("cookies.txt");
    std::ofstream(cookies) << kCookiesHeader;
    server.setChallengeAfter(4);
    const std::string domain = server.domain().substr(0, server.domain().find(':'));
    // The person first exports cookies that clear nothing; the run loads them and asks again, and the
    // export that clears the slider is written while that request is under way.
    std::mutex mutex;
    std::condition_variable held;
    int heldUp = 0;
    server.setRequestObserver([&](const RequestRecord& record) {
        if (record.fault != market::FaultType::SliderCheck) {
            return;
        }
        std::lock_guard lock(mutex);
        if (++heldUp == 2) {
            writeClearance(cookies);
        }
        held.notify_all();
    });
    std::thread person([&] {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(held.wait_for(lock, std::chrono::seconds(30), [&] { return heldUp > 0; }));
        std::ofstream(cookies) << kCookiesHeader << '.' << domain << "\tTRUE\t/\tFALSE\t0\tcna\t1\n";
    });
    // A run that misses the second export would wait its ten minutes; this ends it much sooner.
    auto stop = std::make_shared<CancelToken>();
    std::thread watchdog([stop] {
        if (!stop->waitFor(std::chrono::seconds(30))) {
            stop->cancel();
        }
    });
    const test::CliResult result =
        run({"--cookies", cookies, "--wait-for-cookies", "cli gap"}, nullptr, false, stop);
    stop->cancel();
    watchdog.join();
    person.join();
    server.setRequestObserver(nullptr);

    EXPECT_EQ(result.status, kExitFinished) << result.err;
    EXPECT_EQ(test::readCsv(result.out).size(), 1u + expected.size());
    EXPECT_EQ(heldUp, 2);
}

TEST_F(WaitForCookies, StopWhileWaitingEndsAtOnceWithoutTheHeldRow) {
    server.setKeyword("cli held stop", {.listingCount = 5});
    const std::string cookies = file("cookies.txt");
    std::ofstream(cookies) << kCookiesHeader;
    server.setChallengeAfter(4);
    auto stop = std::make_shared<CancelToken>();

    HoldUpWatch watch(server);
    std::thread person([&] {
        ASSERT_TRUE(watch.waitForHoldUp());
        stop->cancel();
    });
    const test::CliResult result =
        run({"--cookies", cookies, "--wait-for-cookies", "cli held stop"}, nullptr, false, stop);
    person.join();

    EXPECT_EQ(result.status, kExitInterrupted);
    EXPECT_EQ(test::readCsv(result.out).size(), 1u + 2u) << "the header and the two rows before the hold-up";
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(WaitForCookies, ShopSignInAfterTheTwentyAttemptsComesThroughTheFile) {
    const std::string shopId = "123458";
    market::ShopSettings shop = server.shopSettings(shopId);
    shop.itemCount = 5;
    shop.layout = market::ShopLayout::Plain;
    server.setShop(shopId, shop);
    const std::string cookies = file("cookies.txt");
    std::ofstream(cookies) << kCookiesHeader;
    // The first look and the twenty attempts find no search address; then the run waits for the file.
    std::mutex mutex;
    std::condition_variable attemptsDone;
    int searches = 0;
    server.setRequestObserver([&](const RequestRecord& record) {
        if (record.kind == market::RequestKind::ShopSearchPage) {
            std::lock_guard lock(mutex);
            if (++searches == 21) {
                attemptsDone.notify_all();
            }
        }
    });
    std::thread person([&] {
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(
                attemptsDone.wait_for(lock, std::chrono::seconds(30), [&] { return searches >= 21; }));
        }
        std::this_thread::sleep_for(milliseconds(300));
        // The fixture's sign-in file is the same cookies.txt: the person exports the signed-in browser to it.
        signInCookiesFile();
    });
    const test::CliResult result =
        run({"--cookies", cookies, "--wait-for-cookies", server.url("shop" + shopId, "/")});
    person.join();
    server.setRequestObserver(nullptr);

    EXPECT_EQ(result.status, kExitFinished) << result.err;
    EXPECT_EQ(test::readCsv(result.out).size(), 1u + 5u);
    EXPECT_EQ(requestsOfKind(market::RequestKind::ShopSearchPage), 22)
        << "the attempts and one after the file";
    EXPECT_THAT(test::logMessages(result.err), testing::Not(testing::Contains("获取地址失败！返回！")));
}

TEST_F(WaitForCookies, DelayPacesEveryRequestAfterTheFirst) {
    server.setKeyword("cli paced", {.listingCount = 3});
    const test::CliResult result = run({"--delay", "0.2-0.3", "cli paced"});
    EXPECT_EQ(result.status, kExitFinished) << result.err;

    const std::vector<RequestRecord> requests = server.requests();
    ASSERT_EQ(requests.size(), 5u) << "the first look, the page and three details";
    for (std::size_t at = 1; at < requests.size(); ++at) {
        EXPECT_GE(requests[at].received - requests[at - 1].received, milliseconds(200)) << at;
    }
}

} // namespace
} // namespace velmora
