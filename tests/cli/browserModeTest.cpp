#include "cliFixture.h"

#include "market/Escaping.h"
#include "market/ModernSearch.h"
#include "output/ResultRow.h"
#include "output/rowLines.h"
#include "rowReaders.h"
#include "scopedVariable.h"
#include "store/Store.h"

#include <gmock/gmock.h>

namespace velmora::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Rows = std::vector<std::vector<std::string>>;

/// The simulator serving today's search, and velmora-cli --browser against it, with a config and a
/// state directory of the test's own.
class BrowserMode : public CliFixture {
protected:
    void SetUp() override {
        CliFixture::SetUp();
        if (!browserHelper()) {
            GTEST_SKIP() << "built without the window, whose program --browser runs";
        }
        modern(market::ModernSettings{true, "k3Xq9vTz", false});
    }

    void modern(const market::ModernSettings& settings) { server.setModern(settings); }

    /// The figure a card's sales text writes, as a person reads it: "1万+人付款" is 10000.
    static std::string cardFigure(const std::string& shown) {
        const std::size_t end = shown.find_first_not_of("0123456789");
        const std::string number = shown.substr(0, end);
        return shown.compare(end, 3, "万") == 0 ? std::to_string(std::stoll(number) * 10000) : number;
    }

    static Rows csvRows(const std::string& out) {
        Rows rows = readCsv(out);
        if (!rows.empty()) {
            rows.erase(rows.begin());
        }
        return rows;
    }

    int shellsAsked() const { return requestsOfKind(market::RequestKind::SearchShell); }

    const ScopedVariable config_{"XDG_CONFIG_HOME", file("config")};
    const ScopedVariable state_{"XDG_STATE_HOME", file("state")};
};

TEST_F(BrowserMode, RowsEqualTheDesignModesForTheSameKeywordButForTheCardsFigure) {
    modern({});
    const CliResult design = run({"--pages", "3", "pages3 连衣裙"});
    ASSERT_EQ(design.status, kExitFinished) << design.err;
    modern({true, "k3Xq9vTz", false});

    const CliResult browser =
        run({"--browser", "--cookies", signInCookiesFile(), "--pages", "3", "pages3 连衣裙"});

    ASSERT_EQ(browser.status, kExitFinished) << browser.err;
    const Rows designRows = csvRows(design.out);
    const Rows browserRows = csvRows(browser.out);
    const std::vector<market::Listing> listings = server.listings("pages3 连衣裙");
    ASSERT_EQ(browserRows.size(), 132u);
    ASSERT_EQ(designRows.size(), browserRows.size());
    for (std::size_t row = 0; row < browserRows.size(); ++row) {
        SCOPED_TRACE(row);
        const market::Listing& listing = listings[row];
        std::vector<std::string> expected = designRows[row];
        // A paid listing's card links to the item itself, not through the advertising click address.
        expected[1] = linkCell(listing.itemUrl);
        expected[4] = cardFigure(market::modernSalesText(listing.nid, listing.sales));
        EXPECT_EQ(browserRows[row], expected);
    }
    EXPECT_THAT(logMessages(browser.err), Contains("采集完毕，共计：132 条数据！"));
    EXPECT_EQ(shellsAsked(), 3) << "the third page marks its next-page control disabled";
}

TEST_F(BrowserMode, FieldsAreTheDesignModesButForThePayersTheCardShows) {
    modern({});
    const CliResult design = run({"--fields", "all", "--pages", "2", "pages2 字段"});
    ASSERT_EQ(design.status, kExitFinished) << design.err;
    modern({true, "k3Xq9vTz", false});

    const CliResult browser = run(
        {"--browser", "--cookies", signInCookiesFile(), "--fields", "all", "--pages", "2", "pages2 字段"});

    ASSERT_EQ(browser.status, kExitFinished) << browser.err;
    EXPECT_EQ(readCsv(browser.out).front(), readCsv(design.out).front());
    const Rows designRows = csvRows(design.out);
    const Rows browserRows = csvRows(browser.out);
    const std::vector<market::Listing> listings = server.listings("pages2 字段");
    ASSERT_EQ(browserRows.size(), 88u);
    ASSERT_EQ(designRows.size(), browserRows.size());
    for (std::size_t row = 0; row < browserRows.size(); ++row) {
        SCOPED_TRACE(row);
        const market::Listing& listing = listings[row];
        std::vector<std::string> expected = designRows[row];
        const std::string shown = market::modernSalesText(listing.nid, listing.sales);
        expected[1] = linkCell(listing.itemUrl);
        expected[4] = cardFigure(shown);
        expected[fieldColumn(Field::Paid)] = shown;
        EXPECT_EQ(browserRows[row], expected);
    }
}

TEST_F(BrowserMode, OutputsFilterAndStoreWorkAsForTheDesignMode) {
    const std::string output = file("rows.jsonl");
    const std::string db = file("history.sqlite");
    const CliResult result =
        run({"--browser", "--cookies", signInCookiesFile(), "--format", "jsonl", "--filter", "tmall",
             "--output", output, "--db", db, "--pages", "2", "pages2 abc"});
    ASSERT_EQ(result.status, kExitFinished) << result.err;

    std::vector<std::string> tmallLinks;
    for (const market::Listing& listing : server.listings("pages2 abc")) {
        if (linkCell(listing.itemUrl).find("tmall") != std::string::npos) {
            tmallLinks.push_back(linkCell(listing.itemUrl));
        }
    }
    std::ifstream in(output);
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<std::string> keys(kColumnKeys.begin(), kColumnKeys.end());
    const Rows rows = readJsonLines(text.str(), keys);
    ASSERT_EQ(rows.size(), tmallLinks.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        EXPECT_EQ(rows[row][1], tmallLinks[row]);
    }
    EXPECT_FALSE(std::filesystem::exists(output + ".part"));
    EXPECT_FALSE(std::filesystem::exists(output + ".state"));
    const CliResult history =
        runAsGiven({"history", "--db", db, "--keyword", "pages2 abc", "--format", "csv"});
    ASSERT_EQ(history.status, kExitFinished) << history.err;
    EXPECT_EQ(csvRows(history.out).size(), tmallLinks.size());
    // Recorded as a keyword search that read the cards' figures.
    auto opened = Store::open(db);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Store>>(opened));
    const auto runs = std::get<std::unique_ptr<Store>>(opened)->runs();
    ASSERT_TRUE(std::holds_alternative<std::vector<RunRecord>>(runs));
    ASSERT_EQ(std::get<std::vector<RunRecord>>(runs).size(), 1u);
    const RunStart& start = std::get<std::vector<RunRecord>>(runs)[0].start;
    EXPECT_EQ(start.mode, "keyword");
    EXPECT_THAT(start.inputs, HasSubstr(R"("browser":"true")"));
}

TEST_F(BrowserMode, SignedOutSearchEndsHeldUpNamingTheAddressThePaneShows) {
    const CliResult result = run({"--browser", "--pages", "2", "pages2 abc"});

    EXPECT_EQ(result.status, kExitHeldUp) << result.err;
    const std::string login = "http://login." + server.domain() + "/member/login.jhtml?redirectURL=" +
                              market::percentEncode(server.url("s", "/search?page=1&q=pages2%20abc"));
    EXPECT_THAT(logMessages(result.err), Contains("采集中断：需要登录 " + login));
    EXPECT_THAT(notices(result.err),
                Contains(StartsWith("velmora-cli: held up by a sign-in wall: sign in at " + login)));
}

TEST_F(BrowserMode, RunStartsFromTheCookiesItIsGivenNotFromAnEarlierRun) {
    ASSERT_EQ(run({"--browser", "--cookies", signInCookiesFile(), "--pages", "1", "pages1 abc"}).status,
              kExitFinished);
    CookieStore::shared().clear();

    EXPECT_EQ(run({"--browser", "--pages", "1", "pages1 abc"}).status, kExitHeldUp);
}

TEST_F(BrowserMode, ChangedLayoutIsNamedAndKeptEndingTheRunOnPageOneAndAGapLater) {
    struct Case {
        const char* name;
        int driftFrom; // the first page shown in the redesign
        int status;
        std::size_t rows;
    };
    const Case cases[] = {{"first page", 1, kExitEndedEarly, 0}, {"second page", 2, kExitWithGaps, 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        const int driftFrom = c.driftFrom;
        modern({true, "k3Xq9vTz", driftFrom == 1});
        server.setRequestObserver([this, driftFrom](const market::RequestRecord& record) {
            if (record.kind == market::RequestKind::SearchShell && driftFrom > 1 &&
                record.target.find("page=" + std::to_string(driftFrom - 1) + "&") != std::string::npos) {
                modern({true, "k3Xq9vTz", true});
            }
        });

        const CliResult result =
            run({"--browser", "--cookies", signInCookiesFile(), "--pages", "3", "pages3 abc"});

        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(csvRows(result.out).size(), c.rows);
        const std::string page =
            server.url("s", "/search?page=" + std::to_string(driftFrom) + "&q=pages3%20abc");
        const std::string named =
            "页面结构已变化：" + page + "；超过半数的商品缺少 title；页面已存为：" + file("state");
        const std::vector<std::string> log = logMessages(result.err);
        const auto line =
            std::find_if(log.begin(), log.end(), [&](const std::string& m) { return m.starts_with(named); });
        ASSERT_NE(line, log.end()) << result.err;
        const std::string kept =
            line->substr(line->find("页面已存为：") + std::string("页面已存为：").size());
        std::ifstream html(kept);
        std::ostringstream text;
        text << html.rdbuf();
        EXPECT_THAT(text.str(), HasSubstr("cardTitle--k3Xq9vTz"));
        if (c.status == kExitWithGaps) {
            EXPECT_EQ(log.back(), "未完成：第 2 页（页面结构已变化）");
        }
        server.setRequestObserver(nullptr);
    }
}

TEST_F(BrowserMode, OwnPageMapInTheConfigDirectoryReadsTheRedesign) {
    modern({true, "k3Xq9vTz", true});
    std::ifstream shipped(VELMORA_PAGE_MAP);
    std::ostringstream text;
    text << shipped.rdbuf();
    std::string map = text.str();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"title--\"", "\"cardTitle--\""},
                                   {"\"shopName--\"", "\"storeName--\""},
                                   {"\"realSales--\"", "\"dealCount--\""},
                                   {"\"next-next--\"", "\"pageNext--\""}}) {
        map.replace(map.find(from), from.size(), to);
    }
    std::filesystem::create_directories(file("config/velmora"));
    std::ofstream(file("config/velmora/pagemap.json")) << map;

    const CliResult result =
        run({"--browser", "--cookies", signInCookiesFile(), "--pages", "3", "pages2 abc"});

    ASSERT_EQ(result.status, kExitFinished) << result.err;
    EXPECT_EQ(csvRows(result.out).size(), 88u);
    EXPECT_THAT(logMessages(result.err), Contains("页面对照表：" + file("config/velmora/pagemap.json")));
}

TEST_F(BrowserMode, InputsBrowserModeCannotTakeAreRefused) {
    std::filesystem::create_directories(file("config/velmora"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string map;
        std::string problem;
    };
    const Case cases[] = {
        {"shop address",
         {"--browser", "https://shop123456.taobao.com/"},
         "",
         "velmora-cli: --browser reads a keyword search; a shop address is walked without it"},
        {"price bands",
         {"--browser", "--split-prices", "abc"},
         "",
         "velmora-cli: --split-prices cannot be given with --browser"},
        {"broken page map",
         {"--browser", "abc"},
         "{\"search\":{}}",
         "velmora-cli: page map " + file("config/velmora/pagemap.json") + ": search.address: missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file("config/velmora/pagemap.json"));
        if (!c.map.empty()) {
            std::ofstream(file("config/velmora/pagemap.json")) << c.map;
        }
        const CliResult result = run(c.args);
        EXPECT_EQ(result.status, kExitInvalidInput);
        EXPECT_THAT(notices(result.err), Contains(c.problem));
        EXPECT_EQ(shellsAsked(), 0);
    }
}

TEST_F(BrowserMode, SliderHeldRunResumesFromItsPageWithTheClearingCookie) {
    // Page 1 brings the token and its listings with two data calls; page 2's call meets the slider.
    server.setChallengeAfter(2);
    const std::string output = file("rows.csv");
    const std::string cookies = signInCookiesFile();
    const CliResult held =
        run({"--browser", "--cookies", cookies, "--output", output, "--pages", "3", "pages3 abc"});
    ASSERT_EQ(held.status, kExitHeldUp) << held.err;
    EXPECT_THAT(logMessages(held.err),
                Contains(StartsWith("采集中断：需要验证（滑块） " + server.url("h5api.m", ""))));

    std::ofstream(cookies, std::ios::app)
        << "." << server.domain().substr(0, server.domain().find(':')) << "\tTRUE\t/\tFALSE\t0\tx5sec\t"
        << server.latestSliderClearance() << '\n';
    const CliResult resumed = runAsGiven({"--resume", output, "--cookies", cookies});

    ASSERT_EQ(resumed.status, kExitFinished) << resumed.err;
    std::ifstream in(output);
    std::ostringstream text;
    text << in.rdbuf();
    const Rows rows = csvRows(text.str());
    ASSERT_EQ(rows.size(), 132u);
    EXPECT_EQ(rows[131][0], "132");
    EXPECT_THAT(logMessages(resumed.err), ::testing::Not(Contains(StartsWith("1/3："))));
}

TEST_F(BrowserMode, ResumeKeepsTheFieldsOfTheRunItCarriesOn) {
    const std::string cookies = signInCookiesFile();
    const std::vector<std::string> args = {"--browser",      "--cookies", cookies, "--fields",
                                           "location,price", "--pages",   "3",     "pages3 abc"};
    std::vector<std::string> whole = {"--output", file("whole.csv")};
    whole.insert(whole.end(), args.begin(), args.end());
    ASSERT_EQ(run(whole).status, kExitFinished);
    // Page 1 brings the token and its listings with two data calls; page 2's call meets the slider.
    server.setChallengeAfter(2);
    const std::string output = file("rows.csv");
    std::vector<std::string> first = {"--output", output};
    first.insert(first.end(), args.begin(), args.end());
    ASSERT_EQ(run(first).status, kExitHeldUp);

    std::ofstream(cookies, std::ios::app)
        << "." << server.domain().substr(0, server.domain().find(':')) << "\tTRUE\t/\tFALSE\t0\tx5sec\t"
        << server.latestSliderClearance() << '\n';
    const CliResult resumed = runAsGiven({"--resume", output, "--cookies", cookies});

    ASSERT_EQ(resumed.status, kExitFinished) << resumed.err;
    const auto content = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(content(output), content(file("whole.csv")));
    EXPECT_THAT(content(output), HasSubstr("月销量,价格,发货地\r\n"));
}

} // namespace
} // namespace velmora::test
