#include "cliFixture.h"

#include "cli/runCli.h"
#include "rowReaders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using market::RequestKind;

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LongRun : public test::CliFixture {
protected:
    std::string output() const { return file("rows.csv"); }

    /// How often each address of a kind was asked for.
    std::map<std::string, int> askedOf(RequestKind kind) const {
        std::map<std::string, int> asked;
        for (const market::RequestRecord& record : server.requests()) {
            if (record.kind == kind) {
                ++asked[record.target];
            }
        }
        return asked;
    }

    /// A cookies.txt holding the cookie a solved slider check leaves.
    std::string clearanceCookies() const {
        const std::string path = file("clearance.txt");
        const std::string domain = server.domain().substr(0, server.domain().find(':'));
        std::ofstream(path) << "# Netscape HTTP Cookie File\n." << domain
                            << "\tTRUE\t/\tFALSE\t0\tx5sec\t7b7d\n";
        return path;
    }
};

struct DiskCase {
    const char* name;
    std::function<void(market::MarketServer&, std::shared_ptr<CancelToken>)> setUp;
    std::vector<std::string> args;
    int status;
    bool replaced; ///< FILE holds the new rows, and nothing is left beside it
};

class OutputOnDisk : public LongRun, public testing::WithParamInterface<DiskCase> {};

TEST_P(OutputOnDisk, replacesTheFileOnlyWhenTheRunFinished) {
    const DiskCase& c = GetParam();
    std::ofstream(output()) << "yesterday's rows\n";
    const auto stop = std::make_shared<CancelToken>();
    c.setUp(server, stop);
    std::vector<std::string> args = {"--output", output(), "--pages", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const test::CliResult result = run(args, nullptr, false, stop);

    EXPECT_EQ(result.status, c.status) << result.err;
    const bool keptBeside = fs::exists(output() + ".part") && fs::exists(output() + ".state");
    if (c.replaced) {
        EXPECT_NE(contentOf(output()), "yesterday's rows\n");
        EXPECT_THAT(contentOf(output()), testing::StartsWith("\xEF\xBB\xBF"));
        EXPECT_FALSE(fs::exists(output() + ".part"));
        EXPECT_FALSE(fs::exists(output() + ".state"));
    } else {
        EXPECT_EQ(contentOf(output()), "yesterday's rows\n");
        EXPECT_TRUE(keptBeside) << "the rows so far and the checkpoint stay for --resume";
    }
}

market::FaultRule failing(RequestKind kind, int count) {
    market::FaultRule rule;
    rule.type = market::FaultType::ServerError;
    rule.kind = kind;
    rule.count = count;
    return rule;
}

INSTANTIATE_TEST_SUITE_P(
    ExitStatuses, OutputOnDisk,
    testing::Values(
        DiskCase{
            "finished", [](market::MarketServer&, std::shared_ptr<CancelToken>) {}, {"pages2 disk"}, 0, true},
        DiskCase{"finishedWithGaps",
                 [](market::MarketServer& s, std::shared_ptr<CancelToken>) {
                     s.addFault(failing(RequestKind::ItemDetail, 3));
                 },
                 {"pages2 disk"},
                 4,
                 true},
        DiskCase{"noPageCount",
                 [](market::MarketServer&, std::shared_ptr<CancelToken>) {},
                 {"nopager disk"},
                 1,
                 false},
        DiskCase{"heldUp",
                 [](market::MarketServer& s, std::shared_ptr<CancelToken>) { s.setChallengeAfter(30); },
                 {"pages2 disk"},
                 3,
                 false},
        DiskCase{"interrupted",
                 [](market::MarketServer& s, std::shared_ptr<CancelToken> stop) {
                     s.setRequestObserver([stop](const market::RequestRecord& record) {
                         if (record.number == 20) {
                             stop->cancel();
                         }
                     });
                 },
                 {"pages2 disk"},
                 130,
                 false}),
    [](const testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

TEST_F(LongRun, aResumeAfterAHoldUpAsksNothingTwiceAndEndsWithTheFileOfAnUninterruptedRun) {
    const std::vector<std::string> args = {"--pages", "3", "pages3 resume"};
    std::vector<std::string> whole = {"--output", file("whole.csv")};
    whole.insert(whole.end(), args.begin(), args.end());
    ASSERT_EQ(run(whole).status, kExitFinished);
    server.clearRequests();

    // Held up twice: in the middle of page 2's figures, then again on page 3.
    server.setChallengeAfter(70);
    std::vector<std::string> first = {"--output", output()};
    first.insert(first.end(), args.begin(), args.end());
    ASSERT_EQ(run(first).status, kExitHeldUp);
    server.setChallengeAfter(30);
    ASSERT_EQ(runAsGiven({"--resume", output()}).status, kExitHeldUp);
    server.setChallengeAfter(0);
    const test::CliResult last = runAsGiven({"--resume", output()});
    ASSERT_EQ(last.status, kExitFinished) << last.err;

    EXPECT_EQ(contentOf(output()), contentOf(file("whole.csv")));
    EXPECT_FALSE(fs::exists(output() + ".part"));
    EXPECT_FALSE(fs::exists(output() + ".state"));
    int figuresTwice = 0;
    std::map<std::string, int> answered;
    for (const market::RequestRecord& record : server.requests()) {
        if (record.kind == RequestKind::ItemDetail && !record.fault) {
            figuresTwice += ++answered[record.target] == 2;
        }
    }
    EXPECT_EQ(figuresTwice, 0) << "no figure is looked up twice";
    const auto pages = askedOf(RequestKind::ResultPage);
    EXPECT_EQ(pages.size(), 3u);
    int pagesAskedTwice = 0;
    for (const auto& [target, times] : pages) {
        pagesAskedTwice += times > 1;
    }
    EXPECT_LE(pagesAskedTwice, 2) << "only the pages the hold-ups interrupted";
    EXPECT_THAT(test::logMessages(last.err).back(), testing::StartsWith("采集完毕，共计：132 条数据！"));
}

TEST_F(LongRun, aShopRunCarriesOnFromThePageItStoppedOn) {
    const std::string shopId = "123458";
    market::ShopSettings shop = server.shopSettings(shopId);
    shop.itemCount = 60;
    shop.pageSize = 24;
    shop.layout = market::ShopLayout::Plain;
    server.setShop(shopId, shop);
    const std::string cookies = signInCookiesFile();
    const std::string address = server.url("shop" + shopId, "/");
    ASSERT_EQ(run({"--cookies", cookies, "--output", file("whole.csv"), address}).status, kExitFinished);

    market::FaultRule wall;
    wall.type = market::FaultType::SliderCheck;
    wall.kind = RequestKind::ShopItemPage;
    wall.firstRequest = 2;
    server.addFault(wall);
    ASSERT_EQ(run({"--cookies", cookies, "--output", output(), address}).status, kExitHeldUp);
    server.clearFaults();
    server.clearRequests();
    const test::CliResult resumed = runAsGiven({"--resume", output(), "--cookies", cookies});
    ASSERT_EQ(resumed.status, kExitFinished) << resumed.err;

    EXPECT_EQ(contentOf(output()), contentOf(file("whole.csv")));
    const auto pages = askedOf(RequestKind::ShopItemPage);
    for (const auto& [target, times] : pages) {
        EXPECT_THAT(target, testing::Not(testing::EndsWith("pageNo=1"))) << "page 1 was complete";
        EXPECT_EQ(times, 1) << target;
    }
}

TEST_F(LongRun, priceBandsCollectACatalogueBeyondTheCapWholeAndEachItemOnce) {
    const std::string keyword = "pages130 bands";
    ASSERT_EQ(server.pageCount(keyword), 100) << "the marketplace shows 100 pages";
    const auto all = server.listings(keyword);
    ASSERT_EQ(all.size(), 130u * 44u);

    const test::CliResult result =
        run({"--split-prices", "--pages", "200", "--format", "tsv", "--output", output(), keyword});

    ASSERT_EQ(result.status, kExitFinished) << result.err;
    const auto rows = test::readTsv(contentOf(output()));
    ASSERT_EQ(rows.size(), all.size() + 1);
    std::set<std::string> links;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], std::to_string(i)) << "numbering runs on across the bands";
        links.insert(rows[i][1]);
    }
    std::set<std::string> expected;
    for (const market::Listing& listing : all) {
        expected.insert(test::linkCell(listing.detailUrl));
    }
    EXPECT_EQ(links, expected);
    const auto messages = test::logMessages(result.err);
    const auto bands = std::count_if(messages.begin(), messages.end(),
                                     [](const std::string& m) { return m.starts_with("价格区间 "); });
    EXPECT_GE(bands, 2);
}

TEST_F(LongRun, aRunInPriceBandsResumesToTheFileOfAnUninterruptedOne) {
    const std::vector<std::string> args = {"--split-prices", "--pages", "200", "pages120 bands"};
    std::vector<std::string> whole = {"--output", file("whole.csv")};
    whole.insert(whole.end(), args.begin(), args.end());
    ASSERT_EQ(run(whole).status, kExitFinished);

    server.setChallengeAfter(3000);
    std::vector<std::string> first = {"--output", output()};
    first.insert(first.end(), args.begin(), args.end());
    ASSERT_EQ(run(first).status, kExitHeldUp);
    server.setChallengeAfter(0);
    const test::CliResult resumed = runAsGiven({"--resume", output()});
    ASSERT_EQ(resumed.status, kExitFinished) << resumed.err;

    EXPECT_EQ(contentOf(output()), contentOf(file("whole.csv")));
}

TEST_F(LongRun, aDeviceTakesTheRowsAsTheyComeAndStaysADevice) {
    EXPECT_EQ(run({"--output", "/dev/null", "--pages", "1", "pages1 device"}).status, kExitFinished);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists("/dev/null.part"));
    EXPECT_FALSE(fs::exists("/dev/null.state"));
}

TEST_F(LongRun, aResumeTakesNoOtherRunOptions) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--resume", "x.csv", "--pages", "3"},
          std::vector<std::string>{"--resume", "x.csv", "keyword"},
          std::vector<std::string>{"--resume", "x.csv", "--tmall-only"}}) {
        EXPECT_EQ(runAsGiven(args).status, kExitInvalidInput);
    }
    const test::CliResult missing = runAsGiven({"--resume", file("never.csv")});
    EXPECT_EQ(missing.status, kExitInvalidInput);
    EXPECT_THAT(missing.err, testing::HasSubstr("never.csv.state"));
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace velmora
