/*
 * Tests the `history` subcommand, which reads the runs in a store and writes one line per item.
 * Each line carries the item's first and last sales, their change, its run count, when it was
 * first and last seen, and its first and last price with their change. `HistoryTest` records one
 * run of "other" and two runs of "moving" with the server's sales week moved between them. While
 * doing so it keeps each item's expected figures, title and seller under the id the store uses,
 * and the backend-parameterised tests compare the command's output against these. Apart from
 * these, `displayWidth` is tested across locales, and bad options must exit as invalid input.
 */
#include "storeCommandFixture.h"

#include "history/historyLines.h"
#include "rowReaders.h"

#include <clocale>
#include <fstream>
#include <map>

namespace velmora {
namespace {

using test::Backend;

/// Two recorded runs of one keyword a sales week apart, and one run of another keyword.
class HistoryTest : public test::StoreCommandFixture {
protected:
    // Each moving run's figures go into sales[week] keyed by the store's item id, so the tests can
    // predict every line.
    void SetUp() override {
        StoreCommandFixture::SetUp();
        // Nothing is recorded when the base fixture has skipped the test.
        if (IsSkipped()) {
            return;
        }
        // 24 listings for the keyword under test and 2 for the other keyword, which the filter
        // test counts.
        server.setKeyword("moving", {.listingCount = 24});
        server.setKeyword("other", {.listingCount = 2});
        ASSERT_EQ(run({"--db", database.location(), "other"}).status, kExitFinished);
        for (const int week : {0, 1}) {
            server.setSalesWeek(week);
            const test::CliResult result = run({"--db", database.location(), "moving"});
            ASSERT_EQ(result.status, kExitFinished) << result.err;
            for (const market::Listing& listing : server.listings("moving")) {
                // A paid listing's click address names no item: the store keeps it under its address.
                const std::string id =
                    listing.detailUrl == listing.itemUrl ? listing.nid : test::linkCell(listing.detailUrl);
                const market::ItemSales sold = server.itemSales(listing.nid);
                sales[week][id] = sold.soldFigure;
                titles[id] = listing.rawTitle;
                sellers[id] = listing.nick;
                // Notes whether the item detail wrote the sold quantity in 万, so a rise into 万 can
                // be checked.
                inTenThousands[week][id] = sold.soldQuantity.find("万") != std::string::npos;
            }
        }
    }

    test::CliResult history(std::vector<std::string> args) {
        // Puts "history --db <store>" ahead of the given arguments.
        args.insert(args.begin(), {"history", "--db", database.location()});
        return command(args);
    }

    // Indexed by week, 0 and 1; the title and seller maps keep the last week written.
    std::map<std::string, std::string> sales[2];
    std::map<std::string, std::string> titles;
    std::map<std::string, std::string> sellers;
    std::map<std::string, bool> inTenThousands[2]; ///< whether the item detail wrote the figure in 万
};

// The columns run: id, title, seller, first sales, last sales, change, run count, first seen, last
// seen, first price, last price, price change.
TEST_P(HistoryTest, FiguresOfTwoRunsGiveEachItemsChangeSortedLargestFirst) {
    const test::CliResult result = history({"--keyword", "moving", "--format", "csv"});
    ASSERT_EQ(result.status, kExitFinished) << result.err;
    const test::Records lines = test::readCsv(result.out);
    // One title line plus one line per item of "moving"; the other keyword's items are left out.
    ASSERT_EQ(lines.size(), 1 + sales[0].size());
    EXPECT_EQ(lines[0], std::vector<std::string>(kHistoryKeys.begin(), kHistoryKeys.end()));

    std::optional<long long> previous;
    int moved = 0;
    int risenIntoTenThousands = 0;
    for (std::size_t at = 1; at < lines.size(); ++at) {
        const auto& line = lines[at];
        const std::string& id = line[0];
        SCOPED_TRACE(id);
        ASSERT_TRUE(sales[0].contains(id)) << "only the keyword's own items";
        EXPECT_EQ(line[1], titles[id]);
        EXPECT_EQ(line[2], sellers[id]);
        EXPECT_EQ(line[3], sales[0][id]);
        EXPECT_EQ(line[4], sales[1][id]);
        EXPECT_EQ(line[6], "2");
        // The seen times compare as strings, which orders them because they are written year first
        // with fixed widths.
        EXPECT_LT(line[7], line[8]) << "first seen before last seen";
        if (sales[0][id].empty() || sales[1][id].empty()) {
            EXPECT_EQ(line[5], "") << "no figure, no change";
            // After an item without a change, previous becomes the smallest value, so any later
            // item with a change fails the check: such items must come last.
            previous = std::numeric_limits<long long>::min();
            continue;
        }
        // The change is last minus first. For example, 7932 then 11000 gives 3068.
        const long long change = std::stoll(sales[1][id]) - std::stoll(sales[0][id]);
        EXPECT_EQ(line[5], std::to_string(change));
        if (!inTenThousands[0][id] && inTenThousands[1][id]) {
            // Such as 7932 and then "1.1万": a rise of 3068, not a fall to 1.
            EXPECT_GT(change, 0);
            ++risenIntoTenThousands;
        }
        moved += change != 0;
        if (previous) {
            EXPECT_LE(change, *previous) << "sorted by change, descending, items without one last";
        }
        previous = change;
    }
    EXPECT_GT(moved, 0) << "the sales week moved the figures";
    EXPECT_GT(risenIntoTenThousands, 0) << "a figure that rose into 万 counts whole";
}

TEST_P(HistoryTest, EveryFormatCarriesTheSameLines) {
    const test::CliResult csv = history({"--keyword", "moving", "--format", "csv"});
    const test::Records expected = test::readCsv(csv.out);

    const test::CliResult tsv = history({"--keyword", "moving", "--format", "tsv"});
    EXPECT_EQ(test::readTsv(tsv.out), expected);

    const test::CliResult jsonl = history({"--keyword", "moving", "--format", "jsonl"});
    std::vector<std::string> jsonLines;
    // Splits the output at each newline into one string per JSON object.
    for (std::size_t start = 0; start < jsonl.out.size();) {
        const std::size_t end = jsonl.out.find('\n', start);
        jsonLines.push_back(jsonl.out.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(jsonLines.size(), expected.size() - 1);
    for (std::size_t at = 0; at < jsonLines.size(); ++at) {
        const auto& cells = expected[at + 1];
        // The change and the price change are bare numbers, or null when empty; every other value
        // is a quoted string.
        const std::string change = cells[5].empty() ? "null" : cells[5];
        const std::string priceChange = cells[11].empty() ? "null" : cells[11];
        EXPECT_EQ(jsonLines[at],
                  R"({"itemId":")" + cells[0] + R"(","title":")" + cells[1] + R"(","seller":")" + cells[2] +
                      R"(","firstSales":")" + cells[3] + R"(","lastSales":")" + cells[4] + R"(","change":)" +
                      change + R"(,"runs":)" + cells[6] + R"(,"firstSeen":")" + cells[7] +
                      R"(","lastSeen":")" + cells[8] + R"(","firstPrice":")" + cells[9] +
                      R"(","lastPrice":")" + cells[10] + R"(","priceChange":)" + priceChange + "}");
    }

    // A terminal gets the table: every column starts where its title starts, counting wide characters
    // as two columns.
    const test::CliResult table =
        command({"history", "--db", database.location(), "--keyword", "moving"}, true);
    std::vector<std::string> rows;
    for (std::size_t start = 0; start < table.out.size();) {
        const std::size_t end = table.out.find('\n', start);
        rows.push_back(table.out.substr(start, end - start));
        start = end + 1;
    }
    // The table has a title row and one row per item, the same count as the CSV records.
    ASSERT_EQ(rows.size(), expected.size());
    const std::size_t sellerColumn = rows[0].find("seller");
    const std::size_t lastSeenColumn = rows[0].find("lastSeen");
    for (std::size_t at = 1; at < rows.size(); ++at) {
        const auto& cells = expected[at];
        const std::string& row = rows[at];
        // The seller cell is found between two spaces and a space, and +2 moves to its first
        // character. The title row is ASCII, so the byte offset of "seller" there is its column.
        const std::size_t sellerAt = row.find("  " + cells[2] + " ") + 2;
        EXPECT_EQ(displayWidth(row.substr(0, sellerAt)), int(sellerColumn)) << row;
        // The last-seen time is searched from the end, since it is the row's last occurrence of
        // that text.
        EXPECT_EQ(displayWidth(row.substr(0, row.rfind(cells[8]))), int(lastSeenColumn)) << row;
    }
}

// With no filter, every run counts: the moving items plus the 2 other items. A shop never recorded
// or a since date to come gives only the title line.
TEST_P(HistoryTest, FiltersNarrowTheRuns) {
    const struct {
        const char* why;
        std::vector<std::string> args;
        std::size_t items;
    } cases[] = {
        {"every run", {}, sales[0].size() + 2},
        {"the other keyword", {"--keyword", "other"}, 2},
        {"a shop never recorded", {"--shop", "http://shop1.market.localhost/"}, 0},
        {"since a day to come", {"--since", "2200-01-01"}, 0},
        {"since a day gone", {"--keyword", "moving", "--since", "2000-01-01"}, sales[0].size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto args = c.args;
        args.insert(args.end(), {"--format", "csv"});
        const test::CliResult result = history(args);
        ASSERT_EQ(result.status, kExitFinished) << result.err;
        EXPECT_EQ(test::readCsv(result.out).size(), 1 + c.items);
    }
}

TEST_P(HistoryTest, ChartIsDrawnAsPngOrSvg) {
    const test::CliResult png = history({"--keyword", "moving", "--chart", file("trend.png")});
    ASSERT_EQ(png.status, kExitFinished) << png.err;
    // A PNG begins with this fixed 8-byte signature.
    EXPECT_EQ(test::readFile(file("trend.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.out, "") << "the chart and nothing else";
    EXPECT_EQ(
        command({"history", "--db", database.location(), "--keyword", "moving", "--chart", file("trend.png")},
                true)
            .out,
        "")
        << "nor a table on a terminal";
    const test::CliResult both =
        history({"--keyword", "moving", "--chart", file("trend.png"), "--format", "csv"});
    // With `--format`, the lines are the same as without a chart.
    EXPECT_EQ(both.out, history({"--keyword", "moving", "--format", "csv"}).out)
        << "unless --format asks for lines";

    const test::CliResult svg = history({"--keyword", "moving", "--chart", file("trend.svg")});
    ASSERT_EQ(svg.status, kExitFinished) << svg.err;
    const std::string drawing = test::readFile(file("trend.svg"));
    EXPECT_NE(drawing.find("<svg"), std::string::npos);
    // The SVG is checked only for its opening and closing tags.
    EXPECT_NE(drawing.find("</svg>"), std::string::npos);
}

TEST_P(HistoryTest, SpreadsheetFormatsShowAFormulaOfTheMarketplaceAsText) {
    // A run is written straight into the store with one item observed twice: sales 50, then 20.
    const auto store = openStore();
    const std::int64_t runId =
        valueOf(store->beginRun({"2026-12-01T08:00:00.000Z", "keyword", "formula", "{}"}));
    const auto observe = [&](const std::string& sales, const std::string& at) {
        // The title starts with "=" and the seller with "@", both of which a spreadsheet would
        // read as a formula.
        Observation row{
            "1", "http://x/1", "=HYPERLINK(\"http://evil\",\"x\")", "@seller", sales, std::nullopt, 1, 1, at};
        // The numeric sales figure is set from the text, since history computes the change from
        // it.
        row.salesNumber = std::stoll(sales);
        ASSERT_EQ(failureOf(store->addObservation(runId, row)), std::nullopt);
    };
    observe("50", "2026-12-01T08:00:01.000Z");
    observe("20", "2026-12-01T08:00:02.000Z");
    // The run is closed as finished, and only then do the history queries below follow.
    ASSERT_EQ(failureOf(store->endRun(runId, {"2026-12-01T08:00:03.000Z", "finished", 0, 2, 0})),
              std::nullopt);

    const test::CliResult csv = history({"--keyword", "formula", "--format", "csv"});
    const test::CliResult tsv = history({"--keyword", "formula", "--format", "tsv"});
    for (const test::Records& lines : {test::readCsv(csv.out), test::readTsv(tsv.out)}) {
        ASSERT_EQ(lines.size(), 2u) << csv.out << tsv.out;
        // CSV and TSV prefix such text with an apostrophe.
        EXPECT_EQ(lines[1][1], "'=HYPERLINK(\"http://evil\",\"x\")");
        EXPECT_EQ(lines[1][2], "'@seller");
        // The change of -30 also begins with "-" yet is left as a number.
        EXPECT_EQ(lines[1][5], "-30") << "a fall is a number, not a formula";
    }
    const test::CliResult jsonl = history({"--keyword", "formula", "--format", "jsonl"});
    EXPECT_NE(jsonl.out.find(R"j("title":"=HYPERLINK(\"http://evil\",\"x\")")j"), std::string::npos)
        << "JSON lines keep the text as it is";
}

TEST_P(HistoryTest, PricesOfTheRunsThatRecordedThemGiveTheFirstTheLastAndTheirChange) {
    const auto store = openStore();
    const auto observe = [&](const std::string& item, std::optional<std::string> price,
                             const std::string& at) {
        // Each observation opens a run of its own, so one item gathers several runs.
        const std::int64_t runId = valueOf(store->beginRun({at, "keyword", "priced", "{}"}));
        Observation row{item, "http://x/" + item, "t", "s", "5", 5, 1, 1, at};
        row.price = std::move(price);
        ASSERT_EQ(failureOf(store->addObservation(runId, row)), std::nullopt);
    };
    // The first run of "cheaper" has no price, so its first price comes from the second run: 39.90
    // then 35.00 gives -4.90.
    observe("cheaper", std::nullopt, "2026-12-01T08:00:00.000Z");
    observe("cheaper", "39.90", "2026-12-08T08:00:00.000Z");
    observe("cheaper", "35.00", "2026-12-15T08:00:00.000Z");
    observe("dearer", "9.5", "2026-12-01T08:00:00.001Z");
    // Prices written as 9.5 and 12 are shown as given, and the change is written with two
    // decimals: 2.50.
    observe("dearer", "12", "2026-12-15T08:00:00.001Z");
    // An empty price counts as none: all three price cells stay empty.
    observe("unpriced", "", "2026-12-01T08:00:00.002Z");

    const test::Records lines = test::readCsv(history({"--keyword", "priced", "--format", "csv"}).out);
    ASSERT_EQ(lines.size(), 4u);
    std::map<std::string, std::vector<std::string>> prices;
    for (std::size_t at = 1; at < lines.size(); ++at) {
        // Keeps cells 9 onward: first price, last price, price change.
        prices[lines[at][0]] = {lines[at].begin() + 9, lines[at].end()};
    }
    EXPECT_EQ(prices["cheaper"], (std::vector<std::string>{"39.90", "35.00", "-4.90"}));
    EXPECT_EQ(prices["dearer"], (std::vector<std::string>{"9.5", "12", "2.50"}));
    EXPECT_EQ(prices["unpriced"], (std::vector<std::string>{"", "", ""}));

    const std::string jsonl = history({"--keyword", "priced", "--format", "jsonl"}).out;
    EXPECT_NE(jsonl.find(R"("firstPrice":"39.90","lastPrice":"35.00","priceChange":-4.90})"),
              std::string::npos)
        << jsonl;
    EXPECT_NE(jsonl.find(R"("firstPrice":"","lastPrice":"","priceChange":null})"), std::string::npos)
        << jsonl;
    const std::string table =
        command({"history", "--db", database.location(), "--keyword", "priced"}, true).out;
    // The table shows the price change with a sign, and pads the columns with spaces.
    EXPECT_NE(table.find("9.5         12        +2.50"), std::string::npos) << table;
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         test::backendName);

// Each case is checked under both the "C" and the "C.UTF-8" locale, so the count must not depend
// on the locale.
TEST(DisplayWidth, CountsTheColumnsATerminalGivesWhateverTheLocale) {
    const struct {
        const char* text;
        int columns;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"连衣裙", 6},
        {"Ａ１", 4},                 // full-width forms
        {"ｶﾀ", 2},                   // half-width katakana
        {"cafe\u0301", 4},           // a combining acute accent takes no column
        {"\U0001F600\U0001F457", 4}, // emoji
        {"a\tb", 2},                 // a control character takes none
        {"a\xff\xfe"
         "b",
         4}, // bytes that are not UTF-8: one column each
    };
    // The locale name is copied, since a later setlocale call may overwrite the string it
    // returned; the locale is restored after the loop.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        std::setlocale(LC_CTYPE, locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.text);
            EXPECT_EQ(displayWidth(c.text), c.columns);
        }
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

class HistoryInput : public test::CliFixture {};

// Each case must exit as invalid input, with its error prefixed by "velmora-cli history: ".
TEST_F(HistoryInput, BadOptionsAndMissingStoresAreInvalidInput) {
    const struct {
        const char* why;
        std::vector<std::string> args;
    } cases[] = {
        {"unknown format", {"history", "--db", "x.sqlite", "--format", "xml"}},
        {"keyword and shop", {"history", "--keyword", "a", "--shop", "b"}},
        {"bad date", {"history", "--since", "12/01/2026"}},
        {"chart of another type", {"history", "--chart", "trend.jpg"}},
        {"stray argument", {"history", "moving"}},
        {"no store there", {"history", "--db", "/nonexistent/velmora.sqlite"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::ostringstream out;
        std::ostringstream err;
        // The command writes into string streams here rather than a terminal.
        EXPECT_EQ(runCli(c.args, {out, err, false, nullptr}), kExitInvalidInput);
        EXPECT_NE(err.str().find("velmora-cli history: "), std::string::npos) << err.str();
    }
    // A store named in a directory that does not exist is not created by the failed command.
    EXPECT_FALSE(std::filesystem::exists("/nonexistent/velmora.sqlite"));
}

} // namespace
} // namespace velmora
