/*
 * Tests the page map, a JSON text that says how search pages are addressed and how each field of a
 * result card is read. `parsePageMap` turns that text into a `PageMap` whose fields hold ordered
 * lists of ways (locate, target, take, attribute). Most tests start from the built-in map through
 * `shipped()`, change one key and parse again through `parsed()`, so each case differs from a
 * known-good map only where it means to. Together they check the shipped map and its `readerJson`
 * export, the older one-way field form, error texts, optional sections, page addresses built from
 * `SearchChoices`, and a user map in the config directory replacing the built-in one.
 */
#include "collectors/PageMap.h"
#include "RecordingSink.h"
#include "scopedVariable.h"
#include "tempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace velmora::test {
namespace {

using nlohmann::json;

// Gives the built-in map as editable JSON, so a test can add, change or erase keys before parsing
// it again.
json shipped() {
    return json::parse(builtInPageMap());
}

// Dumps the edited JSON back to text because `parsePageMap` only takes text; the `Expected` holds
// either the map or one error text.
Expected<PageMap> parsed(const json& map) {
    return parsePageMap(map.dump());
}

TEST(PageMapTest, ShippedMapReadsTodaysCards) {
    const auto result = parsePageMap(builtInPageMap());
    ASSERT_TRUE(result.has_value()) << result.error();
    const PageMap& map = result.value();
    EXPECT_EQ(map.searchAddress, "https://s.taobao.com/search?page={page}&q={keyword}{sort}{tab}{price}");
    ASSERT_NE(map.field("title"), nullptr);
    EXPECT_EQ(map.field("title")->ways.front().target, "title--");
    EXPECT_TRUE(map.field("title")->required);
    // The seller is the handle the chat button carries, and the shop's name only without one: never the
    // shop's tag, which stands before the name in the shop link.
    const MapField& seller = *map.field("shop");
    // The chat-button attribute is tried first and the shop-name element second, so the order of
    // ways is the order of preference.
    ASSERT_EQ(seller.ways.size(), 2u);
    EXPECT_EQ(seller.ways[0].take, FieldTake::Attribute);
    EXPECT_EQ(seller.ways[0].attribute, "data-nick");
    EXPECT_EQ(seller.ways[1].target, "shopNameText--");
    // These three fields are checked so that the shipped map is shown to use the All, Link and
    // Presence takes as well as Text and Attribute.
    EXPECT_EQ(map.field("location")->ways.front().take, FieldTake::All);
    EXPECT_EQ(map.field("shopLink")->ways.front().take, FieldTake::Link);
    EXPECT_EQ(map.field("tmall")->ways.front().take, FieldTake::Presence);
    ASSERT_TRUE(map.nextPage);
    EXPECT_EQ(map.nextPage->control.locate, Locate::Class);
    EXPECT_EQ(map.nextPage->control.target, "next-next");
    EXPECT_EQ(map.nextPage->disabledAttribute, "disabled");
    ASSERT_TRUE(map.pageCount);
    EXPECT_EQ(map.pageCount->element.target, "next-pagination-display");
    EXPECT_THAT(map.signIn.addressHas, ::testing::Contains("/member/login.jhtml"));
    EXPECT_THAT(map.refusal.addressHas, ::testing::Contains("action=deny"));
    // A keyword holding the block page's words is shown in the search page's title.
    EXPECT_TRUE(map.refusal.titleHas.empty());
    // `readerJson` writes the map back as JSON for the page reader, with times in milliseconds,
    // the card's item-id pattern and every field of `map.fields`.
    const json reader = json::parse(map.readerJson());
    EXPECT_EQ(reader["quietMs"], 3000);
    EXPECT_EQ(reader["settleMs"], 30);
    EXPECT_EQ(reader["card"]["itemId"], "[?&]id=(\\d+)");
    EXPECT_EQ(reader["fields"].size(), map.fields.size());
    // In the export a class-prefix way is written as locate `prefix`, and an Attribute take is
    // written back as `attr:` followed by its name.
    EXPECT_EQ(reader["fields"][0]["ways"][1],
              json({{"locate", "prefix"}, {"target", "title--"}, {"take", "attr:title"}}));
    // The next-page control is exported in the same shape as a field's way, with a Text take.
    EXPECT_EQ(reader["nextPage"]["way"],
              json({{"locate", "class"}, {"target", "next-next"}, {"take", "text"}}));
}

// Each way picks one locate key (`classPrefix`, `class` or `selector`) and one take keyword;
// `href` maps to Link, `src` to Source, and `attr:NAME` to Attribute with NAME kept separately.
TEST(PageMapTest, AFieldTakesItsValueByEveryKindOfWay) {
    json map = shipped();
    map["fields"]["sales"] = {{"ways",
                               {{{"classPrefix", "realSales--"}, {"take", "text"}},
                                {{"class", "deal-cnt"}, {"take", "all"}},
                                {{"selector", "span[data-sold]"}, {"take", "attr:data-sold"}},
                                {{"selector", "a.more"}, {"take", "href"}},
                                {{"selector", "img.sold"}, {"take", "src"}},
                                {{"selector", ".hot"}, {"take", "presence"}}}}};
    const auto result = parsed(map);
    ASSERT_TRUE(result.has_value()) << result.error();
    const std::vector<MapWay>& ways = result.value().field("sales")->ways;
    ASSERT_EQ(ways.size(), 6u);
    // The expected pairs follow the JSON's order, so this also checks that the ways keep the order
    // they were written in.
    const std::pair<Locate, FieldTake> expected[] = {
        {Locate::ClassPrefix, FieldTake::Text},   {Locate::Class, FieldTake::All},
        {Locate::Selector, FieldTake::Attribute}, {Locate::Selector, FieldTake::Link},
        {Locate::Selector, FieldTake::Source},    {Locate::Selector, FieldTake::Presence},
    };
    for (std::size_t i = 0; i < ways.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ways[i].locate, expected[i].first);
        EXPECT_EQ(ways[i].take, expected[i].second);
    }
    EXPECT_EQ(ways[2].attribute, "data-sold");
}

// In the version-1 form a field names one element and one take directly, with no `ways` list; the
// parser turns each such field into a list holding one way.
TEST(PageMapTest, AMapOfTheFirstFormIsStillRead) {
    const json first = json::parse(R"json({
      "version": 1,
      "search": {"address": "https://s.taobao.com/search?page={page}&q={keyword}{sort}{tab}{price}"},
      "card": {"selector": "a[href]", "itemId": "[?&]id=(\\d+)"},
      "fields": {
        "title": {"classPrefix": "title--", "take": "text", "required": true},
        "shop": {"classPrefix": "shopName--", "take": "text", "required": true},
        "picture": {"classPrefix": "mainPic--", "take": "src"},
        "tmall": {"classPrefix": "tmallIcon--", "take": "presence"}
      },
      "nextPage": {"classPrefix": "next-next--", "disabledAttribute": "disabled"},
      "noResults": {"classPrefix": "noResult--"},
      "holdUps": {"refusal": {"addressHas": ["action=deny"], "titleHas": "访问被拒绝"}}
    })json");
    const auto result = parsed(first);
    ASSERT_TRUE(result.has_value()) << result.error();
    const PageMap& map = result.value();
    // A way that is not an Attribute take carries an empty attribute name.
    EXPECT_EQ(map.field("picture")->ways,
              (std::vector<MapWay>{{Locate::ClassPrefix, "mainPic--", FieldTake::Source, ""}}));
    EXPECT_EQ(map.nextPage->control.target, "next-next--");
    // With no `pageCount` key the optional stays empty, and with no `card.settleMs` the settle
    // time falls back to 30 ms.
    EXPECT_FALSE(map.pageCount);
    EXPECT_EQ(map.noResults->target, "noResult--");
    EXPECT_EQ(map.refusal.titleHas, "访问被拒绝");
    EXPECT_EQ(map.settle, std::chrono::milliseconds(30));
}

// Each error names the dotted path of the key at fault, with a list index written as a number,
// then the problem; only the first problem found is reported.
TEST(PageMapTest, MistakesAreNamedByTheirKey) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* problem;
    };
    // Every value check is covered: unknown and missing keys, empty texts, bad take words, a way
    // naming zero or two elements, an item-id pattern without exactly one capturing group, an
    // out-of-range settle time, mark lists that are not lists or hold an empty text, and a version
    // other than the number 1.
    const Case cases[] = {
        {"not JSON", nullptr, "not JSON"},
        {"unknown top key", [](json& m) { m["cards"] = json::object(); }, "cards: unknown key"},
        {"mistyped field key", [](json& m) { m["fields"]["title"]["clasPrefix"] = "x"; },
         "fields.title.clasPrefix: unknown key"},
        {"unknown field",
         [](json& m) {
             // Field names form a fixed set, so an unknown field is reported as an unknown key
             // under `fields`, like a mistyped key.
             m["fields"]["colour"] = {{"classPrefix", "c--"}};
         },
         "fields.colour: unknown key"},
        {"no search", [](json& m) { m.erase("search"); }, "search: missing"},
        {"address without page",
         [](json& m) { m["search"]["address"] = "https://s.taobao.com/search?q={keyword}"; },
         "search.address: needs {page} and {keyword}"},
        {"no title", [](json& m) { m["fields"].erase("title"); }, "fields.title: missing"},
        {"empty prefix", [](json& m) { m["fields"]["sales"]["classPrefix"] = ""; },
         "fields.sales.classPrefix: empty"},
        {"unknown take", [](json& m) { m["fields"]["sales"]["take"] = "data-src"; },
         "fields.sales.take: expected text, attr:NAME, href, src, presence or all"},
        {"attribute without a name", [](json& m) { m["fields"]["sales"]["take"] = "attr:"; },
         "fields.sales.take: expected text, attr:NAME, href, src, presence or all"},
        {"way naming two elements", [](json& m) { m["fields"]["sales"]["class"] = "sold"; },
         "fields.sales: needs one of classPrefix, class or selector"},
        {"way naming no element",
         [](json& m) {
             m["fields"]["sales"] = {{"take", "text"}};
         },
         "fields.sales: needs one of classPrefix, class or selector"},
        {"empty list of ways", [](json& m) { m["fields"]["title"]["ways"] = json::array(); },
         "fields.title.ways: expected a list of ways"},
        {"a way of a list without its element",
         [](json& m) {
             // Replaces the second way of the title's list, so the error path ends in `.1`.
             m["fields"]["title"]["ways"][1] = {{"take", "attr:title"}};
         },
         "fields.title.ways.1: needs one of classPrefix, class or selector"},
        {"required not a flag", [](json& m) { m["fields"]["title"]["required"] = "yes"; },
         "fields.title.required: expected true or false"},
        {"id pattern without a group", [](json& m) { m["card"]["itemId"] = "id=\\d+"; },
         "card.itemId: needs exactly one group, which finds 123 in https://item.taobao.com/item.htm?id=123"},
        {"id pattern whose group captures nothing", [](json& m) { m["card"]["itemId"] = "[?&]id=(?:\\d+)"; },
         "card.itemId: needs exactly one group, which finds 123 in https://item.taobao.com/item.htm?id=123"},
        {"id pattern with two groups", [](json& m) { m["card"]["itemId"] = "([?&])id=(\\d+)"; },
         "card.itemId: needs exactly one group, which finds 123 in https://item.taobao.com/item.htm?id=123"},
        {"id pattern that does not compile", [](json& m) { m["card"]["itemId"] = "[?&]id=(\\d+"; },
         "card.itemId: does not compile"},
        {"settle time not a number", [](json& m) { m["card"]["settleMs"] = "fast"; },
         "card.settleMs: expected milliseconds from 0 to 10000"},
        {"address marks not a list", [](json& m) { m["holdUps"]["signIn"]["addressHas"] = "/login"; },
         "holdUps.signIn.addressHas: expected a list of texts"},
        {"an empty address mark",
         [](json& m) {
             // One empty text is enough to refuse the list, even when the other marks are valid.
             m["holdUps"]["refusal"]["addressHas"] = {"action=deny", ""};
         },
         "holdUps.refusal.addressHas: holds an empty text"},
        {"an empty script mark", [](json& m) { m["holdUps"]["slider"]["scriptHas"] = {""}; },
         "holdUps.slider.scriptHas: holds an empty text"},
        {"an empty selector", [](json& m) { m["holdUps"]["slider"]["selector"] = ""; },
         "holdUps.slider.selector: empty"},
        {"an empty next-page class", [](json& m) { m["nextPage"]["class"] = ""; }, "nextPage.class: empty"},
        {"page count pattern without a group", [](json& m) { m["pageCount"]["pattern"] = "/\\d+"; },
         "pageCount.pattern: needs exactly one group, which finds 100 in 1/100"},
        {"version a text", [](json& m) { m["version"] = "one"; }, "version: expected the number 1"},
        {"version two", [](json& m) { m["version"] = 2; }, "version: expected the number 1"},
        {"no version", [](json& m) { m.erase("version"); }, "version: missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json map = shipped();
        // A null `change` marks the case that feeds cut-off text; otherwise the comma operator
        // runs the edit first and then hands the edited map to `parsed`.
        const auto result = c.change ? parsed((c.change(map), map)) : parsePageMap("{\"search\":");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.problem);
    }
}

// The next-page control, the no-results marker, the hold-up marks and the page count may all be
// absent, and a title and a shop field are enough.
TEST(PageMapTest, OptionalPartsMayBeLeftOut) {
    json map = shipped();
    map.erase("nextPage");
    map.erase("noResults");
    map.erase("holdUps");
    map.erase("pageCount");
    map["fields"] = {{"title", {{"classPrefix", "t--"}}}, {"shop", {{"classPrefix", "s--"}}}};
    const auto result = parsed(map);
    ASSERT_TRUE(result.has_value()) << result.error();
    // An absent optional section leaves its member empty rather than failing the parse.
    EXPECT_FALSE(result.value().nextPage);
    EXPECT_FALSE(result.value().noResults);
    EXPECT_EQ(result.value().fields.size(), 2u);
}

// `pageAddress` fills the page number, the keyword and the sort, tab and price parts of the search
// address. The keyword arrives in code page 936 and is written as percent-escaped UTF-8, with a
// space as `%20` and a plus as `%2B`.
TEST(PageMapTest, PageAddressWritesTheKeywordInUtf8AndTheRunsChoices) {
    const PageMap map = parsePageMap(builtInPageMap()).value();
    struct Case {
        SearchChoices choices;
        int page;
        const char* address;
    };
    const Case cases[] = {
        {{gbk("连衣裙 a+b"), false, false, "", ""},
         1,
         "https://s.taobao.com/search?page=1&q=%E8%BF%9E%E8%A1%A3%E8%A3%99%20a%2Bb"},
        {{gbk("🔥"), true, true, "10", "50"},
         3,
         "https://s.taobao.com/"
         "search?page=3&q=%F0%9F%94%A5&sort=sale-desc&tab=mall&filter=reserve_price%5B10%2C50%5D"},
        {{"abc", false, false, "10", "0"}, 2, "https://s.taobao.com/search?page=2&q=abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(pageAddress(map, c.page, c.choices), c.address);
    }
}

// `ScopedVariable` points XDG_CONFIG_HOME at a temporary directory for the test, and
// `userPageMapPath` looks for `velmora/pagemap.json` inside it.
TEST(PageMapTest, UserMapInTheConfigDirectoryTakesThePlaceOfTheShippedOne) {
    TempDirectory directory;
    const ScopedVariable config("XDG_CONFIG_HOME", directory.path().string());
    const std::optional<std::filesystem::path> path = userPageMapPath();
    ASSERT_EQ(path, directory.path() / "velmora" / "pagemap.json");

    // With no user file present, the shipped map is loaded and `source` is left empty.
    auto loaded = loadPageMap(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded.value().source, "");

    json own = shipped();
    own["fields"]["title"] = {{"classPrefix", "cardTitle--"}};
    std::filesystem::create_directories(path->parent_path());
    // The file is written indented, so reading it does not depend on the dump's layout.
    std::ofstream(*path) << own.dump(2);
    loaded = loadPageMap(path);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded.value().source, path->string());
    EXPECT_EQ(loaded.value().map.field("title")->ways.front().target, "cardTitle--");

    // Reopening the stream truncates the file, leaving only an unclosed brace; the error is
    // prefixed with the file's path.
    std::ofstream(*path) << "{";
    loaded = loadPageMap(path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), path->string() + ": not JSON");
}

} // namespace
} // namespace velmora::test
