/*
 * Runs velmora-cli in-process with --browser against the marketplace simulator and checks what it
 * leaves: CSV or JSON Lines rows, log messages and notices on the error stream, exit statuses, and
 * the output, part, state and store files. Each test sets the simulator's modern search settings,
 * fault rules or a request observer, calls run or runAsGiven from CliFixture, and compares the
 * rows with what server.listings holds, built column by column through cardRow. The config and
 * state directories point into the test's own directory, so an own page map or a saved page stays
 * with one test. Resume tests first stop a run with a slider, a killed helper or a fault, then
 * carry it on with --resume and compare the result with an uninterrupted run.
 */
#include "cliFixture.h"

#include "market/Escaping.h"
#include "market/ModernSearch.h"
#include "market/ModernSearchPage.h"
#include "output/ResultRow.h"
#include "output/rowLines.h"
#include "rowReaders.h"
#include "scopedVariable.h"
#include "store/Store.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <csignal>

#include <unistd.h>

namespace velmora::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Rows = std::vector<std::vector<std::string>>;

/// The simulator serving today's search, and velmora-cli --browser against it, with a config and a
/// state directory of the test's own.
class BrowserMode : public CliFixture {
protected:
    void SetUp() override {
        CliFixture::SetUp();
        // Every test is skipped in a build without the window program, since --browser starts it
        // as its helper; the skip comes after CliFixture::SetUp, so the simulator has already
        // started.
        if (!browserHelper()) {
            GTEST_SKIP() << "built without the window, whose program --browser runs";
        }
        // Every test starts under these settings; a test that needs others calls modern again, and
        // the change holds until the next call.
        modern(market::ModernSettings{true, "k3Xq9vTz", false});
    }

    void modern(const market::ModernSettings& settings) { server.setModern(settings); }

public:
    /// The figure a card's sales text writes, as a person reads it: "1万+人付款" is 10000.
    static std::string cardFigure(const std::string& shown) {
        // end is the first non-digit, and the three bytes there are compared with 万, which takes
        // three bytes in UTF-8. For "1万+人付款", end is 1, number is "1" and the next bytes are 万,
        // giving "10000"; "25人付款" gives "25".
        const std::size_t end = shown.find_first_not_of("0123456789");
        const std::string number = shown.substr(0, end);
        return shown.compare(end, 3, "万") == 0 ? std::to_string(std::stoll(number) * 10000) : number;
    }

protected:
    // The header line is dropped so that index 0 is the first data row; an empty output gives no
    // rows.
    static Rows csvRows(const std::string& out) {
        Rows rows = readCsv(out);
        if (!rows.empty()) {
            rows.erase(rows.begin());
        }
        return rows;
    }

    // The tests count these requests as the pages a run opened.
    int shellsAsked() const { return requestsOfKind(market::RequestKind::SearchShell); }

    // XDG_CONFIG_HOME and XDG_STATE_HOME point into the test directory while the fixture lives, so
    // config/velmora/pagemap.json is this test's own map and saved pages land under file("state").
    const ScopedVariable config_{"XDG_CONFIG_HOME", file("config")};
    const ScopedVariable state_{"XDG_STATE_HOME", file("state")};
};

/// The row a card of `listing` gives with every field: what the simulator's data holds, as a person
/// reads the card.
std::vector<std::string> cardRow(std::size_t number, const market::Listing& listing) {
    // The sales text is filled only when the listing shows sales; the figure column is then read
    // from it by cardFigure, and both columns stay empty otherwise.
    const std::string sales =
        listing.viewSales.empty() ? "" : market::modernSalesText(listing.nid, listing.sales);
    std::string price = listing.viewPrice;
    // Whole prices lose ".00": "59.00" becomes "59", while "59.50" is kept as it is.
    if (price.ends_with(".00")) {
        price.resize(price.size() - 3);
    }
    // Columns in the order a --fields all row writes them: number from 1, card link, title, nick,
    // figure, price, sales text, place, 天猫 or 淘宝 by the tmall flag, picture link when there is
    // one, and shop link.
    return {std::to_string(number),
            linkCell(listing.cardUrl),
            listing.rawTitle,
            listing.nick,
            sales.empty() ? "" : BrowserMode::cardFigure(sales),
            price,
            sales,
            listing.location,
            listing.tmall ? "天猫" : "淘宝",
            listing.picUrl.empty() ? "" : linkCell(listing.picUrl),
            linkCell(listing.cardShopUrl)};
}

TEST_F(BrowserMode, EveryCardGivesTheRowItsDataHoldsColumnByColumn) {
    // A run without --browser under default settings is made only for the header the design mode
    // writes; the SetUp settings are then put back.
    modern({});
    const CliResult design = run({"--fields", "all", "--pages", "1", "pages1 字段"});
    ASSERT_EQ(design.status, kExitFinished) << design.err;
    modern({true, "k3Xq9vTz", false});

    const CliResult browser = run(
        {"--browser", "--cookies", signInCookiesFile(), "--fields", "all", "--pages", "5", "pages3 字段"});

    ASSERT_EQ(browser.status, kExitFinished) << browser.err;
    // Equal header rows show that both modes write the same columns in the same order.
    EXPECT_EQ(readCsv(browser.out).front(), readCsv(design.out).front()) << "the same columns";
    const Rows rows = csvRows(browser.out);
    const std::vector<market::Listing> listings = server.listings("pages3 字段");
    // 144 is three full pages of 48 cards; --pages 5 is only a limit.
    ASSERT_EQ(listings.size(), 144u);
    ASSERT_EQ(rows.size(), listings.size());
    struct Seen {
        const char* what;
        std::function<bool(const market::Listing&)> is;
        int count = 0;
    };
    // Each kind must turn up at least once in these pages, so the row comparison covers every
    // branch of cardRow and the shop, place and price variants.
    Seen kinds[] = {
        {"a paid card", [](const market::Listing& l) { return l.paid; }},
        {"an organic card", [](const market::Listing& l) { return !l.paid; }},
        {"a plain shop whose handle is not its name",
         [](const market::Listing& l) { return !l.tmall && l.shopName != l.nick; }},
        {"a shop with a tag before its name", [](const market::Listing& l) { return !l.shopTag.empty(); }},
        {"a Tmall card without sales",
         [](const market::Listing& l) { return l.tmall && l.viewSales.empty(); }},
        {"a one-part place",
         [](const market::Listing& l) {
             return !l.location.empty() && l.location.find(' ') == std::string::npos;
         }},
        {"a two-part place",
         [](const market::Listing& l) { return l.location.find(' ') != std::string::npos; }},
        {"a price without decimals", [](const market::Listing& l) { return l.viewPrice.ends_with(".00"); }},
    };
    for (std::size_t row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        // Listing i gives row i, numbered from 1, in the order the simulator holds the listings.
        EXPECT_EQ(rows[row], cardRow(row + 1, listings[row]));
        for (Seen& kind : kinds) {
            kind.count += kind.is(listings[row]) ? 1 : 0;
        }
    }
    for (const Seen& kind : kinds) {
        EXPECT_GT(kind.count, 0) << "the pages hold " << kind.what;
    }
    EXPECT_THAT(logMessages(browser.err), Contains("采集完毕，共计：144 条数据！"));
    // The limit was 5, yet only 3 shells are asked for, because the run stops where the pager
    // ends.
    EXPECT_EQ(shellsAsked(), 3) << "the pager says the search has 3 pages";
}

TEST_F(BrowserMode, ASearchOfFewerPagesThanThePageLimitEndsAsAFinishedRun) {
    const CliResult result =
        run({"--browser", "--cookies", signInCookiesFile(), "--pages", "5", "pages2 连衣裙"});

    EXPECT_EQ(result.status, kExitFinished) << result.err;
    EXPECT_EQ(shellsAsked(), 2);
    // Two pages of 48 cards give 96 rows.
    EXPECT_EQ(csvRows(result.out).size(), 96u);
    EXPECT_EQ(logMessages(result.err).back(), "采集完毕，共计：96 条数据！");
}

TEST_F(BrowserMode, TheBlockPagesWordsInTheKeywordTitleOrCardsAreNoHoldUp) {
    // The keyword holds words that a block page also shows; the run must still read the page
    // rather than take it for a refusal.
    const std::string keyword = "访问被拒绝 连衣裙";
    const CliResult result = run({"--browser", "--cookies", signInCookiesFile(), "--pages", "1", keyword});

    EXPECT_EQ(result.status, kExitFinished) << result.err;
    const Rows rows = csvRows(result.out);
    // One page holds at most 48 cards, so the listing count is capped at 48.
    EXPECT_EQ(rows.size(), server.listings(keyword).size() < 48 ? server.listings(keyword).size() : 48u);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::vector<std::string>& row) {
        return row[2].find("访问被拒绝款") != std::string::npos;
    })) << "a card's title holds the words too";
}

TEST_F(BrowserMode, CardsThatComeInTwoTasksAreAllRead) {
    // With 20 added to the settings, all 48 cards of the page must still be read.
    modern({true, "k3Xq9vTz", false, 20});
    const CliResult result =
        run({"--browser", "--cookies", signInCookiesFile(), "--pages", "1", "pages1 连衣裙"});

    ASSERT_EQ(result.status, kExitFinished) << result.err;
    EXPECT_EQ(csvRows(result.out).size(), 48u);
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
        // The tmall filter keeps the rows whose link cell contains "tmall"; the expected links are
        // picked the same way from the simulator's listings, in their order.
        if (linkCell(listing.cardUrl).find("tmall") != std::string::npos) {
            tmallLinks.push_back(linkCell(listing.cardUrl));
        }
    }
    std::ifstream in(output);
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<std::string> keys(kColumnKeys.begin(), kColumnKeys.end());
    // The JSON Lines are read into columns by kColumnKeys, so column 1 is the link cell, as in the
    // CSV.
    const Rows rows = readJsonLines(text.str(), keys);
    ASSERT_EQ(rows.size(), tmallLinks.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        EXPECT_EQ(rows[row][1], tmallLinks[row]);
    }
    // A finished run leaves neither the .part nor the .state file beside its output.
    EXPECT_FALSE(std::filesystem::exists(output + ".part"));
    EXPECT_FALSE(std::filesystem::exists(output + ".state"));
    // The history command reads the rows back from the store, so the store holds as many rows as
    // the output.
    const CliResult history =
        runAsGiven({"history", "--db", db, "--keyword", "pages2 abc", "--format", "csv"});
    ASSERT_EQ(history.status, kExitFinished) << history.err;
    EXPECT_EQ(csvRows(history.out).size(), tmallLinks.size());
    // Recorded as a keyword search that read the cards' figures.
    auto opened = Store::open(db);
    ASSERT_TRUE(opened.has_value());
    const auto runs = opened.value()->runs();
    ASSERT_TRUE(runs.has_value());
    ASSERT_EQ(runs.value().size(), 1u);
    const RunStart& start = runs.value()[0].start;
    EXPECT_EQ(start.mode, "keyword");
    // inputs is JSON text in which browser is kept as the string "true".
    EXPECT_THAT(start.inputs, HasSubstr(R"("browser":"true")"));
}

TEST_F(BrowserMode, SignedOutSearchEndsHeldUpNamingTheAddressThePaneShows) {
    // Without --cookies the simulator sees no sign-in.
    const CliResult result = run({"--browser", "--pages", "2", "pages2 abc"});

    EXPECT_EQ(result.status, kExitHeldUp) << result.err;
    // The expected address is the login host on the simulator's domain, with redirectURL set to
    // the percent-encoded page 1 search address; both the log message and the notice must name it.
    const std::string login = "http://login." + server.domain() + "/member/login.jhtml?redirectURL=" +
                              market::percentEncode(server.url("s", "/search?page=1&q=pages2%20abc"));
    EXPECT_THAT(logMessages(result.err), Contains("采集中断：需要登录 " + login));
    EXPECT_THAT(notices(result.err),
                Contains(StartsWith("velmora-cli: held up by a sign-in wall: sign in at " + login)));
}

TEST_F(BrowserMode, RunStartsFromTheCookiesItIsGivenNotFromAnEarlierRun) {
    ASSERT_EQ(run({"--browser", "--cookies", signInCookiesFile(), "--pages", "1", "pages1 abc"}).status,
              kExitFinished);
    // With the in-process store cleared, the second run could only find a sign-in somewhere else,
    // such as its state directory; being held up shows that it did not carry the first run's
    // cookies.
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
    // A redesign from page 1 ends the run early with no rows; from page 2 on, page 1's 48 rows are
    // kept and the run ends with a gap.
    const Case cases[] = {{"first page", 1, kExitEndedEarly, 0}, {"second page", 2, kExitWithGaps, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests of the previous case are dropped before this one runs.
        server.clearRequests();
        const int driftFrom = c.driftFrom;
        // The third setting turns the redesign on from the start only in the page 1 case.
        modern({true, "k3Xq9vTz", driftFrom == 1});
        // In the page 2 case the observer turns the redesign on as page 1's shell is asked for, so
        // the next shell is served redesigned; the trailing "&" keeps "page=1" from matching
        // "page=10" and the like.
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
        // The message names the page address and the reason, then the path of the saved page,
        // which lies under the state directory.
        const std::string named =
            "页面结构已变化：" + page + "；超过半数的商品缺少 title；页面已存为：" + file("state");
        const std::vector<std::string> log = logMessages(result.err);
        const auto line =
            std::find_if(log.begin(), log.end(), [&](const std::string& m) { return m.starts_with(named); });
        ASSERT_NE(line, log.end()) << result.err;
        // The path follows the marker; the saved HTML must be the redesigned page, holding the
        // class name the settings gave.
        const std::string kept =
            line->substr(line->find("页面已存为：") + std::string("页面已存为：").size());
        std::ifstream html(kept);
        std::ostringstream text;
        text << html.rdbuf();
        EXPECT_THAT(text.str(), HasSubstr("cardTitle--k3Xq9vTz"));
        if (c.status == kExitWithGaps) {
            EXPECT_EQ(log.back(), "未完成：第 2 页（页面结构已变化）");
        }
        // The observer is removed so that it does not fire in the next case or after the test.
        server.setRequestObserver(nullptr);
    }
}

TEST_F(BrowserMode, OwnPageMapInTheConfigDirectoryReadsTheRedesign) {
    // The redesign is on from page 1, so the run can only finish by reading the own map.
    modern({true, "k3Xq9vTz", true});
    std::ifstream shipped(VELMORA_PAGE_MAP);
    std::ostringstream text;
    text << shipped.rdbuf();
    std::string map = text.str();
    // Every prefix the shipped map names, as the redesign renamed it.
    for (const market::ModernClass& renamed : market::modernClasses()) {
        const std::string from = "\"" + std::string(renamed.prefix) + "\"";
        const std::string to = "\"" + std::string(renamed.drifted) + "\"";
        // Each search goes on past the text just put in, so a drifted name that contains its
        // prefix is not replaced again.
        for (std::size_t at = map.find(from); at != std::string::npos; at = map.find(from, at + to.size())) {
            map.replace(at, from.size(), to);
        }
    }
    std::filesystem::create_directories(file("config/velmora"));
    // The map is written where the run looks for an own map, under XDG_CONFIG_HOME; the log must
    // name that path.
    std::ofstream(file("config/velmora/pagemap.json")) << map;

    const CliResult result =
        run({"--browser", "--cookies", signInCookiesFile(), "--pages", "3", "pages2 abc"});

    ASSERT_EQ(result.status, kExitFinished) << result.err;
    EXPECT_EQ(csvRows(result.out).size(), 96u);
    EXPECT_THAT(logMessages(result.err), Contains("页面对照表：" + file("config/velmora/pagemap.json")));
}

/// The shipped page map with one change, as JSON text.
std::string shippedMapWith(const std::function<void(nlohmann::json&)>& change) {
    // Parses the shipped map, applies the change and dumps it as compact JSON, for a test to write
    // as its own map.
    std::ifstream shipped(VELMORA_PAGE_MAP);
    nlohmann::json map = nlohmann::json::parse(shipped);
    change(map);
    return map.dump();
}

TEST_F(BrowserMode, InputsBrowserModeCannotTakeAreRefused) {
    std::filesystem::create_directories(file("config/velmora"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string map;
        std::string problem;
    };
    // Each case is refused as invalid input, and its problem text must appear among the notices.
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
         "{\"version\":1,\"search\":{}}",
         "velmora-cli: page map " + file("config/velmora/pagemap.json") + ": search.address: missing"},
        {"an item-id pattern that captures nothing",
         {"--browser", "abc"},
         shippedMapWith([](nlohmann::json& map) { map["card"]["itemId"] = "[?&]id=(?:\\d+)"; }),
         "velmora-cli: page map " + file("config/velmora/pagemap.json") +
             ": card.itemId: needs exactly one group, which finds 123 in "
             "https://item.taobao.com/item.htm?id=123"},
        {"an empty address mark, which every page holds",
         {"--browser", "abc"},
         shippedMapWith([](nlohmann::json& map) {
             // The empty second entry is what this case needs refused.
             map["holdUps"]["refusal"]["addressHas"] = {"action=deny", ""};
         }),
         "velmora-cli: page map " + file("config/velmora/pagemap.json") +
             ": holdUps.refusal.addressHas: holds an empty text"},
        {"a version that is no number",
         {"--browser", "abc"},
         shippedMapWith([](nlohmann::json& map) { map["version"] = "one"; }),
         "velmora-cli: page map " + file("config/velmora/pagemap.json") + ": version: expected the number 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is removed before each case so that an earlier case's map cannot carry over; an
        // empty map string leaves the shipped map in use.
        std::filesystem::remove(file("config/velmora/pagemap.json"));
        if (!c.map.empty()) {
            std::ofstream(file("config/velmora/pagemap.json")) << c.map;
        }
        const CliResult result = run(c.args);
        EXPECT_EQ(result.status, kExitInvalidInput);
        EXPECT_THAT(notices(result.err), Contains(c.problem));
        // Requests add up across the cases, so 0 shows that no case asked for a page before
        // refusing.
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

    // Appends a cookies.txt line for the host without its port, with the clearance the simulator
    // last issued under the name x5sec; the resumed run reads the same file.
    std::ofstream(cookies, std::ios::app)
        << "." << server.domain().substr(0, server.domain().find(':')) << "\tTRUE\t/\tFALSE\t0\tx5sec\t"
        << server.latestSliderClearance() << '\n';
    // runAsGiven, because --resume takes the domain from its file.
    const CliResult resumed = runAsGiven({"--resume", output, "--cookies", cookies});

    ASSERT_EQ(resumed.status, kExitFinished) << resumed.err;
    std::ifstream in(output);
    std::ostringstream text;
    text << in.rdbuf();
    const Rows rows = csvRows(text.str());
    ASSERT_EQ(rows.size(), 144u);
    // Numbering goes on from the held run, so the last row is numbered 144.
    EXPECT_EQ(rows[143][0], "144");
    // No message begins with "1/3：", so page 1 is not read again.
    EXPECT_THAT(logMessages(resumed.err), ::testing::Not(Contains(StartsWith("1/3："))));
}

TEST_F(BrowserMode, ResumeKeepsTheFieldsOfTheRunItCarriesOn) {
    const std::string cookies = signInCookiesFile();
    const std::vector<std::string> args = {"--browser",      "--cookies", cookies, "--fields",
                                           "location,price", "--pages",   "3",     "pages3 abc"};
    // An uninterrupted run with the same fields, for a byte-by-byte comparison.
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
    // The resumed file equals the whole run byte for byte, so the fields and header of the held
    // run were kept; the header line ends in CRLF.
    EXPECT_EQ(content(output), content(file("whole.csv")));
    EXPECT_THAT(content(output), HasSubstr("月销量,价格,发货地\r\n"));
}

// Builds a rule for count requests of this kind from the first-th on; delayMs is used by Delay
// rules.
market::FaultRule fault(market::FaultType type, market::RequestKind kind, int first, int count,
                        int delayMs = 0) {
    market::FaultRule rule;
    rule.type = type;
    rule.kind = kind;
    rule.firstRequest = first;
    rule.count = count;
    rule.delayMs = delayMs;
    return rule;
}

// Reads the whole file as bytes, without line-end translation.
std::string fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(BrowserMode, APageWhoseDataIsLateOrFailsOnceIsWaitedForOrAskedAgainAndLosesNothing) {
    using market::FaultType;
    using market::RequestKind;
    const std::vector<std::string> args = {"--browser", "--cookies", signInCookiesFile(),
                                           "--pages",   "3",         "pages3 abc"};
    // Reference output of the same run without faults.
    const CliResult whole = run(args);
    ASSERT_EQ(whole.status, kExitFinished) << whole.err;
    ASSERT_EQ(csvRows(whole.out).size(), 144u);
    struct Case {
        const char* name;
        market::FaultRule rule;
        std::string logged; // a line the run writes on the way; "" for none
    };
    // Page 1 asks the data API twice (the first call brings the token): the fourth call is page 3's.
    const Case cases[] = {
        {"page 2's data answer 6 s late", fault(FaultType::Delay, RequestKind::DataApi, 3, 1, 6000), ""},
        {"page 3's data answer fails once", fault(FaultType::ServerError, RequestKind::DataApi, 4, 1),
         "超时，重试 1/2：" + server.url("s", "/search?page=3&q=pages3%20abc")},
        {"page 2 answered 429 once", fault(FaultType::TooManyRequests, RequestKind::SearchShell, 2, 1),
         "请求过多，重试 1/2：" + server.url("s", "/search?page=2&q=pages3%20abc")},
        {"page 2 answered 500 once", fault(FaultType::ServerError, RequestKind::SearchShell, 2, 1),
         "服务器错误，重试 1/2：" + server.url("s", "/search?page=2&q=pages3%20abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are cleared for each case, so only this case's rule is in force.
        server.clearFaults();
        server.addFault(c.rule);

        const CliResult faulted = run(args);

        EXPECT_EQ(faulted.status, kExitFinished) << faulted.err;
        // The output must equal the reference byte for byte, so nothing is lost or repeated.
        EXPECT_EQ(faulted.out, whole.out) << "row for row the run without the fault";
        if (!c.logged.empty()) {
            EXPECT_THAT(logMessages(faulted.err), Contains(c.logged));
        }
        // A late or failed answer must not be taken for a changed layout.
        EXPECT_THAT(logMessages(faulted.err), Not(Contains(StartsWith("页面结构已变化"))));
    }
}

TEST_F(BrowserMode, ADataAnswerRefusedFromPageTwoOnEndsTheRunAsARefusal) {
    // Data calls 1 and 2 belong to page 1, so from call 3 on every answer is a refusal, and page
    // 1's 48 rows are kept.
    server.addFault(
        fault(market::FaultType::Refusal, market::RequestKind::DataApi, 3, market::FaultRule::always));

    const CliResult result =
        run({"--browser", "--cookies", signInCookiesFile(), "--pages", "3", "pages3 abc"});

    EXPECT_EQ(result.status, kExitHeldUp) << result.err;
    EXPECT_THAT(logMessages(result.err), Contains(StartsWith("采集中断：访问被拒绝")));
    // The refusal must not be reported as a slider.
    EXPECT_THAT(logMessages(result.err), Not(Contains(StartsWith("需要验证"))));
    EXPECT_EQ(csvRows(result.out).size(), 48u);
}

TEST_F(BrowserMode, ATitleCutInTheMiddleOfAnEmojiKeepsItsPage) {
    // Every data answer comes with invalid encoding; the page's rows are kept, and the broken end
    // of the title becomes the replacement character, which the outputs write as "?".
    server.addFault(fault(market::FaultType::InvalidEncoding, market::RequestKind::DataApi, 1,
                          market::FaultRule::always));

    const CliResult result =
        run({"--browser", "--cookies", signInCookiesFile(), "--pages", "1", "pages1 abc"});

    ASSERT_EQ(result.status, kExitFinished) << result.err;
    const Rows rows = csvRows(result.out);
    ASSERT_EQ(rows.size(), 48u) << "the page's other rows are kept";
    EXPECT_EQ(rows[0][2], server.listings("pages1 abc")[0].rawTitle + "?")
        << "U+FFFD, as the outputs write it";
}

/// The pid of the browser helper this process started, or 0.
pid_t browserHelperChild() {
    // Walks the numeric entries of /proc and takes a process whose status names this process as
    // its parent and whose cmdline holds --browser-helper.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string status = fileContent(entry.path() / "status");
        const std::size_t parent = status.find("PPid:\t");
        // "PPid:\t" is six characters, so stol reads the number after it: "PPid:\t4242\n" gives
        // 4242.
        if (parent == std::string::npos || std::stol(status.substr(parent + 6)) != long(::getpid())) {
            continue;
        }
        if (fileContent(entry.path() / "cmdline").find("--browser-helper") != std::string::npos) {
            return pid_t(std::stol(name));
        }
    }
    return 0;
}

TEST_F(BrowserMode, AHelperKilledMidRunEndsItAndAResumeGivesTheWholeRun) {
    const std::vector<std::string> args = {"--browser", "--cookies", signInCookiesFile(),
                                           "--pages",   "6",         "pages6 abc"};
    std::vector<std::string> whole = {"--output", file("whole.csv")};
    whole.insert(whole.end(), args.begin(), args.end());
    ASSERT_EQ(run(whole).status, kExitFinished);
    const std::string output = file("rows.csv");
    std::vector<std::string> first = {"--output", output};
    first.insert(first.end(), args.begin(), args.end());
    // The observer kills the helper with SIGKILL as page 2's shell is asked for, so the run loses
    // its helper after page 1; it runs on the server's thread.
    server.setRequestObserver([](const market::RequestRecord& record) {
        if (record.kind == market::RequestKind::SearchShell &&
            record.target.find("page=2&") != std::string::npos) {
            if (const pid_t helper = browserHelperChild()) {
                ::kill(helper, SIGKILL);
            }
        }
    });

    const CliResult killed = run(first);

    // The observer is removed before the resume, so the resumed run keeps its helper.
    server.setRequestObserver(nullptr);
    EXPECT_EQ(killed.status, kExitEndedEarly) << killed.err;
    EXPECT_EQ(logMessages(killed.err).back(), "浏览器助手已退出，采集结束");
    EXPECT_THAT(notices(killed.err), Contains(HasSubstr("velmora-cli --resume")));
    // The killed run leaves .part and .state but no output file; --resume takes it up from those.
    EXPECT_TRUE(std::filesystem::exists(output + ".part"));
    EXPECT_TRUE(std::filesystem::exists(output + ".state"));
    EXPECT_FALSE(std::filesystem::exists(output));

    const CliResult resumed = runAsGiven({"--resume", output, "--cookies", signInCookiesFile()});

    ASSERT_EQ(resumed.status, kExitFinished) << resumed.err;
    // The resumed file equals the uninterrupted six-page run byte for byte.
    EXPECT_EQ(fileContent(output), fileContent(file("whole.csv")));
}

} // namespace
} // namespace velmora::test
