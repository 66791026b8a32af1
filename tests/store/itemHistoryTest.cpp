/*
 * Tests itemHistory, which folds observation rows from several runs into one summary per item, and
 * biggestMovers, which ranks those summaries by how far their sales moved. Rows come from seen(),
 * which derives the sales number from the sales text, so each test sets an item's first and last
 * sightings through its run and time alone. Summaries report first and last sales, price, link,
 * title and times, a run count and the points seen.
 */
#include "store/itemHistory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

// Builds a row of run `run` for page 1, position 1. The link embeds both item and title, so a test
// can tell which sighting a link was taken from. salesNumber is set only when the text is
// non-empty and not "暂无"; such rows keep their text but carry no figure, and std::stoll would
// throw on any other non-numeric text.
ObservedRow seen(std::int64_t run, std::string item, std::string sales, std::string at,
                 std::string title = "t") {
    Observation o{
        item, "http://item.localhost/" + item + "/" + title, title, "seller", sales, std::nullopt, 1, 1, at};
    if (!sales.empty() && sales != "暂无") {
        o.salesNumber = std::stoll(sales);
    }
    return {run, o};
}

std::vector<std::string> idsOf(const std::vector<ItemHistory>& items) {
    std::vector<std::string> ids;
    for (const ItemHistory& item : items) {
        ids.push_back(item.itemId);
    }
    return ids;
}

TEST(ItemHistory, FirstAndLastSightingsGiveTheChangeAndLinesSortByIt) {
    const std::vector<ObservedRow> rows{seen(1, "up", "10", "2026-12-01T00:00:00.000Z", "old title"),
                                        seen(1, "down", "50", "2026-12-01T00:00:00.001Z"),
                                        seen(1, "gone", "暂无", "2026-12-01T00:00:00.002Z"),
                                        seen(1, "same", "5", "2026-12-01T00:00:00.003Z"),
                                        seen(2, "down", "20", "2026-12-08T00:00:00.000Z"),
                                        seen(2, "up", "70", "2026-12-08T00:00:00.001Z", "new title"),
                                        seen(2, "same", "5", "2026-12-08T00:00:00.002Z"),
                                        seen(2, "new", "9", "2026-12-08T00:00:00.003Z"),
                                        seen(3, "up", "90", "2026-12-15T00:00:00.000Z", "new title")};
    // Worked: up moves from 10 to 90, so +80. new is seen once, so 0. same goes from 5 to 5, so 0.
    // down goes from 50 to 20, so -30. gone has no figure, so no change. Hence the order is up,
    // then new and same (tied at 0, by id), then down, then gone.
    const std::vector<ItemHistory> items = itemHistory(rows);
    // Items without a change sort last; equal changes go by item id.
    EXPECT_EQ(idsOf(items), (std::vector<std::string>{"up", "new", "same", "down", "gone"}));

    // The sales come from up's first sighting (run 1) and its last (run 3), but the title and link
    // come from the last sighting alone. runs and points count all three of its rows.
    const ItemHistory& up = items[0];
    EXPECT_EQ(up.firstSales, "10");
    EXPECT_EQ(up.lastSales, "90");
    EXPECT_EQ(up.change, 80);
    EXPECT_EQ(up.runs, 3);
    EXPECT_EQ(up.title, "new title");
    EXPECT_EQ(up.link, "http://item.localhost/up/new title") << "the address as last seen, as the title";
    EXPECT_EQ(up.firstSeen, "2026-12-01T00:00:00.000Z");
    EXPECT_EQ(up.lastSeen, "2026-12-15T00:00:00.000Z");
    EXPECT_EQ(up.points.size(), 3u);
    EXPECT_EQ(items[1].change, 0) << "seen once: no movement";
    EXPECT_EQ(items[3].change, -30);
    EXPECT_EQ(items[4].change, std::nullopt);
}

TEST(ItemHistory, PricesRecordedGiveTheFirstTheLastAndTheirChange) {
    // Every row is in run 1 with sales "1", so only the `at` text orders a single item's
    // sightings. The texts "1" to "4" sort in the order the rows are listed.
    const auto priced = [](std::string item, std::optional<std::string> price, std::string at) {
        ObservedRow row = seen(1, std::move(item), "1", std::move(at));
        row.observation.price = std::move(price);
        return row;
    };
    // Absent and empty prices are skipped when picking the first and last price. For cheaper, that
    // leaves 39.90 at "2" as the first and 35 at "4" as the last.
    const std::vector<ObservedRow> rows{priced("cheaper", std::nullopt, "1"),
                                        priced("cheaper", "39.90", "2"),
                                        priced("cheaper", "", "3"),
                                        priced("cheaper", "35", "4"),
                                        priced("dearer", "9.5", "1"),
                                        priced("dearer", "10.05", "2"),
                                        priced("range", "39.00-59.00", "1"),
                                        priced("range", "40.00", "2"),
                                        priced("unpriced", std::nullopt, "1"),
                                        priced("unpriced", "", "2"),
                                        priced("once", "12.00", "1")};
    const std::vector<ItemHistory> items = itemHistory(rows);
    const auto item = [&items](const std::string& id) {
        return *std::find_if(items.begin(), items.end(),
                             [&id](const ItemHistory& each) { return each.itemId == id; });
    };
    // The change is counted in hundredths. cheaper: 3500 - 3990 = -490. dearer: 1005 - 950 = 55. A
    // range text gives no change. An item priced once has first equal to last, so its change is 0.
    const struct {
        const char* id;
        const char* first;
        const char* last;
        std::optional<std::int64_t> change;
    } cases[] = {
        {"cheaper", "39.90", "35", -490},
        {"dearer", "9.5", "10.05", 55},
        {"range", "39.00-59.00", "40.00", std::nullopt},
        {"unpriced", "", "", std::nullopt},
        {"once", "12.00", "12.00", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(item(c.id).firstPrice, c.first);
        EXPECT_EQ(item(c.id).lastPrice, c.last);
        EXPECT_EQ(item(c.id).priceChange, c.change);
    }
}

// Changes: a +5, b -90, c +39, d none. Ranked by size whatever the sign, the top two are b (90)
// and c (39). With a limit of 10 only three come back, because d, having no change, is left out.
TEST(ItemHistory, BiggestMoversCountBothDirections) {
    const std::vector<ObservedRow> rows{
        seen(1, "a", "10", "1"), seen(2, "a", "15", "2"), seen(1, "b", "100", "1"), seen(2, "b", "10", "2"),
        seen(1, "c", "1", "1"),  seen(2, "c", "40", "2"), seen(1, "d", "暂无", "1")};
    EXPECT_EQ(idsOf(biggestMovers(itemHistory(rows), 2)), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(biggestMovers(itemHistory(rows), 10).size(), 3u);
}

} // namespace
} // namespace velmora
