/*
 * Drives collectBrowser through a scripted browser pane, which hands back one prepared PageReading
 * per load and records each address it was asked to load. A RecordingSink captures the rows,
 * cells, log lines and status calls the run makes. The fixture builds a fresh RunContext on each
 * collect() from fields a test may set first: a hand-off person, a checkpoint to resume from, a
 * checkpoint sink and a pacing object. The tests cover how the pages are walked, the query the
 * address carries, skipping items already seen, reading sales figures and chosen fields, and
 * spotting a changed layout along with the saved page. They also cover hold-ups, retries and
 * checkpoints, plus the JSON reader's handling of broken surrogate escapes.
 */
#include "collectors/collectBrowser.h"
#include "RecordingSink.h"
#include "collectors/Checkpoint.h"
#include "collectors/Endpoints.h"
#include "collectors/HandOff.h"
#include "collectors/Pacing.h"
#include "collectors/RunContext.h"
#include "collectors/pageReadingJson.h"
#include "collectors/runInputs.h"
#include "http/CancelToken.h"
#include "tempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <sstream>

namespace velmora::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Used both for the simulator endpoints and inside the card links, so the expected row links and
// page addresses share one host.
const std::string kDomain = "market.localhost:8123";

/// A listing card as a page shows it.
CardReading card(const std::string& id, const std::string& title = "标题",
                 const std::string& sales = "35人付款", const std::string& shop = "小店") {
    // The link has no scheme, and the rows expect it written with http: in front. The fields keep
    // title first, a fact the required-field test relies on when it erases the first field.
    CardReading card;
    card.link = "//item." + kDomain + "/item.htm?id=" + id + "&ns=1";
    card.itemId = id;
    card.fields = {{"title", title}, {"shop", shop}};
    // An empty sales text adds no sales field at all, and the figure cell for such a card stays
    // empty.
    if (!sales.empty()) {
        card.fields.emplace_back("sales", sales);
    }
    return card;
}

// A page that shows cards. Its next control defaults to Enabled, so the walk goes on unless a row
// says otherwise.
PageReading cards(std::vector<CardReading> shown, NextPage next = NextPage::Enabled) {
    PageReading reading;
    reading.state = PageState::Cards;
    reading.cards = std::move(shown);
    reading.nextPage = next;
    return reading;
}

// A page with no cards, used for failures, hold-ups, changed layouts, empty results and a lost
// pane. The problem text becomes the reason the run logs.
PageReading state(PageState state, AnswerKind holdUp = AnswerKind::Complete,
                  const std::string& problem = "") {
    PageReading reading;
    reading.state = state;
    reading.holdUp = holdUp;
    reading.problem = problem;
    return reading;
}

/// A pane that shows the readings it was given, one per load, and records what it was asked to load.
class ScriptedPane : public BrowserPane {
public:
    // Consumed front first, one reading per load, including loads that repeat a page.
    std::deque<PageReading> readings;
    std::vector<std::string> loaded;
    std::string html = "<html><body>changed</body></html>";
    // Holds the reader passed on the most recent load, so a test can check what the page map sent
    // to the pane.
    std::string readerJson;

    PageReading read(const std::string& address, const std::string& reader) override {
        loaded.push_back(address);
        readerJson = reader;
        // Running out of readings fails the test but still returns a Failed page. The run then
        // ends through its normal failure path instead of hanging.
        if (readings.empty()) {
            ADD_FAILURE() << "no page left for " << address;
            return state(PageState::Failed, AnswerKind::Complete, "超时");
        }
        PageReading reading = readings.front();
        readings.pop_front();
        // A reading with no address stands for the pane showing the page it was asked for. Hold-up
        // readings set their own address to show where the pane ended up.
        if (reading.address.empty()) {
            reading.address = address;
        }
        return reading;
    }
    // What the run saves when it finds a changed layout. The saved file is compared with this
    // text.
    std::string pageHtml() override { return html; }
};

/// A person who clears every hold-up at once.
class InstantPerson : public HandOff {
public:
    int shown = 0;
    void countChangesFromNow() override {}
    void show(RunSink&, const Verdict&) override { ++shown; }
    // Answers Changed at once, so a sign-in wall or slider check counts as cleared without
    // waiting.
    HandOffWait waitForClearing(std::chrono::steady_clock::time_point) override {
        return HandOffWait::Changed;
    }
    void cleared(RunSink&) override {}
};

class BrowserCollection : public ::testing::Test {
protected:
    // The keyword is set in code page 936. It is expected back as UTF-8 in the first log line, and
    // in the address as UTF-8 percent escapes (%E8%BF%9E...).
    void SetUp() override {
        auto parsed = parsePageMap(builtInPageMap());
        // An ASSERT in SetUp stops the test if the built-in map fails to parse, and the message
        // shows the parse error.
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        map = parsed.value();
        settings.setKeyword(gbk("连衣裙"));
        settings.setPageLimit(10);
    }

    // The context is built anew on each call, so settings and fields changed between table rows
    // take effect. The token stays in scope for the whole run, and end receives what the run
    // leaves behind.
    RunOutcome collect() {
        CancelScope scope(token);
        RunContext run{view, settings, endpoints, std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                       &end};
        run.handOff = handOff;
        run.resumeFrom = resumeFrom;
        run.checkpoints = checkpoints;
        run.pacing = pacing;
        const BrowserRun browser{pane, map, directory.path()};
        return collectBrowser(run, browser);
    }

    // Strips the four-character "log " prefix, leaving only the text of each log line.
    std::vector<std::string> logs() const {
        std::vector<std::string> lines;
        for (const std::string& call : view.callsStartingWith("log ")) {
            lines.push_back(call.substr(4));
        }
        return lines;
    }

    // The page number comes before q. Sort, tab and price parameters, when present, are expected
    // after q.
    std::string pageAt(int page) const {
        return "http://s." + kDomain + "/search?page=" + std::to_string(page) +
               "&q=%E8%BF%9E%E8%A1%A3%E8%A3%99";
    }

    PageMap map;
    Endpoints endpoints = Endpoints::simulator(kDomain);
    RunSettings settings;
    RecordingSink view;
    RunEnd end;
    ScriptedPane pane;
    HandOff* handOff = nullptr;
    const Checkpoint* resumeFrom = nullptr;
    CheckpointSink* checkpoints = nullptr;
    Pacing* pacing = nullptr;
    TempDirectory directory;
    std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>();
};

// Three pages are walked until the third disables its next control. Rows are numbered from 1 and
// their links gain http:. "1万+人付款" becomes 10000, and the card with no sales text gets an empty
// figure. Titles with angle brackets, Hangul and emoji are kept as shown.
TEST_F(BrowserCollection, CardsOfEveryPageBecomeRowsUntilThePageMarksNoNextPage) {
    pane.readings = {cards({card("601", "红色<连衣裙>", "1万+人付款", "甲店"), card("602")}),
                     cards({card("603", "短裙", "2000+人收货")}),
                     cards({card("604", "长裙 한정판 🔥", "")}, NextPage::Disabled)};

    EXPECT_EQ(collect(), RunOutcome::Finished);

    EXPECT_EQ(pane.loaded, (std::vector<std::string>{pageAt(1), pageAt(2), pageAt(3)}));
    using Row = RecordingSink::Row;
    const std::string item = "http://item." + kDomain + "/item.htm?id=";
    EXPECT_THAT(view.rows, ElementsAre(Row{"1", item + "601&ns=1", "红色<连衣裙>", "甲店", "10000"},
                                       Row{"2", item + "602&ns=1", "标题", "小店", "35"},
                                       Row{"3", item + "603&ns=1", "短裙", "小店", "2000"},
                                       Row{"4", item + "604&ns=1", "长裙 한정판 🔥", "小店", ""}));
    EXPECT_THAT(logs(), ElementsAre("浏览器采集，关键词：连衣裙", "1/10：" + pageAt(1), "2/10：" + pageAt(2),
                                    "3/10：" + pageAt(3), "采集完毕，共计：4 条数据！"));
    EXPECT_TRUE(view.callsStartingWith("width").empty()) << "the window's entry shows the pane";
    EXPECT_EQ(view.callsStartingWith("status").back(), "status 共计：4");
    EXPECT_THAT(pane.readerJson, HasSubstr("\"target\":\"title--\""));
}

// A page with no pager does not end the walk. Here the page limit of 2 is what stops it.
TEST_F(BrowserCollection, WalkEndsAtThePageLimitAndGoesOnPastAPageWithoutAPager) {
    settings.setPageLimit(2);
    pane.readings = {cards({card("601")}, NextPage::Absent), cards({card("602")}, NextPage::Enabled)};

    EXPECT_EQ(collect(), RunOutcome::Finished);
    EXPECT_EQ(pane.loaded.size(), 2u);
    EXPECT_EQ(view.rows.size(), 2u);
}

// The expected query for a price range is reserve_price[10,50] in percent-encoded form. A lower
// bound with no upper bound adds no filter at all, and bySales with the third filter member set
// gives sort=sale-desc&tab=mall.
TEST_F(BrowserCollection, AddressCarriesTheRunsSortTabAndPriceAsTheMapWritesThem) {
    struct Case {
        const char* name;
        bool bySales;
        SearchFilters filters;
        std::string query;
    };
    const Case cases[] = {
        {"plain", false, {}, ""},
        {"by sales, Tmall only", true, {"", "", true}, "&sort=sale-desc&tab=mall"},
        {"price range", false, {"10", "50", false}, "&filter=reserve_price%5B10%2C50%5D"},
        {"lower price only", false, {"10", "", false}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.loaded.clear();
        pane.readings = {cards({card("601")}, NextPage::Disabled)};
        settings.setBySales(c.bySales);
        settings.setSearchFilters(c.filters);
        collect();
        EXPECT_EQ(pane.loaded, std::vector<std::string>{pageAt(1) + c.query});
    }
}

// 601 repeats on the same page and 602 on the next, and both repeats are skipped. Numbering goes
// on without a gap, so 603 is row 3.
TEST_F(BrowserCollection, CardOfAnItemSeenBeforeInTheRunIsSkipped) {
    pane.readings = {cards({card("601"), card("602"), card("601")}),
                     cards({card("602"), card("603")}, NextPage::Disabled)};
    collect();
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_THAT(view.rows[2][1], HasSubstr("id=603"));
    EXPECT_EQ(view.rows[2][0], "3");
}

// The filter word is matched against the card's link, not its title. Both cards move the status to
// "1/10" even though only one row is kept.
TEST_F(BrowserCollection, FilterWordKeepsCardsWhoseAddressHoldsIt) {
    settings.setFilterEnabled(true);
    settings.setFilterWord("id=602");
    pane.readings = {cards({card("601"), card("602")}, NextPage::Disabled)};
    collect();
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_THAT(view.rows[0][1], HasSubstr("id=602"));
    EXPECT_EQ(view.callsStartingWith("status 1/10").size(), 2u) << "every card moves the status on";
}

// Each case writes a card with this sales text and checks column 4. For example, "1.2万+人付款" gives
// 12000, while "人付款" has no digits and gives an empty cell.
TEST_F(BrowserCollection, SalesTextIsReadWhole) {
    const std::pair<const char*, const char*> cases[] = {
        {"1万+人付款", "10000"},   {"2000+人收货", "2000"}, {"35人付款", "35"},
        {"1.2万+人付款", "12000"}, {"300+人付款", "300"},   {"人付款", ""},
    };
    for (const auto& [written, figure] : cases) {
        SCOPED_TRACE(written);
        pane.readings = {cards({card("601", "标题", written)}, NextPage::Disabled)};
        collect();
        ASSERT_EQ(view.rows.size(), 1u);
        EXPECT_EQ(view.rows[0][4], figure);
    }
}

// Each case chooses a single field and adds its card fields to the usual title, shop and "35人付款".
// It checks the row cell at that field's column, and checks that the field's setCell comes before
// the figure's.
TEST_F(BrowserCollection, ChosenFieldsAreReadFromTheCardBeforeItsFigure) {
    using Shown = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        Field field;
        Shown shown; // the card's fields besides its title, shop and "35人付款"
        std::string cell;
        bool mapKnowsTmall = true;
    };
    const Case cases[] = {
        {"price joined from its parts", Field::Price, {{"priceInt", "18"}, {"priceFloat", ".90"}}, "18.90"},
        {"price without a decimal part", Field::Price, {{"priceInt", " 39 "}}, "39"},
        {"a decimal part alone is no price", Field::Price, {{"priceFloat", ".90"}}, ""},
        {"payers: the sales text whole", Field::Paid, {}, "35人付款"},
        {"location", Field::Location, {{"location", "浙江 杭州"}}, "浙江 杭州"},
        {"no location", Field::Location, {}, ""},
        {"Tmall mark", Field::ShopType, {{"tmall", "1"}}, "天猫"},
        {"no Tmall mark", Field::ShopType, {}, "淘宝"},
        {"a map without the mark tells nothing", Field::ShopType, {}, "", false},
        {"picture without a scheme",
         Field::Picture,
         {{"picture", "//img.x/i1/601.jpg"}},
         "http://img.x/i1/601.jpg"},
        {"no picture", Field::Picture, {{"picture", ""}}, ""},
        {"shop link", Field::ShopLink, {{"shopLink", "//shop7.x"}}, "http://shop7.x"},
        {"shop link with its scheme", Field::ShopLink, {{"shopLink", "https://shop7.x"}}, "https://shop7.x"},
    };
    // Each case starts from the shipped map, because the Tmall case erases a map field and would
    // otherwise affect the cases after it.
    const PageMap shipped = map;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map = shipped;
        if (!c.mapKnowsTmall) {
            // With no "tmall" entry in the map, ShopType stays empty instead of defaulting to
            // "淘宝".
            std::erase_if(map.fields, [](const MapField& field) { return field.name == "tmall"; });
        }
        FieldSet chosen;
        chosen.insert(c.field);
        settings.setFields(chosen);
        CardReading shown = card("601");
        shown.fields.insert(shown.fields.end(), c.shown.begin(), c.shown.end());
        pane.readings = {cards({shown}, NextPage::Disabled)};
        // Clearing the calls keeps the setCell count to this case's run only.
        view.calls.clear();

        collect();

        ASSERT_EQ(view.rows.size(), 1u);
        RecordingSink::Row expected{"1", "http://item." + kDomain + "/item.htm?id=601&ns=1", "标题", "小店",
                                    "35"};
        expected[fieldColumn(c.field)] = c.cell;
        EXPECT_EQ(view.rows[0], expected);
        const std::vector<std::string> cells = view.callsStartingWith("setCell 0 ");
        // The run makes five setCell calls for the row. The chosen field comes fourth, before the
        // figure in column 4, which comes last.
        ASSERT_EQ(cells.size(), 5u) << "the four cells and the one field chosen";
        EXPECT_EQ(cells[3], "setCell 0 " + std::to_string(fieldColumn(c.field)) + " " + c.cell);
        EXPECT_THAT(cells[4], StartsWith("setCell 0 4 ")) << "a row is whole once its figure is in";
    }
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The file a "页面结构已变化" line names.
std::string keptFile(const std::string& line) {
    // A line without the marker gives an empty path. KeptPagesAreForTheirOwnerOnly asserts against
    // that.
    const std::string marker = "页面已存为：";
    const std::size_t at = line.find(marker);
    return at == std::string::npos ? std::string() : line.substr(at + marker.size());
}

// An Unreadable first page ends with NoResults. The last log line names the page and a file under
// the temp directory, and that file holds exactly pane.html. No clearRows call is made.
TEST_F(BrowserCollection, AFirstPageWithItemLinksButNoCardsIsAChangedLayoutNamedAndKept) {
    pane.readings = {state(PageState::Unreadable)};

    EXPECT_EQ(collect(), RunOutcome::NoResults);

    const std::string line = logs().back();
    EXPECT_THAT(line,
                StartsWith("页面结构已变化：" + pageAt(1) + "；页面已存为：" + directory.path().string()));
    EXPECT_EQ(fileText(keptFile(line)), pane.html);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.callsStartingWith("clearRows").size(), 0u) << "the table stays as it was";
}

// The same state on page 2 only leaves a gap. The finish line comes after the layout line, the gap
// line comes last, and end.gaps holds the same text.
TEST_F(BrowserCollection, ChangedLayoutOnALaterPageIsANamedGap) {
    pane.readings = {cards({card("601"), card("602")}), state(PageState::Unreadable)};

    EXPECT_EQ(collect(), RunOutcome::FinishedWithGaps);

    const std::vector<std::string> lines = logs();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_THAT(lines[lines.size() - 3], StartsWith("页面结构已变化：" + pageAt(2)));
    EXPECT_EQ(lines[lines.size() - 2], "采集完毕，共计：2 条数据！");
    EXPECT_EQ(lines.back(), "未完成：第 2 页（页面结构已变化）");
    EXPECT_EQ(utf8(end.gaps), "第 2 页（页面结构已变化）");
    EXPECT_EQ(pane.loaded.size(), 2u);
}

// More than half of the cards must lack title for the layout to count as changed. So 4 of 4 and 3
// of 4 trip it, while 2 of 4 and 0 of 4 do not.
TEST_F(BrowserCollection, MostCardsLackingARequiredFieldNameIt) {
    struct Case {
        const char* name;
        int withTitle;
        int without;
        bool changed;
    };
    const Case cases[] = {{"all lack it", 0, 4, true},
                          {"three of four lack it", 1, 3, true},
                          {"half lack it", 2, 2, false},
                          {"none lacks it", 4, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CardReading> shown;
        for (int i = 0; i < c.withTitle + c.without; ++i) {
            CardReading one = card(std::to_string(700 + i));
            if (i >= c.withTitle) {
                // Removes the first field, which card() always makes the title.
                one.fields.erase(one.fields.begin());
            }
            shown.push_back(one);
        }
        pane.readings = {cards(shown, NextPage::Disabled)};
        const RunOutcome outcome = collect();
        EXPECT_EQ(outcome, c.changed ? RunOutcome::NoResults : RunOutcome::Finished);
        EXPECT_EQ(logs().back().starts_with("页面结构已变化：" + pageAt(1) +
                                            "；超过半数的商品缺少 title；页面已存为："),
                  c.changed)
            << logs().back();
    }
}

// A page that itself says nothing was found is an ordinary finish, with a count of 0 and not
// NoResults.
TEST_F(BrowserCollection, PagesOwnNothingFoundEndsTheWalkWithoutRows) {
    pane.readings = {state(PageState::NoResults)};
    EXPECT_EQ(collect(), RunOutcome::Finished);
    EXPECT_EQ(logs().back(), "采集完毕，共计：0 条数据！");
}

// With no person to hand off to, every hold-up kind ends the run. The log line and
// end.clearAddress both carry the address the pane reports, not the page that was asked for.
TEST_F(BrowserCollection, HoldUpWithoutAPersonEndsTheRunNamingTheAddressThePaneShows) {
    const std::string login = "http://login." + kDomain + "/member/login.jhtml?redirectURL=x";
    struct Case {
        const char* name;
        AnswerKind kind;
        const char* line;
    };
    const Case cases[] = {{"sign-in", AnswerKind::SignInWall, "采集中断：需要登录 "},
                          {"slider", AnswerKind::SliderCheck, "采集中断：需要验证（滑块） "},
                          {"refusal", AnswerKind::Refusal, "采集中断：访问被拒绝，请等待约十分钟后再试 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageReading held = state(PageState::HoldUp, c.kind);
        held.address = login;
        pane.readings = {held};
        EXPECT_EQ(collect(), RunOutcome::HeldUp);
        EXPECT_EQ(logs().back(), c.line + login);
        EXPECT_EQ(end.holdUp, c.kind);
        EXPECT_EQ(utf8(end.clearAddress), login);
    }
}

// Each cleared hold-up reloads the same page. That gives two loads each of pages 1 and 2, and two
// showings to the person.
TEST_F(BrowserCollection, SignInOrSliderIsHandedToThePersonAndThePageLoadsAgain) {
    InstantPerson person;
    handOff = &person;
    PageReading signIn = state(PageState::HoldUp, AnswerKind::SignInWall);
    signIn.address = "http://login." + kDomain + "/member/login.jhtml";
    PageReading slider = state(PageState::HoldUp, AnswerKind::SliderCheck);
    slider.address = "http://h5api.m." + kDomain + "/_____tmd_____/punish?x5secdata=1";
    pane.readings = {signIn, cards({card("601")}), slider, cards({card("602")}, NextPage::Disabled)};

    EXPECT_EQ(collect(), RunOutcome::Finished);

    EXPECT_EQ(person.shown, 2);
    EXPECT_EQ(pane.loaded, (std::vector<std::string>{pageAt(1), pageAt(1), pageAt(2), pageAt(2)}));
    EXPECT_EQ(view.rows.size(), 2u);
    for (const std::string& line :
         {"需要登录：" + signIn.address, "需要验证：" + slider.address, std::string("验证通过，继续采集")}) {
        EXPECT_THAT(logs(), Contains(line));
    }
}

// A refusal is never shown to the person, even when one is present.
TEST_F(BrowserCollection, RefusalEndsTheRunEvenWithAPerson) {
    InstantPerson person;
    handOff = &person;
    pane.readings = {state(PageState::HoldUp, AnswerKind::Refusal)};
    EXPECT_EQ(collect(), RunOutcome::HeldUp);
    EXPECT_EQ(person.shown, 0);
}

// The first try and two retries all fail, so page 2 becomes a gap named with its reason. The walk
// then goes on to page 3, and its card makes the second row.
TEST_F(BrowserCollection, PageThatFailsToLoadIsAskedAgainThenNamed) {
    pane.readings = {cards({card("601")}), state(PageState::Failed, AnswerKind::Complete, "超时"),
                     state(PageState::Failed, AnswerKind::Complete, "超时"),
                     state(PageState::Failed, AnswerKind::Complete, "超时"),
                     cards({card("603")}, NextPage::Disabled)};

    EXPECT_EQ(collect(), RunOutcome::FinishedWithGaps);

    EXPECT_THAT(logs(), Contains("超时，重试 1/2：" + pageAt(2)));
    EXPECT_THAT(logs(), Contains("超时，重试 2/2：" + pageAt(2)));
    EXPECT_EQ(logs().back(), "未完成：第 2 页（超时）");
    EXPECT_EQ(view.rows.size(), 2u);
}

// A first page that fails its first try and both retries gives NoResults. The reason is logged
// with the retry count of 2.
TEST_F(BrowserCollection, FirstPageThatNeverLoadsEndsTheRun) {
    pane.readings = {state(PageState::Failed, AnswerKind::Complete, "连接失败"),
                     state(PageState::Failed, AnswerKind::Complete, "连接失败"),
                     state(PageState::Failed, AnswerKind::Complete, "连接失败")};
    EXPECT_EQ(collect(), RunOutcome::NoResults);
    const std::vector<std::string> lines = logs();
    EXPECT_THAT(std::vector(lines.end() - 2, lines.end()),
                ElementsAre("获取页面失败！", "原因：连接失败，已重试 2 次"));
}

// The engine's message about the bad selector is passed straight into the log.
TEST_F(BrowserCollection, MapTheEngineRefusesEndsTheRun) {
    pane.readings = {state(PageState::MapError, AnswerKind::Complete, "'a[' is not a valid selector")};
    EXPECT_EQ(collect(), RunOutcome::NoResults);
    EXPECT_EQ(logs().back(), "页面对照表有误：'a[' is not a valid selector");
}

// A stop during page 2 leaves that page's progress line last, with no finish line after it.
TEST_F(BrowserCollection, StopWhileThePageLoadsEndsTheRun) {
    pane.readings = {cards({card("601")}), state(PageState::Stopped)};
    EXPECT_EQ(collect(), RunOutcome::Stopped);
    EXPECT_EQ(logs().back(), "2/10：" + pageAt(2));
}

/// Keeps the checkpoints a run takes.
class CheckpointRecorder : public CheckpointSink {
public:
    void save(const Checkpoint& checkpoint) override { saved.push_back(checkpoint); }
    std::vector<Checkpoint> saved;
};

// Sets the result page count the page reports, which the walk uses to stop before the limit.
PageReading counted(PageReading reading, int pageCount) {
    reading.pageCount = pageCount;
    return reading;
}

// Each page shows one card, so the number of loads equals the rows in the finish line. A count
// read from the first page still holds on later pages that state none, and a smaller limit or a
// disabled next control stops the walk earlier.
TEST_F(BrowserCollection, TheWalkAsksForNoPagePastTheOnesThePageSaysTheSearchHas) {
    struct Case {
        const char* name;
        int pageLimit;
        std::vector<PageReading> shown;
        std::size_t asked;
    };
    const Case cases[] = {
        {"fewer pages than the limit, the next control still enabled",
         5,
         {counted(cards({card("601")}), 2), counted(cards({card("602")}), 2)},
         2},
        {"the count stated on the first page only",
         5,
         {counted(cards({card("601")}), 3), cards({card("602")}), cards({card("603")})},
         3},
        {"more pages than the limit", 2, {counted(cards({card("601")}), 100), cards({card("602")})}, 2},
        {"a disabled next control before the count",
         5,
         {counted(cards({card("601")}), 3), counted(cards({card("602")}, NextPage::Disabled), 3)},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setPageLimit(c.pageLimit);
        // The deque is refilled from the case's vector, and loaded and calls are cleared, so each
        // case's counts stand alone.
        pane.readings.assign(c.shown.begin(), c.shown.end());
        pane.loaded.clear();
        view.calls.clear();

        EXPECT_EQ(collect(), RunOutcome::Finished) << "the end of the results is an ordinary end";

        EXPECT_EQ(pane.loaded.size(), c.asked);
        EXPECT_EQ(logs().back(), "采集完毕，共计：" + std::to_string(c.asked) + " 条数据！");
    }
}

// A Lost page gets no retries, so only two loads are made. The last checkpoint still records page
// 1 as complete with its 2 rows.
TEST_F(BrowserCollection, APaneThatIsGoneEndsTheRunAtOnceKeepingItsCheckpoint) {
    CheckpointRecorder recorder;
    pane.readings = {cards({card("601"), card("602")}),
                     state(PageState::Lost, AnswerKind::Complete, "浏览器助手已退出")};
    checkpoints = &recorder;

    EXPECT_EQ(collect(), RunOutcome::NoResults);

    EXPECT_EQ(pane.loaded.size(), 2u) << "no page is tried against a pane that is gone";
    EXPECT_EQ(logs().back(), "浏览器助手已退出，采集结束");
    EXPECT_EQ(view.callsStartingWith("status").back(), "status 浏览器助手已退出，采集结束");
    ASSERT_FALSE(recorder.saved.empty());
    EXPECT_EQ(recorder.saved.back().pagesComplete, std::vector<int>{1});
    EXPECT_EQ(recorder.saved.back().rowsWritten, 2);
}

// A 429 status on a failed page is both retried and passed to the pacing object, which then has a
// lesson longer than zero.
TEST_F(BrowserCollection, APageAnsweredWithTooManyRequestsIsAskedAgainAndTeachesThePace) {
    PageReading busy = state(PageState::Failed, AnswerKind::Complete, "请求过多");
    busy.status = 429;
    pane.readings = {busy, cards({card("601")}, NextPage::Disabled)};
    Pacing paced(view);
    pacing = &paced;

    EXPECT_EQ(collect(), RunOutcome::Finished);

    EXPECT_THAT(logs(), Contains("请求过多，重试 1/2：" + pageAt(1)));
    EXPECT_GT(paced.learned().lesson.count(), 0) << "as a 429 to a request teaches it";
}

TEST_F(BrowserCollection, KeptPagesAreForTheirOwnerOnly) {
    pane.readings = {state(PageState::Unreadable)};
    collect();
    const std::filesystem::path kept = keptFile(logs().back());
    ASSERT_FALSE(kept.empty());
    namespace fs = std::filesystem;
    // The saved page gets owner read and write only, and its directory gets owner read, write and
    // execute only.
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(kept.parent_path()).permissions(), fs::perms::owner_all);
}

// Page 1 is already complete, so only page 2 is loaded. 603 is among the written ids and is
// skipped, leaving one row for 604.
TEST_F(BrowserCollection, ResumedRunAsksNoCompletePageAgainAndSkipsItemsWritten) {
    Checkpoint earlier;
    earlier.pagesComplete = {1};
    earlier.itemIds = {"601", "602", "603"};
    earlier.rowsWritten = 3;
    resumeFrom = &earlier;
    pane.readings = {cards({card("603"), card("604")}, NextPage::Disabled)};

    EXPECT_EQ(collect(), RunOutcome::Finished);

    EXPECT_EQ(pane.loaded, std::vector<std::string>{pageAt(2)});
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_THAT(view.rows[0][1], HasSubstr("id=604"));
}

// A checkpoint is taken after each page. The first one holds only page 1 with its 2 rows, and the
// last one holds both pages and every item id.
TEST_F(BrowserCollection, CheckpointFollowsEveryPage) {
    CheckpointRecorder recorder;
    pane.readings = {cards({card("601"), card("602")}), cards({card("603")}, NextPage::Disabled)};
    checkpoints = &recorder;
    collect();
    ASSERT_GE(recorder.saved.size(), 2u);
    EXPECT_EQ(recorder.saved[0].pagesComplete, std::vector<int>{1});
    EXPECT_EQ(recorder.saved[0].rowsWritten, 2);
    EXPECT_EQ(recorder.saved.back().pagesComplete, (std::vector<int>{1, 2}));
    EXPECT_EQ(recorder.saved.back().itemIds, (TextList{"601", "602", "603"}));
}

// A lone half of a surrogate pair in a JSON escape is read as U+FFFD (EF BF BD). A whole pair
// becomes its four-byte UTF-8 form, and an escaped backslash leaves the letters as text. The
// second card, with empty fields, checks that one broken title does not drop the rest of the page.
TEST(PageReadingJson, AUnitOfAPageTextThatIsHalfOfNoPairIsReadAsAReplacementCharacter) {
    struct Case {
        const char* name;
        std::string title; // as the report's JSON writes it
        std::string read;
    };
    const Case cases[] = {
        {"a high half at the end", R"(cut \ud83d)", "cut \xEF\xBF\xBD"},
        {"a high half before a letter", R"(\ud83dx)", "\xEF\xBF\xBDx"},
        {"a low half alone", R"(a\udd25b)",
         "a\xEF\xBF\xBD"
         "b"},
        {"two high halves", R"(\ud83d\ud83d\udd25)", "\xEF\xBF\xBD\xF0\x9F\x94\xA5"},
        {"a whole pair", R"(\ud83d\udd25)", "\xF0\x9F\x94\xA5"},
        {"an escaped backslash before a u", R"(\\ud83d)", "\\ud83d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = R"({"state":"cards","cards":[{"link":"//item.x/item.htm?id=1","itemId":"1",)"
                                 R"("fields":{"title":")" +
                                 c.title +
                                 R"("}},{"link":"//item.x/item.htm?id=2","itemId":"2","fields":{}}]})";
        const std::optional<PageReading> reading = pageReadingFromJson(json);
        ASSERT_TRUE(reading);
        ASSERT_EQ(reading->cards.size(), 2u) << "the page's other cards are kept";
        ASSERT_NE(reading->cards[0].field("title"), nullptr);
        EXPECT_EQ(*reading->cards[0].field("title"), c.read);
    }
}

} // namespace
} // namespace velmora::test
