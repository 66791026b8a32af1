/*
 * Tests the simulator's modern search mode. In this mode the search page is a shell whose script
 * asks a JSONP data API for the listings. A call is signed with an MD5 over the token, the
 * timestamp, the app key and the data, and the first call, made without a token, only brings the
 * _m_h5_tk cookie. The fixture switches the mode on in SetUp, builds the call data, signs calls,
 * reads the token from the client's cookies and unwraps the JSONP answer. The tests cover the
 * sign-in redirect, the shell and its script, the class names, the listing fields, refused calls,
 * the query options, the slider and other faults, and how old mode differs in page size.
 */
#include "market/ModernSearch.h"
#include "MarketFixture.h"
#include "market/Escaping.h"
#include "market/KeywordCatalogue.h"
#include "market/Md5.h"
#include "market/ModernSearchPage.h"
#include "market/SearchPage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

namespace velmora::market::test {
namespace {

using nlohmann::json;

// Held as a std::string so it can be joined into the address with +.
const std::string apiName(dataApiName);

/// The simulator serving today's search, and a client that calls its data API as the page's script does.
class ModernSearch : public MarketFixture {
protected:
    // Switches the modern mode on with the remaining settings left at their defaults; tests that
    // want the old search set ModernSettings{} themselves.
    void SetUp() override {
        MarketFixture::SetUp();
        ModernSettings modern;
        modern.on = true;
        server.setModern(modern);
    }

    /// The `data` of a call for one page, as the page's script writes it.
    static std::string dataFor(const std::string& keyword, int page, const std::string& extra = "") {
        // extra is spliced in before the closing brace, so it must begin with a comma, as in
        // R"(,"sort":"sale-desc")". params is dumped to a string inside data, so the data is JSON
        // that holds JSON.
        const json params = json::parse(R"({"page":)" + std::to_string(page) + R"(,"n":48,"q":)" +
                                        json(keyword).dump() + extra + "}");
        return json{{"appId", "34385"}, {"params", params.dump()}}.dump();
    }

    /// The token part of the _m_h5_tk cookie the client holds, "" when none.
    std::string token() {
        for (const std::string& line : client.cookies()) {
            // The cookie lines have tab-separated fields; 10 is the length of "\t_m_h5_tk\t", so
            // value starts just after the name field.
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
        // Signing with an empty token makes the first call of a session; a wrong token makes a
        // call the server must refuse.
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
        // The first answer is thrown away; only the cookie it sets matters.
        call(data, "");
        return call(data, token());
    }

    /// The JSON inside "mtopjsonp7(...)".
    static json answerOf(const Fetched& fetched) { return answerOf(fetched.body); }
    static json answerOf(const std::string& body) {
        EXPECT_TRUE(body.starts_with("mtopjsonp7(") && body.ends_with(")")) << body.substr(0, 80);
        // Drops the 11 characters of "mtopjsonp7(" and the closing ")"; with exceptions off, bad
        // JSON gives a discarded value instead of throwing.
        return json::parse(body.substr(11, body.size() - 12), nullptr, false);
    }

    /// The items of one page as the data API hands them to the page.
    json itemsOf(const std::string& keyword, int page) {
        return answerOf(signedCall(dataFor(keyword, page)))["data"]["itemsArray"];
    }

    // The modern search page sends clients that are signed out to the sign-in page, so the page
    // tests call this first.
    void signIn() { client.fetch(server.url("login", "/member/login.jhtml?TPL_username=tester")); }
};

TEST_F(ModernSearch, SignedOutSearchIsSentToTheSignInThatReturnsToIt) {
    const std::string address = server.url("s", "/search?page=1&q=%E8%BF%9E%E8%A1%A3%E8%A3%99");
    const Fetched page = client.fetch(address);
    EXPECT_EQ(page.status, 302);
    EXPECT_NE(page.headers.find("Location: http://login." + server.domain() +
                                "/member/login.jhtml?redirectURL=" + percentEncode(address)),
              std::string::npos);
    // The page asked for is classified as the search shell even though it only redirects.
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
    // Until the data comes the page shows placeholders, and no card, pager or no-results mark.
    const std::string markup = page.body.substr(0, page.body.find("<script>"));
    EXPECT_NE(markup.find("<div class=\"boneClass_card\">"), std::string::npos);
    for (const char* absent : {"class=\"doubleCardWrapperAdapt--", "class=\"next-pagination", "没有找到"})
        EXPECT_EQ(markup.find(absent), std::string::npos) << absent;
}

TEST_F(ModernSearch, PageScriptBuildsTheCardsAsTheMarketplacesPageDoes) {
    signIn();
    ModernSettings settings;
    settings.on = true;
    // This value must show up in the script as batchGap = 250.
    settings.cardBatchGapMs = 250;
    server.setModern(settings);
    const std::string body = client.fetch(server.url("s", "/search?page=1&q=abc")).body;
    const std::string script = body.substr(body.find("<script>"));
    // Markup inside a link that holds links would be undone by the HTML parser: every element is made by a
    // DOM call.
    EXPECT_EQ(script.find("innerHTML"), std::string::npos);
    EXPECT_EQ(script.find("insertAdjacentHTML"), std::string::npos);
    const std::string present[] = {
        "'tbpc-col search-content-col'",
        "a.id = 'item_id_' + item.item_id",
        "a.setAttribute('data-spm', String(index + 1))",
        "if (item.pic_path) img.setAttribute('src', item.pic_path)",
        "if (index < 10)",
        "box.setAttribute('title'",
        "'ww-inline ww-online', 'https://amos.alicdn." + server.domain() + "/getcid.aw?",
        "light.setAttribute('data-nick', item.nick)",
        "light.setAttribute('data-item', item.item_id)",
        "if (item.realSales)",
        "(item.procity || '').split(' ')",
        "/^\\.0*$/.test(decimals) ? '' : decimals",
        "'next-btn next-medium next-btn-normal next-pagination-item '",
        "'第' + n + '页，共' + total + '页'",
        "button('next-next', '下一页，当前第' + current + '页', current + 1, current < total)",
        "button('next-prev', '', current - 1, current > 1)",
        "b.setAttribute('disabled', '')",
        "'next-pagination-display'",
        "'大家都在搜'",
        "'//s." + server.domain() + "/search?page=1&q='",
        "batchGap = 250",
        "setTimeout(function () { addCards(items, half, items.length); }, batchGap)",
        "getElementById('skeleton')",
        "n: pageSize",
        "pageSize = 48",
    };
    for (const std::string& text : present)
        EXPECT_NE(script.find(text), std::string::npos) << text;
}

TEST_F(ModernSearch, CardClassesCarryTheLayoutHashAndARedesignRenamesThem) {
    signIn();
    struct Case {
        const char* name;
        ModernSettings settings;
    };
    // The fields in order are on, layoutHash and layoutDrift.
    const Case cases[] = {
        {"default hash", {true, "k3Xq9vTz", false}},
        {"another hash", {true, "Zz81", false}},
        {"redesign", {true, "Zz81", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setModern(c.settings);
        const Fetched page = client.fetch(server.url("s", "/search?page=1&q=abc"));
        for (const ModernClass& entry : modernClasses()) {
            const std::string shown(c.settings.layoutDrift ? entry.drifted : entry.prefix);
            const std::string gone(c.settings.layoutDrift ? entry.prefix : entry.drifted);
            // Each class key must map to its current name followed by the hash, and the other name
            // must not appear at all.
            EXPECT_NE(page.body.find("\"" + std::string(entry.key) + "\":\"" + shown + c.settings.layoutHash +
                                     "\""),
                      std::string::npos)
                << shown;
            EXPECT_EQ(page.body.find("\":\"" + gone), std::string::npos) << gone;
        }
        // The pager's classes carry no hash and keep their names through a redesign.
        EXPECT_NE(page.body.find("'next-next'"), std::string::npos);
        EXPECT_EQ(page.body.find("next-next--"), std::string::npos);
        // A different hash must leave no trace of the default one.
        if (c.settings.layoutHash != "k3Xq9vTz") {
            EXPECT_EQ(page.body.find("k3Xq9vTz"), std::string::npos);
        }
    }
}

TEST_F(ModernSearch, FirstCallBringsTheTokenAndTheNextIsAnsweredWithTheListings) {
    const std::string data = dataFor("pages3 abc", 2);
    const Fetched first = call(data, "");
    EXPECT_EQ(answerOf(first)["ret"][0], std::string(dataApiTokenExpired));
    EXPECT_NE(first.headers.find("Set-Cookie: _m_h5_tk="), std::string::npos);
    EXPECT_NE(first.headers.find("Set-Cookie: _m_h5_tk_enc="), std::string::npos);
    EXPECT_EQ(lastRequest().kind, RequestKind::DataApi);
    // The token must be 32 characters long.
    ASSERT_EQ(token().size(), 32u);

    const json answer = answerOf(call(data, token()));
    EXPECT_EQ(answer["ret"][0], std::string(dataApiSuccess));
    EXPECT_EQ(answer["data"]["mainInfo"]["page"], 2);
    EXPECT_EQ(answer["data"]["mainInfo"]["totalPage"], 3);
    EXPECT_EQ(answer["data"]["mainInfo"]["pageSize"], 48);
    const std::vector<Listing> listings = server.listings("pages3 abc");
    // The call asked for page 2, so its items are listings[48] to listings[95].
    ASSERT_EQ(listings.size(), 3u * 48u) << "a word pagesN gives N full pages of 48";
    const json& items = answer["data"]["itemsArray"];
    ASSERT_EQ(items.size(), 48u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Listing& listing = listings[48 + i];
        const json& item = items[i];
        SCOPED_TRACE(listing.nid);
        EXPECT_EQ(item["item_id"], listing.nid);
        EXPECT_EQ(item["auctionURL"], listing.cardUrl);
        EXPECT_EQ(item["pic_path"], listing.picUrl);
        EXPECT_EQ(item["price"], listing.viewPrice);
        EXPECT_EQ(item["nick"], listing.nick);
        EXPECT_EQ(item["procity"], listing.location);
        EXPECT_EQ(item["isTmall"], listing.tmall);
        EXPECT_EQ(item["isP4p"], listing.paid);
        // A badge is present exactly when the listing's tmall flag is set.
        EXPECT_EQ(item.contains("iconPic"), listing.tmall);
        EXPECT_EQ(item["shopInfo"]["title"], listing.shopName);
        EXPECT_EQ(item["shopInfo"]["url"], listing.cardShopUrl);
        EXPECT_EQ(item.value("shopTag", ""), listing.shopTag);
        if (listing.viewSales.empty()) {
            EXPECT_FALSE(item.contains("realSales"));
        } else {
            EXPECT_EQ(item["realSales"], modernSalesText(listing.nid, listing.sales));
        }
    }
    // The title wraps the keyword in a span exactly when the raw title contains it.
    EXPECT_EQ(items[0]["title"].get<std::string>().find("<span class=H>pages3 abc</span>") !=
                  std::string::npos,
              listings[48].rawTitle.find("pages3 abc") != std::string::npos);
}

TEST_F(ModernSearch, CataloguePagesHoldEveryKindOfCardTheMarketplaceShows) {
    const std::string d = server.domain();
    const std::vector<Listing> all = server.listings("pages2 连衣裙");
    ASSERT_EQ(all.size(), 96u);
    // Only the first page's 48 listings are checked.
    const std::vector<Listing> page(all.begin(), all.begin() + 48);
    struct Kind {
        const char* name;
        std::function<bool(const Listing&)> is;
    };
    const Kind kinds[] = {
        {"paid, through the click address with the item's id",
         [&](const Listing& l) {
             // A paid card links through the click address with &id=<nid>&spm= appended, while its
             // shop link uses the click address without any id.
             return l.paid && l.cardUrl.starts_with(l.detailUrl + "&id=" + l.nid + "&spm=") &&
                    l.detailUrl.starts_with("https://click.simba." + d + "/cc_im?") &&
                    l.cardShopUrl.starts_with("https://click.simba." + d + "/cc_im?") &&
                    l.cardShopUrl.find("&id=") == std::string::npos;
         }},
        {"organic Tmall",
         [&](const Listing& l) {
             return !l.paid && l.tmall && l.cardUrl == l.itemUrl &&
                    l.cardUrl.starts_with("//detail.tmall." + d + "/item.htm?id=" + l.nid + "&");
         }},
        {"organic plain shop",
         [&](const Listing& l) {
             return !l.paid && !l.tmall &&
                    l.cardUrl.starts_with("//item." + d + "/item.htm?id=" + l.nid + "&");
         }},
        {"plain shop whose handle is not its name",
         [](const Listing& l) { return !l.tmall && !l.shopName.empty() && l.shopName != l.nick; }},
        {"Tmall shop named by its handle", [](const Listing& l) { return l.tmall && l.shopName == l.nick; }},
        {"Tmall without sales", [](const Listing& l) { return l.tmall && l.viewSales.empty(); }},
        {"shop with a tag", [](const Listing& l) { return !l.shopTag.empty(); }},
        {"shop without a tag", [](const Listing& l) { return l.shopTag.empty(); }},
        {"one-part place",
         [](const Listing& l) { return !l.location.empty() && l.location.find(' ') == std::string::npos; }},
        {"two-part place", [](const Listing& l) { return l.location.find(' ') != std::string::npos; }},
        {"price without decimals", [](const Listing& l) { return l.viewPrice.ends_with(".00"); }},
        {"price with decimals", [](const Listing& l) { return !l.viewPrice.ends_with(".00"); }},
        {"no picture", [](const Listing& l) { return l.picUrl.empty(); }},
    };
    for (const Kind& kind : kinds)
        EXPECT_TRUE(std::any_of(page.begin(), page.end(), kind.is)) << kind.name;
    // Exactly 13 of the first 48 are paid.
    EXPECT_EQ(std::count_if(page.begin(), page.end(), [](const Listing& l) { return l.paid; }), 13);
    for (const Listing& listing : page) {
        SCOPED_TRACE(listing.nid);
        EXPECT_EQ(listing.storeUrl, "//store." + d + "/shop/view_shop.htm?appUid=" + listing.appUid);
        if (!listing.paid) {
            EXPECT_EQ(listing.cardShopUrl, listing.storeUrl);
        }
    }
}

TEST_F(ModernSearch, CardsShowTheirBadgeAndEveryWideBadgeIsOfATmallCard) {
    const json items = itemsOf("pages3 abc", 1);
    std::set<int> widths;
    for (const json& item : items) {
        if (!item.contains("iconPic"))
            continue;
        EXPECT_TRUE(item["isTmall"].get<bool>());
        EXPECT_EQ(item["iconPic"]["height"], 32);
        EXPECT_TRUE(item["iconPic"]["url"].get<std::string>().starts_with("//img." + server.domain() + "/"));
        widths.insert(item["iconPic"]["width"].get<int>());
    }
    // Every badge is 32 high and the widths seen are exactly 64 and 209.
    EXPECT_EQ(widths, (std::set<int>{64, 209}));
}

TEST_F(ModernSearch, StoreAddressOfACardOpensItsShop) {
    const Listing listing = server.listings("pages1 abc").front();
    const Fetched shop = client.fetch("http:" + listing.storeUrl);
    EXPECT_EQ(shop.status, 200);
    EXPECT_EQ(lastRequest().kind, RequestKind::ShopAddressPage);
    EXPECT_NE(shop.body.find("shopId=" + listing.shopId + ";"), std::string::npos);
    std::string forged = listing.storeUrl;
    // Changing the last character of appUid must give 404, so the store address is checked against
    // real shops.
    forged.back() = forged.back() == '0' ? '1' : '0';
    EXPECT_EQ(client.fetch("http:" + forged).status, 404);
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
        // All three must be refused with the illegal-access code, not with token-expired.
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
        // The data API must list the first min(48, n) listings the server gives for the same
        // options, in the same order.
        ASSERT_EQ(items.size(), std::min<std::size_t>(48, expected.size()));
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]["item_id"], expected[i].nid);
        EXPECT_EQ(answer["data"]["mainInfo"]["totalPage"], server.pageCount("pages2 abc", c.options));
    }
}

TEST_F(ModernSearch, ChallengedCallShowsTheSliderThatReturnsToThePageOnceSolved) {
    server.setChallengeAfter(2);
    const std::string data = dataFor("abc", 1);
    // signedCall makes two calls, so with the limit at 2 the next call is held; its Referer is
    // where the solved slider returns.
    signedCall(data);
    const std::string page = server.url("s", "/search?page=1&q=abc");
    const json held = answerOf(call(data, token(), page));
    ASSERT_EQ(held["ret"][0], "FAIL_SYS_USER_VALIDATE");
    EXPECT_EQ(lastRequest().fault, FaultType::SliderCheck);
    const std::string check = held["data"]["url"];
    // The punish address sits under the data path itself.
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
    // Solving on the data host redirects to the page named in the held call's Referer.
    EXPECT_NE(solved.headers.find("Location: " + page), std::string::npos);
    EXPECT_EQ(answerOf(call(data, token()))["ret"][0], std::string(dataApiSuccess));
}

TEST_F(ModernSearch, CardsShowTheSameFactsAsTheSearchOfOld) {
    signIn();
    const json items = itemsOf("pages1 abc", 1);
    ModernSettings old;
    // Switches back to old mode (modern off) for the page fetched next.
    server.setModern(old);
    const Fetched page = client.fetch(server.url("s", "/search?q=pages1+abc&tab=all"));
    ASSERT_EQ(items.size(), 48u);
    const std::pair<const char*, const char*> keys[] = {
        {"pic_path", "pic_url"}, {"price", "view_price"}, {"procity", "item_loc"}, {"nick", "nick"}};
    // The search of old shows the first 44 of the same listings on its first page.
    for (std::size_t i = 0; i < 44; ++i) {
        const json& item = items[i];
        SCOPED_TRACE(item["item_id"].get<std::string>());
        for (const auto& [modern, ofOld] : keys) {
            const std::string value = item[modern].get<std::string>();
            // A listing without a picture has no pic_url at all in the page of old.
            if (!value.empty()) {
                // Values are JSON-escaped because the old page embeds them in JSON strings.
                EXPECT_NE(page.body.find("\"" + std::string(ofOld) + "\":\"" + jsonEscape(value) + "\""),
                          std::string::npos)
                    << modern;
            }
        }
    }
}

TEST_F(ModernSearch, PagesOf48WithTheSwitchAndOf44Without) {
    // Modern mode: three pages of 48; old mode: three pages of 44; the first listing is the same
    // in both.
    EXPECT_EQ(server.listings("pages3 abc").size(), 144u);
    EXPECT_EQ(server.pageCount("pages3 abc"), 3);
    const std::string first = server.listings("pages3 abc")[0].nid;
    server.setModern(ModernSettings{});
    EXPECT_EQ(server.listings("pages3 abc").size(), 132u);
    EXPECT_EQ(server.pageCount("pages3 abc"), 3);
    EXPECT_EQ(server.listings("pages3 abc")[0].nid, first);
}

TEST_F(ModernSearch, WithoutTheModernSwitchTheSearchAndTheDataHostAreAsOfOld) {
    server.setModern(ModernSettings{});
    EXPECT_NE(client.fetch(server.url("s", "/search?q=abc&tab=all")).body.find("g_page_config"),
              std::string::npos);
    EXPECT_EQ(lastRequest().kind, RequestKind::KeywordFirstLook);
    // Without the switch the data host answers 404.
    EXPECT_EQ(call(dataFor("abc", 1), "").status, 404);
}

// Sets only the type and the kind; every other field keeps the FaultRule default.
FaultRule faultOn(FaultType type, RequestKind kind) {
    FaultRule rule;
    rule.type = type;
    rule.kind = kind;
    return rule;
}

TEST_F(ModernSearch, FaultsReachThePageAndItsDataAsIntended) {
    signIn();
    const std::string data = dataFor("pages2 abc", 1);
    // Fetches the token once so every data case below can sign with token().
    call(data, "");
    FaultRule late = faultOn(FaultType::Delay, RequestKind::DataApi);
    late.delayMs = 100;
    struct Case {
        const char* name;
        FaultRule rule;
        bool searchPage; ///< the fault hits the search page, not the data call
        std::function<void(const Fetched&)> check;
    };
    const std::string d = server.domain();
    const Case cases[] = {
        {"too many requests for the search page",
         faultOn(FaultType::TooManyRequests, RequestKind::SearchShell), true,
         [](const Fetched& f) {
             EXPECT_EQ(f.status, 429);
             EXPECT_NE(f.body.find("429 Too Many Requests"), std::string::npos);
             EXPECT_EQ(f.body.find("boneClass_"), std::string::npos);
         }},
        {"late data", late, false,
         [](const Fetched& f) { EXPECT_EQ(answerOf(f)["data"]["itemsArray"].size(), 48u); }},
        {"failed data", faultOn(FaultType::ServerError, RequestKind::DataApi), false,
         [](const Fetched& f) {
             EXPECT_EQ(f.status, 500);
             EXPECT_EQ(f.body.find("itemsArray"), std::string::npos);
         }},
        {"a title cut mid-emoji", faultOn(FaultType::InvalidEncoding, RequestKind::DataApi), false,
         [](const Fetched& f) {
             // Only the first title ends in the high half of a pair; the answer is whole otherwise.
             const std::string cut = std::string(loneSurrogate) + "\",\"auctionURL\"";
             // The cut must sit in the first item, before the first "},{" that separates items.
             const std::size_t at = f.body.find(cut);
             ASSERT_NE(at, std::string::npos);
             EXPECT_LT(at, f.body.find("},{"));
             std::string whole = f.body;
             // With the lone surrogate removed the answer must be valid JSON holding all 48 items.
             whole.erase(at, loneSurrogate.size());
             EXPECT_EQ(whole.find(std::string(loneSurrogate)), std::string::npos);
             EXPECT_EQ(answerOf(whole)["data"]["itemsArray"].size(), 48u);
         }},
        {"slider for the data", faultOn(FaultType::SliderCheck, RequestKind::DataApi), false,
         [&](const Fetched& f) {
             const json answer = answerOf(f);
             EXPECT_EQ(answer["ret"][0], "FAIL_SYS_USER_VALIDATE");
             const std::string url = answer["data"]["url"];
             // The slider address is on the data host under the data path, and it names the
             // captcha action.
             EXPECT_TRUE(url.starts_with("http://h5api.m." + d + std::string(dataApiPath) +
                                         "_____tmd_____/punish?x5secdata="))
                 << url;
             EXPECT_TRUE(url.ends_with("&action=captcha")) << url;
         }},
        {"data refused", faultOn(FaultType::Refusal, RequestKind::DataApi), false,
         [&](const Fetched& f) {
             const json answer = answerOf(f);
             EXPECT_EQ(answer["ret"][0], "FAIL_SYS_USER_VALIDATE");
             const std::string url = answer["data"]["url"];
             // A refusal points to a punish address on the bixi.alicdn host that names the deny
             // action.
             EXPECT_TRUE(url.starts_with("http://bixi.alicdn." + d + "/punish/")) << url;
             EXPECT_TRUE(url.ends_with("&action=deny")) << url;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        server.addFault(c.rule);
        c.check(c.searchPage ? client.fetch(server.url("s", "/search?page=1&q=pages2+abc"))
                             : call(data, token()));
        EXPECT_EQ(lastRequest().fault, c.rule.type);
    }
}

TEST_F(ModernSearch, RefusedDataSendsThePageToADenyPageInTheSlidersTemplate) {
    call(dataFor("abc", 1), "");
    server.addFault(faultOn(FaultType::Refusal, RequestKind::DataApi));
    const std::string deny = answerOf(call(dataFor("abc", 1), token()))["data"]["url"];
    const Fetched page = client.fetch(deny);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(lastRequest().fault, FaultType::Refusal);
    for (const char* mark :
         {"<div id=\"baxia-punish\">", "<punish-component", "\"action\":\"deny\"", "访问被拒绝"})
        EXPECT_NE(page.body.find(mark), std::string::npos) << mark;
    // The deny page uses the slider's template but has no handle to drag.
    EXPECT_EQ(page.body.find("nc_1_n1z"), std::string::npos) << "no slider to drag";
    // The slider's own page carries the same template mark.
    EXPECT_NE(client.fetch(server.url("s", "/_____tmd_____/punish?x5secdata=1&action=captcha"))
                  .body.find("<div id=\"baxia-punish\">"),
              std::string::npos);
}

TEST(ModernSalesText, RoundsTheFigureDownAsCardsShowIt) {
    struct Case {
        int sales;
        const char* figure;
    };
    // Below 100 the figure is exact; from 100 to 9999 it is rounded down to its leading digit with
    // "+" (350 gives 300+, 2345 gives 2000+); from ten thousand it is whole 万 with "+" (38500
    // gives 3万+).
    const Case cases[] = {{0, "0"},        {35, "35"},      {99, "99"},      {350, "300+"},
                          {2345, "2000+"}, {9999, "9000+"}, {10000, "1万+"}, {38500, "3万+"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sales);
        const std::string text = modernSalesText("612345678901", c.sales);
        // Either suffix is accepted; the test does not fix which one the text carries.
        EXPECT_TRUE(text == std::string(c.figure) + "人付款" || text == std::string(c.figure) + "人收货")
            << text;
    }
}

} // namespace
} // namespace velmora::market::test
