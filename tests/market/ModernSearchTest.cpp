#include "market/ModernSearch.h"
#include "MarketFixture.h"
#include "market/Escaping.h"
#include "market/Md5.h"
#include "market/SearchPage.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace velmora::market::test {
namespace {

using nlohmann::json;

const std::string apiName(dataApiName);

/// The simulator serving today's search, and a client that calls its data API as the page's script does.
class ModernSearch : public MarketFixture {
protected:
    void SetUp() override {
        MarketFixture::SetUp();
        ModernSettings modern;
        modern.on = true;
        server.setModern(modern);
    }

    /// The `data` of a call for one page, as the page's script writes it.
    static std::string dataFor(const std::string& keyword, int page, const std::string& extra = "") {
        const json params = json::parse(R"({"page":)" + std::to_string(page) + R"(,"n":44,"q":)" +
                                        json(keyword).dump() + extra + "}");
        return json{{"appId", "34385"}, {"params", params.dump()}}.dump();
    }

    /// The token part of the _m_h5_tk cookie the client holds, "" when none.
    std::string token() {
        for (const std::string& line : client.cookies()) {
            const std::size_t at = line.find("\t_m_h5_tk\t");
            if (at != std::string::npos) {
                const std::string value = line.substr(at + 10);
                return value.substr(0, value.find('_'));
            }
        }
        return {};
    }

    /// One data API call signed with `token` (or a wrong sign), its JSONP answer.
    Fetched call(const std::string& data, const std::string& signWith, const std::string& referer = "") {
        const std::string t = "1767225600000";
        const std::string sign = md5Hex(signWith + "&" + t + "&" + std::string(dataApiAppKey) + "&" + data);
        FetchOptions options;
        if (!referer.empty())
            options.headers.push_back("Referer: " + referer);
        return client.fetch(
            server.url("h5api.m", std::string(dataApiPath)) + "?jsv=2.6.1&appKey=" +
                std::string(dataApiAppKey) + "&t=" + t + "&sign=" + sign + "&api=" + apiName +
                "&v=2.0&type=jsonp&dataType=jsonp&callback=mtopjsonp7&data=" + percentEncode(data),
            options);
    }

    /// A call that first fetches the token, as the page's first call does.
    Fetched signedCall(const std::string& data) {
        call(data, "");
        return call(data, token());
    }

    /// The JSON inside "mtopjsonp7(...)".
    static json answerOf(const Fetched& fetched) {
        const std::string& body = fetched.body;
        EXPECT_TRUE(body.starts_with("mtopjsonp7(") && body.ends_with(")")) << body.substr(0, 80);
        return json::parse(body.substr(11, body.size() - 12), nullptr, false);
    }

    void signIn() { client.fetch(server.url("login", "/member/login.jhtml?TPL_username=tester")); }
};

TEST_F(ModernSearch, SignedOutSearchIsSentToTheSignInThatReturnsToIt) {
    const std::string address = server.url("s", "/search?page=1&q=%E8%BF%9E%E8%A1%A3%E8%A3%99");
    const Fetched page = client.fetch(address);
    EXPECT_EQ(page.status, 302);
    EXPECT_NE(page.headers.find("Location: http://login." + server.domain() +
                                "/member/login.jhtml?redirectURL=" + percentEncode(address)),
              std::string::npos);
    EXPECT_EQ(lastRequest().kind, RequestKind::SearchShell);
}

TEST_F(ModernSearch, SearchPageIsAShellWhoseScriptAsksTheDataApiAfterLoading) {
    signIn();
    const Fetched page = client.fetch(server.url("s", "/search?page=2&q=pages3+%E8%BF%9E%E8%A1%A3%E8%A3%99"));
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<title>pages3 连衣裙_淘宝搜索</title>"), std::string::npos);
    // No listing in the page itself: neither the page data of old nor an item address.
    EXPECT_EQ(page.body.find("g_page_config"), std::string::npos);
    EXPECT_EQ(page.body.find("item.htm?id="), std::string::npos);
    EXPECT_NE(page.body.find("//h5api.m." + server.domain() + "' + '" + std::string(dataApiPath)),
              std::string::npos);
    EXPECT_NE(page.body.find("window.addEventListener('load'"), std::string::npos);
}

TEST_F(ModernSearch, CardClassesCarryTheLayoutHashAndARedesignRenamesThem) {
    signIn();
    struct Case {
        const char* name;
        ModernSettings settings;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"default hash",
         {true, "k3Xq9vTz", false},
         {"\"title\":\"title--k3Xq9vTz\"", "realSales--k3Xq9vTz"},
         {}},
        {"another hash",
         {true, "Zz81", false},
         {"\"title\":\"title--Zz81\"", "\"next\":\"next-next--Zz81\""},
         {"k3Xq9vTz"}},
        {"redesign",
         {true, "Zz81", true},
         {"\"title\":\"cardTitle--Zz81\"", "dealCount--Zz81", "storeName--Zz81", "shipFrom--Zz81"},
         {"\"title--", "realSales--", "shopName--", "procity--", "priceInt--"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setModern(c.settings);
        const Fetched page = client.fetch(server.url("s", "/search?page=1&q=abc"));
        for (const std::string& text : c.present)
            EXPECT_NE(page.body.find(text), std::string::npos) << text;
        for (const std::string& text : c.absent)
            EXPECT_EQ(page.body.find(text), std::string::npos) << text;
    }
}

TEST_F(ModernSearch, FirstCallBringsTheTokenAndTheNextIsAnsweredWithTheListings) {
    const std::string data = dataFor("pages3 abc", 2);
    const Fetched first = call(data, "");
    EXPECT_EQ(answerOf(first)["ret"][0], std::string(dataApiTokenExpired));
    EXPECT_NE(first.headers.find("Set-Cookie: _m_h5_tk="), std::string::npos);
    EXPECT_NE(first.headers.find("Set-Cookie: _m_h5_tk_enc="), std::string::npos);
    EXPECT_EQ(lastRequest().kind, RequestKind::DataApi);
    ASSERT_EQ(token().size(), 32u);

    const json answer = answerOf(call(data, token()));
    EXPECT_EQ(answer["ret"][0], std::string(dataApiSuccess));
    EXPECT_EQ(answer["data"]["mainInfo"]["page"], 2);
    EXPECT_EQ(answer["data"]["mainInfo"]["totalPage"], 3);
    const std::vector<Listing> listings = server.listings("pages3 abc");
    const json& items = answer["data"]["itemsArray"];
    ASSERT_EQ(items.size(), 44u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Listing& listing = listings[44 + i];
        const json& item = items[i];
        SCOPED_TRACE(listing.nid);
        EXPECT_EQ(item["item_id"], listing.nid);
        EXPECT_EQ(item["auctionURL"], listing.itemUrl);
        EXPECT_EQ(item["price"], listing.viewPrice);
        EXPECT_EQ(item["nick"], listing.nick);
        EXPECT_EQ(item["procity"], listing.location);
        EXPECT_EQ(item["isTmall"], listing.tmall);
        EXPECT_EQ(item["realSales"], modernSalesText(listing.nid, listing.sales));
        EXPECT_EQ(item["shopLink"], "//shop" + listing.shopId + "." + server.domain());
    }
    EXPECT_EQ(items[0]["title"].get<std::string>().find("<span class=H>pages3 abc</span>") !=
                  std::string::npos,
              listings[44].rawTitle.find("pages3 abc") != std::string::npos);
}

TEST_F(ModernSearch, CallsWithAWrongSignOrNoQueryAreRefused) {
    call(dataFor("abc", 1), "");
    const std::string valid = token();
    struct Case {
        const char* name;
        std::string data;
        std::string signWith;
    };
    const Case cases[] = {
        {"signed with another token", dataFor("abc", 1), std::string(32, 'a')},
        {"signed over other data", dataFor("abc", 1), valid + "x"},
        {"no params", R"({"appId":"34385"})", valid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerOf(call(c.data, c.signWith))["ret"][0], std::string(dataApiIllegalAccess));
    }
}

TEST_F(ModernSearch, QueryNarrowsAndOrdersAsTheSearchOfOldDoes) {
    struct Case {
        const char* name;
        std::string extra;
        SearchOptions options;
    };
    const Case cases[] = {
        {"by sales", R"(,"sort":"sale-desc")", {.bySales = true}},
        {"Tmall only", R"(,"tab":"mall")", {.tmallOnly = true}},
        {"price range", R"(,"filter":"reserve_price[50,200]")", {.minPrice = 50, .maxPrice = 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json answer = answerOf(signedCall(dataFor("pages2 abc", 1, c.extra)));
        const std::vector<Listing> expected = server.listings("pages2 abc", c.options);
        const json& items = answer["data"]["itemsArray"];
        ASSERT_EQ(items.size(), std::min<std::size_t>(44, expected.size()));
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]["item_id"], expected[i].nid);
        EXPECT_EQ(answer["data"]["mainInfo"]["totalPage"], server.pageCount("pages2 abc", c.options));
    }
}

TEST_F(ModernSearch, ChallengedCallShowsTheSliderThatReturnsToThePageOnceSolved) {
    server.setChallengeAfter(2);
    const std::string data = dataFor("abc", 1);
    signedCall(data);
    const std::string page = server.url("s", "/search?page=1&q=abc");
    const json held = answerOf(call(data, token(), page));
    ASSERT_EQ(held["ret"][0], "FAIL_SYS_USER_VALIDATE");
    EXPECT_EQ(lastRequest().fault, FaultType::SliderCheck);
    const std::string check = held["data"]["url"];
    EXPECT_TRUE(check.starts_with(server.url("h5api.m", std::string(dataApiPath)) +
                                  "_____tmd_____/punish?x5secdata="))
        << check;

    const Fetched slider = client.fetch(check);
    EXPECT_NE(slider.body.find("nc_1_n1z"), std::string::npos);
    const std::string x5secdata =
        check.substr(check.find("x5secdata=") + 10, check.find('&') - check.find("x5secdata=") - 10);
    const std::string form = "x5secdata=" + x5secdata;
    FetchOptions post;
    post.postBody = &form;
    const Fetched solved = client.fetch(server.url("h5api.m", "/_____tmd_____/verify"), post);
    EXPECT_EQ(solved.status, 302);
    EXPECT_NE(solved.headers.find("Location: " + page), std::string::npos);
    EXPECT_EQ(answerOf(call(data, token()))["ret"][0], std::string(dataApiSuccess));
}

TEST_F(ModernSearch, CardsShowTheSameFactsAsTheSearchOfOld) {
    signIn();
    const json items = answerOf(signedCall(dataFor("pages1 abc", 1)))["data"]["itemsArray"];
    ModernSettings old;
    server.setModern(old);
    const Fetched page = client.fetch(server.url("s", "/search?q=pages1+abc&tab=all"));
    ASSERT_EQ(items.size(), 44u);
    const std::pair<const char*, const char*> keys[] = {
        {"pic_path", "pic_url"}, {"shopLink", "shopLink"}, {"price", "view_price"}};
    for (const json& item : items) {
        SCOPED_TRACE(item["item_id"].get<std::string>());
        for (const auto& [modern, ofOld] : keys) {
            const std::string value = item[modern].get<std::string>();
            // A listing without a picture has no pic_url at all in the page of old.
            if (!value.empty()) {
                EXPECT_NE(page.body.find("\"" + std::string(ofOld) + "\":\"" + value + "\""),
                          std::string::npos)
                    << modern;
            }
        }
    }
}

TEST_F(ModernSearch, WithoutTheModernSwitchTheSearchAndTheDataHostAreAsOfOld) {
    server.setModern(ModernSettings{});
    EXPECT_NE(client.fetch(server.url("s", "/search?q=abc&tab=all")).body.find("g_page_config"),
              std::string::npos);
    EXPECT_EQ(lastRequest().kind, RequestKind::KeywordFirstLook);
    EXPECT_EQ(call(dataFor("abc", 1), "").status, 404);
}

TEST(ModernSalesText, RoundsTheFigureDownAsCardsShowIt) {
    struct Case {
        int sales;
        const char* figure;
    };
    const Case cases[] = {{0, "0"},        {35, "35"},      {99, "99"},      {350, "300+"},
                          {2345, "2000+"}, {9999, "9000+"}, {10000, "1万+"}, {38500, "3万+"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sales);
        const std::string text = modernSalesText("612345678901", c.sales);
        EXPECT_TRUE(text == std::string(c.figure) + "人付款" || text == std::string(c.figure) + "人收货")
            << text;
    }
}

} // namespace
} // namespace velmora::market::test
