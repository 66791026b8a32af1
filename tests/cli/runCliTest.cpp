/*
 * Runs the CLI in process against the marketplace simulator and checks its standard output, the
 * log and notice lines on standard error, its exit status, and the requests it sent. Expected rows
 * come from the simulator itself, through keywordRows for searches or shop items for shops, and
 * are compared with what readCsv, readTsv or readJsonLines parse back out of the output.
 * Parameterized suites cover every output format, the ways a run can end, and the invalid inputs.
 * Single tests cover the search options, the filter, shop runs, output files and failing streams,
 * a stop, terminal progress, and help.
 */
#include "cliFixture.h"

#include "cli/cliOptions.h"
#include "collectors/Endpoints.h"
#include "output/ResultRow.h"
#include "output/rowLines.h"
#include "rowReaders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace velmora {
namespace {

using market::RequestKind;
using Rows = std::vector<std::vector<std::string>>;

// CSV and TSV output begin with a row of these titles, while JSON lines are read back through the
// keys and carry no header row.
const std::vector<std::string> kTitles(kColumnTitles.begin(), kColumnTitles.end());
const std::vector<std::string> kKeys(kColumnKeys.begin(), kColumnKeys.end());

// Puts the title row first so the result compares directly with what readCsv and readTsv return.
Rows withHeader(Rows rows) {
    rows.insert(rows.begin(), kTitles);
    return rows;
}

class CliRun : public test::CliFixture {};

struct FormatCase {
    const char* name;
    LineFormat format;
};

class CliFormatTest : public test::CliFixture, public testing::WithParamInterface<FormatCase> {};

TEST_P(CliFormatTest, KeywordRunWritesHeaderAndEveryRowAndExitsZero) {
    server.setKeyword("cli format", {.listingCount = 5});
    // The names are indexed by the enum's integer value, so this order relies on LineFormat
    // declaring Csv, Tsv and JsonLines in that order.
    const char* names[] = {"csv", "tsv", "jsonl"};
    const test::CliResult result = run({"--format", names[int(GetParam().format)], "cli format"});

    EXPECT_EQ(result.status, kExitFinished) << result.err;
    const Rows expected = keywordRows(server.listings("cli format"));
    ASSERT_EQ(expected.size(), 5u);
    switch (GetParam().format) {
    case LineFormat::Csv:
        EXPECT_EQ(test::readCsv(result.out), withHeader(expected));
        break;
    case LineFormat::Tsv:
        EXPECT_EQ(test::readTsv(result.out), withHeader(expected));
        break;
    case LineFormat::JsonLines:
        EXPECT_EQ(test::readJsonLines(result.out, kKeys), expected);
        break;
    }
    // The log must hold exactly these four messages: the start, the keyword with its page count,
    // the page progress, and the summary with its row count.
    EXPECT_EQ(test::logMessages(result.err),
              (std::vector<std::string>{"搜索关键词开始！", "关键词：cli format 页数：1", "1/1",
                                        "采集完毕，共计：5 条数据！"}));
    EXPECT_TRUE(test::notices(result.err).empty());
    // Without a terminal, standard error must contain no carriage return, so no progress line is
    // drawn.
    EXPECT_EQ(result.err.find('\r'), std::string::npos) << "no progress line off a terminal";
}

INSTANTIATE_TEST_SUITE_P(Formats, CliFormatTest,
                         testing::Values(FormatCase{"Csv", LineFormat::Csv},
                                         FormatCase{"Tsv", LineFormat::Tsv},
                                         FormatCase{"JsonLines", LineFormat::JsonLines}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliRun, SortPriceTmallAndPagesShapeTheSearchAsTheWindowsBoxesDo) {
    server.setKeyword("cli options", {.listingCount = 400});
    const test::CliResult result = run({"--sort", "sales", "--price-low", "10", "--price-high", "500",
                                        "--tmall-only", "--pages", "1", "cli options"});
    EXPECT_EQ(result.status, kExitFinished) << result.err;

    // These options mirror the flags above, so the simulator yields the same ordered listings the
    // CLI should see.
    const market::SearchOptions options{.bySales = true, .minPrice = 10, .maxPrice = 500, .tmallOnly = true};
    auto listings = server.listings("cli options", options);
    // More than 44 listings must exist so that cutting the run at one page of 44 shows in the
    // output.
    ASSERT_GT(listings.size(), 44u) << "the page limit must cut the walk short";
    listings.resize(44);
    EXPECT_EQ(test::readCsv(result.out), withHeader(keywordRows(listings)));

    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().kind, RequestKind::KeywordFirstLook);
    // The first request carries every option: the space in the keyword as "+", sort=sale-desc, the
    // price range with escaped brackets and comma, and tab=mall for --tmall-only.
    EXPECT_TRUE(
        requests.front().target.ends_with("?q=cli+options&sort=sale-desc&filter=reserve_price%5B10%2C500%5D"
                                          "&tab=mall"))
        << requests.front().target;
    // --pages 1 allows exactly one result-page request.
    EXPECT_EQ(requestsOfKind(RequestKind::ResultPage), 1);
}

TEST_F(CliRun, FilterKeepsTheListingsWhoseLinkHoldsTheWord) {
    server.setKeyword("cli filter", {.listingCount = 30});
    const test::CliResult result = run({"--filter", "tmall", "--format", "tsv", "cli filter"});
    EXPECT_EQ(result.status, kExitFinished) << result.err;

    std::vector<market::Listing> kept;
    for (const market::Listing& listing : server.listings("cli filter")) {
        // The filter is matched against the listing's detailUrlField as served, not against the
        // written link.
        if (listing.detailUrlField.find("tmall") != std::string::npos) {
            kept.push_back(listing);
        }
    }
    ASSERT_FALSE(kept.empty());
    // Both bounds make sure the filter drops some listings and keeps others, so the comparison
    // tests the filter itself.
    ASSERT_LT(kept.size(), 30u);
    EXPECT_EQ(test::readTsv(result.out), withHeader(keywordRows(kept)));
}

TEST_F(CliRun, NoPageCountEndsWithStatusOneAndTheHeaderAlone) {
    const test::CliResult result = run({"nopager cli"});
    EXPECT_EQ(result.status, kExitEndedEarly);
    EXPECT_EQ(result.out, headerLine(LineFormat::Csv));
    // For this keyword the run logs an empty page count and ends early, having written only the
    // CSV header.
    EXPECT_EQ(test::logMessages(result.err),
              (std::vector<std::string>{"搜索关键词开始！", "关键词：nopager cli 页数：", "获取页数失败！"}));
}

TEST_F(CliRun, ShopRunSignedInThroughCookiesFileWalksTheShop) {
    const std::string shopId = "123457";
    market::ShopSettings shop = server.shopSettings(shopId);
    shop.itemCount = 30;
    shop.pageSize = 24;
    shop.layout = market::ShopLayout::Plain;
    shop.noSalesEvery = 0;
    server.setShop(shopId, shop);
    const std::string cookies = signInCookiesFile();
    Rows expected;
    // Rows are numbered from 1 across all pages, and every row's seller is the shop's nick.
    for (int page = 1; page <= server.shopPageCount(shopId); ++page) {
        for (const market::ShopItem& item : server.shopItems(shopId, page)) {
            expected.push_back({std::to_string(expected.size() + 1), test::linkCell(item.link), item.title,
                                shop.nick, item.saleFigure});
        }
    }
    ASSERT_EQ(expected.size(), 30u);

    // The marketplace's own address of the shop goes to the simulator as well.
    for (const std::string& address :
         {server.url("shop" + shopId, "/"), "https://shop" + shopId + ".taobao.com/"}) {
        SCOPED_TRACE(address);
        // Nothing may reach the real marketplace should the mapping ever break.
        ASSERT_EQ(Endpoints::simulator(server.domain()).ownAddress(address),
                  server.url("shop" + shopId, "/"));
        // Clearing the requests before each run makes the ShopAddressPage count below apply to
        // that run alone.
        server.clearRequests();
        const test::CliResult result = run({"--cookies", cookies, "--format", "jsonl", address});
        EXPECT_EQ(result.status, kExitFinished) << result.err;
        EXPECT_EQ(test::readJsonLines(result.out, kKeys), expected);
        EXPECT_EQ(test::logMessages(result.err),
                  (std::vector<std::string>{"搜索店铺开始！", "店铺ID：" + shopId, "Userid：" + shop.nick,
                                            "获取地址成功！！", "第：1 页", "第：2 页", "第：3 页",
                                            "获取完毕，3 页 30 条数据！"}));
        EXPECT_TRUE(test::notices(result.err).empty()) << "no sign-in notice when the cookie works";
        EXPECT_EQ(requestsOfKind(market::RequestKind::ShopAddressPage), 1);
    }
}

TEST_F(CliRun, ShopRunWithoutSignInNamesTheSignInAddressAndExitsOne) {
    const std::string address = server.url("shop123457", "/");
    // Without --cookies the run ends early and writes only the header. Two notices follow, naming
    // the sign-in address and what --cookies can carry.
    const test::CliResult result = run({address});
    EXPECT_EQ(result.status, kExitEndedEarly);
    EXPECT_EQ(result.out, headerLine(LineFormat::Csv));
    EXPECT_EQ(test::notices(result.err),
              (std::vector<std::string>{
                  "velmora-cli: the shop's item search wants a signed-in client; sign in at " + address,
                  "velmora-cli: --cookies FILE can carry a sign-in: a Netscape cookies.txt holding the "
                  "marketplace's cookies of a signed-in browser"}));
    const auto messages = test::logMessages(result.err);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "获取地址失败！返回！");
    EXPECT_EQ(requestsOfKind(RequestKind::ShopSearchPage), 21);
}

// One way a two-page run can end: setUp arranges the server fault, and the remaining fields give
// the expected status, rows, last log message and last notice.
struct ExitCase {
    const char* name;
    std::function<void(market::MarketServer&)> setUp;
    int status;
    std::size_t rows;    ///< rows written
    std::string lastLog; ///< the beginning of the last log message
    std::string notice;  ///< the beginning of the last notice, "" for none
};

class CliExitStatusTest : public test::CliFixture, public testing::WithParamInterface<ExitCase> {};

TEST_P(CliExitStatusTest, TellsHowTheRunEndedAndWritesTheCompleteRows) {
    const ExitCase& c = GetParam();
    c.setUp(server);
    // Every case runs the same two-page keyword, and a complete run yields 88 rows, 44 per page.
    const test::CliResult result = run({"--pages", "2", "pages2 cli"});
    EXPECT_EQ(result.status, c.status) << result.err;
    // The +1 is the header, and only complete rows may be written.
    EXPECT_EQ(test::readCsv(result.out).size(), c.rows + 1) << "the header and the complete rows";
    const auto messages = test::logMessages(result.err);
    ASSERT_FALSE(messages.empty());
    EXPECT_THAT(messages.back(), testing::StartsWith(c.lastLog));
    const auto lines = test::notices(result.err);
    // An empty notice field means the run must print no notice at all.
    if (c.notice.empty()) {
        EXPECT_TRUE(lines.empty());
    } else {
        ASSERT_FALSE(lines.empty());
        EXPECT_THAT(lines.back(), testing::StartsWith(c.notice));
    }
}

// Makes item-detail requests answer with server errors, starting at the second request, for count
// requests. With one error the run still finishes; with three, all 88 rows are written, one lacks
// its figure, and the run exits with gaps.
market::FaultRule detailFault(int count) {
    market::FaultRule rule;
    rule.type = market::FaultType::ServerError;
    rule.kind = market::RequestKind::ItemDetail;
    rule.firstRequest = 2;
    rule.count = count;
    return rule;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CliExitStatusTest,
    testing::Values(
        ExitCase{"Complete", [](market::MarketServer&) {}, kExitFinished, 88, "采集完毕，共计：88 条数据！",
                 ""},
        ExitCase{"PassingFailureRetried", [](market::MarketServer& s) { s.addFault(detailFault(1)); },
                 kExitFinished, 88, "采集完毕，共计：88 条数据！", ""},
        ExitCase{"FigureStillMissing", [](market::MarketServer& s) { s.addFault(detailFault(3)); },
                 kExitWithGaps, 88, "未完成：销量 1 条（服务器错误）", ""},
        ExitCase{"SliderAfterTheTwentiethRequest", [](market::MarketServer& s) { s.setChallengeAfter(20); },
                 kExitHeldUp, 18, "采集中断：需要验证（滑块） http://hws.m.",
                 "velmora-cli: held up by a slider check: open http://hws.m."},
        ExitCase{"SignInWallOnThePage",
                 [](market::MarketServer& s) {
                     // A sign-in wall on the second result page keeps the 44 rows of the first
                     // page.
                     market::FaultRule rule;
                     rule.type = market::FaultType::SignInWall;
                     rule.kind = market::RequestKind::ResultPage;
                     rule.firstRequest = 2;
                     s.addFault(rule);
                 },
                 kExitHeldUp, 44, "采集中断：需要登录 http://login.",
                 "velmora-cli: held up by a sign-in wall: sign in at http://login."},
        ExitCase{"Refusal",
                 [](market::MarketServer& s) {
                     // A refusal at the very first look at the keyword leaves no rows.
                     market::FaultRule rule;
                     rule.type = market::FaultType::Refusal;
                     rule.kind = market::RequestKind::KeywordFirstLook;
                     s.addFault(rule);
                 },
                 kExitHeldUp, 0, "采集中断：访问被拒绝", "velmora-cli: refused by the marketplace"}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

struct InvalidCase {
    const char* name;
    std::vector<std::string> args;
    std::string err;
};

class CliInvalidInputTest : public test::CliFixture, public testing::WithParamInterface<InvalidCase> {};

// Invalid input is caught before any work: stderr holds exactly the message, stdout stays empty,
// and no request is sent.
TEST_P(CliInvalidInputTest, ExitsTwoWithTheMessageAndSendsNoRequest) {
    const test::CliResult result = run(GetParam().args);
    EXPECT_EQ(result.status, kExitInvalidInput);
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(server.requests().empty());
}

// Option and usage errors end with this hint, while the keyword and price-range checks print their
// message alone.
const std::string kTryHelp = "Try 'velmora-cli --help'.\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, CliInvalidInputTest,
    testing::Values(
        InvalidCase{"EmptyKeyword", {""}, "关键字没有填写!\n"},
        InvalidCase{"LowerPriceWithoutUpper", {"--price-low", "10", "kw"}, "价格区间填写错误!\n"},
        InvalidCase{"UnknownOption", {"--bogus", "kw"}, "velmora-cli: unknown option --bogus\n" + kTryHelp},
        InvalidCase{"NoKeyword", {}, "velmora-cli: no KEYWORD_OR_SHOP_ADDRESS given\n" + kTryHelp},
        InvalidCase{"PriceWithLetters",
                    {"--price-high", "5x", "kw"},
                    "velmora-cli: --price-high takes digits and \"-\" only: 5x\n" + kTryHelp},
        InvalidCase{"UnreadableCookies",
                    {"--cookies", "/nonexistent/c.txt", "kw"},
                    "velmora-cli: cannot read /nonexistent/c.txt: No such file or directory\n" + kTryHelp},
        InvalidCase{"UnwritableOutput",
                    {"--output", "/nonexistent/out.csv", "kw"},
                    "velmora-cli: cannot write /nonexistent/out.csv.part: No such file or directory\n" +
                        kTryHelp}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliRun, FailedCheckLeavesTheOutputFileAlone) {
    const std::string path = file("untouched.csv");
    std::ofstream(path) << "old rows";
    // The empty keyword fails its check, and the existing file keeps its content, so the check
    // runs before the output file is touched.
    EXPECT_EQ(run({"--output", path, ""}).status, kExitInvalidInput);
    EXPECT_EQ(test::readFile(path), "old rows");
}

TEST_F(CliRun, OutputFileGetsTheRowsAndCsvFilesTheByteOrderMark) {
    server.setKeyword("cli file", {.listingCount = 3});
    const Rows expected = keywordRows(server.listings("cli file"));
    for (const auto& [format, mark] :
         {std::pair{"csv", std::string(kUtf8ByteOrderMark)}, std::pair{"jsonl", std::string()}}) {
        const std::string path = file(std::string("output.") + format);
        const test::CliResult result = run({"--format", format, "--output", path, "cli file"});
        EXPECT_EQ(result.status, kExitFinished) << result.err;
        // With --output, standard output stays empty.
        EXPECT_EQ(result.out, "");
        const std::string content = test::readFile(path);
        ASSERT_EQ(content.substr(0, mark.size()), mark) << format;
        const std::string_view rows = std::string_view(content).substr(mark.size());
        EXPECT_EQ(mark.empty() ? test::readJsonLines(rows, kKeys) : test::readCsv(rows),
                  mark.empty() ? expected : withHeader(expected));
    }
}

/// A stream that takes `limit` bytes and fails at the next one, like a full disk or a closed pipe.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::size_t limit) : limit_(limit) {}

protected:
    // With no put area set, the stream hands every character to overflow. Returning eof once limit
    // characters are taken makes the ostream fail.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()) || written_ >= limit_) {
            return traits_type::eof();
        }
        ++written_;
        return c;
    }

private:
    std::size_t limit_;
    std::size_t written_ = 0;
};

TEST_F(CliRun, OutputFailureStopsTheRunWithStatusOne) {
    server.setKeyword("cli full", {.listingCount = 10});
    // The limit is the header's length, so the header fits and the first row's write fails.
    FailingBuffer buffer(headerLine(LineFormat::Csv).size());
    std::ostream out(&buffer);
    const test::CliResult result = run({"cli full"}, &out);
    EXPECT_EQ(result.status, kExitEndedEarly);
    EXPECT_EQ(test::notices(result.err),
              std::vector<std::string>{"velmora-cli: cannot write the rows to standard output"});
    // Only one item-detail request means the run stopped at the first row it could not write.
    EXPECT_EQ(requestsOfKind(RequestKind::ItemDetail), 1) << "the run stops at the first row it cannot write";
}

TEST_F(CliRun, OutputThatCannotTakeTheHeaderEndsBeforeAnyRequest) {
    // Every write to /dev/full fails, so the header cannot be written and the run ends early
    // before any request.
    const test::CliResult result = run({"--output", "/dev/full", "cli full"});
    EXPECT_EQ(result.status, kExitEndedEarly);
    EXPECT_EQ(test::notices(result.err),
              std::vector<std::string>{"velmora-cli: cannot write the rows to /dev/full"});
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CliRun, StopKeepsTheCompleteRowsAndExits130) {
    server.setKeyword("cli stop", {.listingCount = 10});
    auto stop = std::make_shared<CancelToken>();
    // Stop while the third row waits for its sales figure, as Ctrl-C would.
    stallFiguresFrom(3, [stop] { stop->cancel(); });
    const test::CliResult result = run({"cli stop"}, nullptr, false, stop);
    // Drops the server's request observer once the run is over, so it does not reach past this
    // test's run.
    server.setRequestObserver(nullptr);

    EXPECT_EQ(result.status, kExitInterrupted);
    Rows expected = keywordRows(server.listings("cli stop"));
    // Only the two rows before the stalled third are complete, and only those are written.
    expected.resize(2);
    EXPECT_EQ(test::readCsv(result.out), withHeader(expected));
    const auto messages = test::logMessages(result.err);
    ASSERT_FALSE(messages.empty());
    // The last log message is the page progress, with no summary after it.
    EXPECT_EQ(messages.back(), "1/1") << "no summary after a stop";
}

TEST_F(CliRun, StatusTextIsAProgressLineOnATerminal) {
    server.setKeyword("cli status", {.listingCount = 2});
    // The third argument is true here, unlike the other runs, and the test expects terminal
    // progress lines.
    const test::CliResult result = run({"cli status"}, nullptr, true);
    EXPECT_EQ(result.status, kExitFinished);
    // Each progress line begins with a carriage return and the ESC [K erase-to-end-of-line
    // sequence, followed by the page progress and the row count so far.
    EXPECT_NE(result.err.find("\r\x1b[K1/1 _ 数量：1"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\r\x1b[K1/1 _ 数量：2"), std::string::npos) << result.err;
    // Log lines push the progress line down rather than mixing with it, and the end takes it away.
    EXPECT_NE(result.err.find("\r\x1b[K" + std::string("1/1 _ 数量：2") + "\r\x1b[K"), std::string::npos);
    // Standard error ends with the erase sequence, which clears the last progress line.
    EXPECT_TRUE(result.err.ends_with("\r\x1b[K")) << result.err;
    EXPECT_EQ(test::logMessages(result.err).back(), "采集完毕，共计：2 条数据！");
}

TEST_F(CliRun, HelpPrintsTheUsageAndExitsZero) {
    const test::CliResult result = run({"--help"});
    EXPECT_EQ(result.status, kExitFinished);
    // --help writes exactly the usage text to standard output and sends no request.
    EXPECT_EQ(result.out, kCliUsage);
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace velmora
