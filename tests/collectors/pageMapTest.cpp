#include "collectors/PageMap.h"
#include "RecordingView.h"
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

json shipped() {
    return json::parse(builtInPageMap());
}

std::variant<PageMap, std::string> parsed(const json& map) {
    return parsePageMap(map.dump());
}

TEST(PageMapTest, ShippedMapReadsTodaysCards) {
    const auto result = parsePageMap(builtInPageMap());
    ASSERT_TRUE(std::holds_alternative<PageMap>(result)) << std::get<std::string>(result);
    const PageMap& map = std::get<PageMap>(result);
    EXPECT_EQ(map.searchAddress, "https://s.taobao.com/search?page={page}&q={keyword}{sort}{tab}{price}");
    ASSERT_NE(map.field("title"), nullptr);
    EXPECT_EQ(map.field("title")->classPrefix, "title--");
    EXPECT_TRUE(map.field("title")->required);
    EXPECT_EQ(map.field("shopLink")->take, FieldTake::Link);
    EXPECT_EQ(map.field("tmall")->take, FieldTake::Presence);
    EXPECT_EQ(map.nextPagePrefix, "next-next--");
    EXPECT_EQ(map.nextPageDisabledAttribute, "disabled");
    EXPECT_THAT(map.signIn.addressHas, ::testing::Contains("/member/login.jhtml"));
    const json reader = json::parse(map.readerJson());
    EXPECT_EQ(reader["quietMs"], 3000);
    EXPECT_EQ(reader["card"]["itemId"], "[?&]id=(\\d+)");
    EXPECT_EQ(reader["fields"].size(), map.fields.size());
}

TEST(PageMapTest, MistakesAreNamedByTheirKey) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* problem;
    };
    const Case cases[] = {
        {"not JSON", nullptr, "not JSON"},
        {"unknown top key", [](json& m) { m["cards"] = json::object(); }, "cards: unknown key"},
        {"mistyped field key", [](json& m) { m["fields"]["title"]["clasPrefix"] = "x"; },
         "fields.title.clasPrefix: unknown key"},
        {"unknown field",
         [](json& m) {
             m["fields"]["colour"] = {{"classPrefix", "c--"}};
         },
         "fields.colour: unknown key"},
        {"no search", [](json& m) { m.erase("search"); }, "search: missing"},
        {"address without page",
         [](json& m) { m["search"]["address"] = "https://s.taobao.com/search?q={keyword}"; },
         "search.address: needs {page} and {keyword}"},
        {"no title", [](json& m) { m["fields"].erase("title"); }, "fields.title: missing"},
        {"empty prefix", [](json& m) { m["fields"]["shop"]["classPrefix"] = ""; },
         "fields.shop.classPrefix: empty"},
        {"unknown take", [](json& m) { m["fields"]["picture"]["take"] = "data-src"; },
         "fields.picture.take: expected text, href, src or presence"},
        {"required not a flag", [](json& m) { m["fields"]["title"]["required"] = "yes"; },
         "fields.title.required: expected true or false"},
        {"id pattern without a group", [](json& m) { m["card"]["itemId"] = "id=\\d+"; },
         "card.itemId: needs a pattern with a group for the id"},
        {"address marks not a list", [](json& m) { m["holdUps"]["signIn"]["addressHas"] = "/login"; },
         "holdUps.signIn.addressHas: expected a list of texts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json map = shipped();
        const auto result = c.change ? parsed((c.change(map), map)) : parsePageMap("{\"search\":");
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result), c.problem);
    }
}

TEST(PageMapTest, OptionalPartsMayBeLeftOut) {
    json map = shipped();
    map.erase("nextPage");
    map.erase("noResults");
    map.erase("holdUps");
    map["fields"] = {{"title", {{"classPrefix", "t--"}}}, {"shop", {{"classPrefix", "s--"}}}};
    const auto result = parsed(map);
    ASSERT_TRUE(std::holds_alternative<PageMap>(result)) << std::get<std::string>(result);
    EXPECT_TRUE(std::get<PageMap>(result).nextPagePrefix.empty());
    EXPECT_EQ(std::get<PageMap>(result).fields.size(), 2u);
}

TEST(PageMapTest, PageAddressWritesTheKeywordInUtf8AndTheRunsChoices) {
    const PageMap map = std::get<PageMap>(parsePageMap(builtInPageMap()));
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

TEST(PageMapTest, UserMapInTheConfigDirectoryTakesThePlaceOfTheShippedOne) {
    TempDirectory directory;
    const ScopedVariable config("XDG_CONFIG_HOME", directory.path().string());
    const std::optional<std::filesystem::path> path = userPageMapPath();
    ASSERT_EQ(path, directory.path() / "velmora" / "pagemap.json");

    auto loaded = loadPageMap(path);
    ASSERT_TRUE(std::holds_alternative<LoadedPageMap>(loaded));
    EXPECT_EQ(std::get<LoadedPageMap>(loaded).source, "");

    json own = shipped();
    own["fields"]["title"]["classPrefix"] = "cardTitle--";
    std::filesystem::create_directories(path->parent_path());
    std::ofstream(*path) << own.dump(2);
    loaded = loadPageMap(path);
    ASSERT_TRUE(std::holds_alternative<LoadedPageMap>(loaded)) << std::get<std::string>(loaded);
    EXPECT_EQ(std::get<LoadedPageMap>(loaded).source, path->string());
    EXPECT_EQ(std::get<LoadedPageMap>(loaded).map.field("title")->classPrefix, "cardTitle--");

    std::ofstream(*path) << "{";
    loaded = loadPageMap(path);
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
    EXPECT_EQ(std::get<std::string>(loaded), path->string() + ": not JSON");
}

} // namespace
} // namespace velmora::test
