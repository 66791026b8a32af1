/*
 * Checks that classifyAnswer sorts a fetch report into complete content, a passing failure, or a
 * hold-up (slider check, sign-in wall, refusal). Each row of one table builds a report with the
 * answer, cut or noAnswer helpers and pairs it with an endpoint and an address. The loop then
 * checks four things: the kind, that heldUp agrees with that kind, the failure's reason, and the
 * address that clears a hold-up. The later rows put the block pages' own marker words into
 * ordinary listings, shops and titles, so that content which only mentions those words is not
 * taken for a hold-up.
 */
#include "collectors/classifyAnswer.h"
#include "RecordingSink.h"
#include "market/Escaping.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// The simulator endpoints derive the login host from this domain. The sign-in wall row relies on
// this: its expected clear address is login.market.localhost:8123 with the held page as its
// percent-encoded redirectURL.
const Endpoints kEndpoints = Endpoints::simulator("market.localhost:8123");
const std::string kSearch = "http://s.market.localhost:8123/search?q=abc&tab=all";
// The '@', '{' and '}' in this query come back percent-encoded as %40, %7B and %7D in the expected
// sign-in redirectURL.
const std::string kDetail =
    "http://hws.m.market.localhost:8123/cache/wdetail/5.0/?id=1&ttid=2013@taobao_h5_1.0.0&exParams={}";

// Builds a report for a server that answered in full. finalUrl stays empty unless a row cares
// where the answer ended, as hold-up rows do when the clear address falls back to it.
FetchReport answer(int status, std::string body, std::string headers = "", std::string finalUrl = "") {
    FetchReport report;
    report.answered = true;
    report.whole = true;
    report.status = status;
    // The status line uses the placeholder reason "X", followed by the extra headers and a blank
    // line. Every extra header must therefore end with \r\n, as "bxpunish: 1\r\n" does.
    report.headerBlock = "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers + "\r\n";
    report.body = std::move(body);
    report.finalUrl = std::move(finalUrl);
    return report;
}

// Keeps everything answer set but marks the body partial with CURLE_PARTIAL_FILE. Such a report
// reads as "连接中断" unless its partial body already shows a hold-up.
FetchReport cut(FetchReport report) {
    report.whole = false;
    report.code = CURLE_PARTIAL_FILE;
    return report;
}

// Leaves answered false, so only the curl code and the timed-out flag can decide the reason. For
// example, CURLE_OPERATION_TIMEDOUT with true gives "超时".
FetchReport noAnswer(CURLcode code, bool timedOut = false) {
    FetchReport report;
    report.code = code;
    report.timedOut = timedOut;
    return report;
}

struct Case {
    const char* name;
    Endpoint endpoint;
    std::string address;
    FetchReport report;
    AnswerKind kind;
    std::string reasonOrAddress; ///< the reason of a passing failure, the address of a hold-up
};

// The relative "/search/_____tmd_____/punish?..." in the page's config, resolved against kSearch,
// gives the absolute clear address the slider row expects.
const std::string kSliderPage =
    "<!DOCTYPE html><html><head><title>验证码拦截</title></head><body><punish-component id=\"punish\">"
    "</punish-component><span id=\"nc_1_n1z\"></span><script>window._config_ = {\"action\":\"captcha\","
    "\"url\":\"/search/_____tmd_____/punish?x5secdata=abc&x5step=1\"};</script></body></html>"
    "<!--rgv587_flag:sm-->";
// A search with no auctions and a totalPage of 0 is still a whole page. It must come out Complete,
// not as a failure.
const std::string kSearchPage =
    "<html><script>g_page_config = {\"mods\":{\"itemlist\":{\"data\":{\"auctions\":[]}},"
    "\"pager\":{\"data\":{\"totalPage\":0}}}};</script></html>";

// Every word of the block pages, and their markers as the block pages write them: what a seller may
// put in a title or a handle, or a person type as a keyword.
const std::string kMarkerWords =
    R"(punisher 访问被拒绝 <title>访问被拒绝</title> "action":"deny" "action":"captcha" )"
    R"("url":"/_____tmd_____/punish?x5secdata=1&action=deny" deny_h5 <punish-component id="nc_1_n1z"> )"
    R"(<!--rgv587_flag:sm--> RGV587_ERROR FAIL_SYS_USER_VALIDATE <form id="login-form"> )"
    R"(<input name="TPL_username"> bxpunish 验证码拦截)";

/// A search result page for the words as keyword, with a listing whose title and handle hold them.
std::string searchPageOfTheWords() {
    // The words go in HTML-escaped in the title and the search box, and JSON-escaped in raw_title,
    // nick and query. The page has to stay Complete however each escaping renders them.
    return "<!DOCTYPE html><html><head><title>" + market::htmlEscape(kMarkerWords) +
           "_淘宝搜索</title></head><body><input id=\"q\" value=\"" + market::htmlEscape(kMarkerWords) +
           "\"><script>g_page_config = {\"mods\":{\"itemlist\":{\"data\":{\"auctions\":[{\"nid\":\"1\","
           "\"raw_title\":\"" +
           market::jsonEscape(kMarkerWords) + "\",\"nick\":\"" + market::jsonEscape(kMarkerWords) +
           "\"}],\"query\":\"" + market::jsonEscape(kMarkerWords) +
           "\"}},\"pager\":{\"data\":{\"totalPage\":1}}}};</script></body></html>";
}

/// A shop page (code page 936) whose shop name, handle and item title hold the words.
std::string shopPageOfTheWords(std::string_view tail) {
    // The whole page is converted by gbk. The tail is placed inside the body so a caller can add,
    // for instance, the signed-out notice.
    return gbk("<!DOCTYPE html><html><head><meta name=\"microscope-data\" content=\"pageId=1;shopId=7;\">"
               "<title>" +
               market::htmlEscape(kMarkerWords) + "-淘宝网</title></head><body><span data-nick=\"" +
               market::htmlEscape(kMarkerWords) + "\">" + market::htmlEscape(kMarkerWords) + "</span>" +
               std::string(tail) + "</body></html>");
}

TEST(ClassifyAnswer, tellsContentFromFailuresAndHoldUpsByItsMarkers) {
    // The rows run from complete content, through passing failures with their reasons, to hold-ups
    // with their clear addresses. They end with pages that only quote the marker words. The last
    // row is cut before its data, so it must read as "连接中断" even though its title echoes the
    // words.
    const Case cases[] = {
        {"a search that finds nothing is complete", Endpoint::SearchPage, kSearch, answer(200, kSearchPage),
         AnswerKind::Complete, ""},
        {"the older pager script alone", Endpoint::SearchPage, kSearch,
         answer(200, "<script>var g_pager_config = {pageSize:44,max:3,totalCount:100};</script>"),
         AnswerKind::Complete, ""},
        {"an item without a figure is complete", Endpoint::ItemDetail, kDetail,
         answer(200, "{\"api\":\"wdetail\",\"ret\":[\"SUCCESS::调用成功\"],\"data\":{}}"),
         AnswerKind::Complete, ""},
        {"a signed-out shop search page is no failure", Endpoint::ShopSearchPage,
         "http://shop1.x/search.htm?", answer(200, "<html><p>亲，请先登录后再查看店铺宝贝。</p></html>"),
         AnswerKind::Complete, ""},
        {"nor is its page for a shop that is none", Endpoint::ShopSearchPage, "http://shop.x/search.htm?",
         answer(404, "<html>not found</html>"), AnswerKind::Complete, ""},
        {"a shop item page", Endpoint::ShopItemPage, "http://shop1.x/i/asynSearch.htm?pageNo=1",
         answer(200, "jsonp1(\"<div class=\\\"J_TItems\\\"></div>\")"), AnswerKind::Complete, ""},
        {"half a search page", Endpoint::SearchPage, kSearch, answer(200, "<html><head><title>abc"),
         AnswerKind::PassingFailure, "内容不完整"},
        {"a body cut short", Endpoint::ItemDetail, kDetail,
         cut(answer(200, "{\"ret\":[\"SUCCESS\"],\"data\":{\"totalSoldQuantity\":\"12")),
         AnswerKind::PassingFailure, "连接中断"},
        {"a server error", Endpoint::SearchPage, kSearch, answer(502, "<html>Bad Gateway</html>"),
         AnswerKind::PassingFailure, "服务器错误"},
        {"too many requests", Endpoint::ShopSearchPage, "http://shop1.x/search.htm?", answer(429, ""),
         AnswerKind::PassingFailure, "请求过多"},
        {"a request time-out", Endpoint::ItemDetail, kDetail, answer(408, ""), AnswerKind::PassingFailure,
         "超时"},
        {"no answer in time", Endpoint::SearchPage, kSearch, noAnswer(CURLE_OPERATION_TIMEDOUT, true),
         AnswerKind::PassingFailure, "超时"},
        {"no connection", Endpoint::SearchPage, kSearch, noAnswer(CURLE_COULDNT_CONNECT),
         AnswerKind::PassingFailure, "连接失败"},
        {"a redirect loop", Endpoint::ItemDetail, kDetail, noAnswer(CURLE_TOO_MANY_REDIRECTS),
         AnswerKind::PassingFailure, "重定向过多"},
        {"the slider page, its check made absolute", Endpoint::SearchPage, kSearch,
         answer(200, kSliderPage, "bxpunish: 1\r\nbxuuid: 1f\r\n", kSearch), AnswerKind::SliderCheck,
         "http://s.market.localhost:8123/search/_____tmd_____/punish?x5secdata=abc&x5step=1"},
        {"the item detail's answer to a held-up client", Endpoint::ItemDetail, kDetail,
         answer(200, "{\"ret\":[\"FAIL_SYS_USER_VALIDATE\",\"RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试\"],"
                     "\"data\":{"
                     "\"url\":\"https:\\/\\/h5.x\\/_____tmd_____\\/"
                     "punish?x5secdata=q\\u0026x5step=2\\u0026action=captcha\"}}"),
         AnswerKind::SliderCheck, "https://h5.x/_____tmd_____/punish?x5secdata=q&x5step=2&action=captcha"},
        {"the bxpunish header alone", Endpoint::ShopItemPage, "http://shop1.x/i/a.htm",
         answer(200, "", "BXPunish: 1\r\n", "http://shop1.x/i/a.htm"), AnswerKind::SliderCheck,
         "http://shop1.x/i/a.htm"},
        {"a slider page in code page 936 with its handle", Endpoint::ShopAddressPage, "http://shop1.x/",
         answer(200, gbk("<html><span id=\"nc_1_n1z\">请按住滑块</span></html>"), "", "http://shop1.x/"),
         AnswerKind::SliderCheck, "http://shop1.x/"},
        {"a redirect that ended on the login host", Endpoint::SearchPage, kSearch,
         answer(200, "<html>登录</html>", "",
                "http://login.market.localhost:8123/member/login.jhtml?redirectURL=http%3A%2F%2Fs.x"),
         AnswerKind::SignInWall,
         "http://login.market.localhost:8123/member/login.jhtml?redirectURL=http%3A%2F%2Fs.x"},
        {"a login form in place of the content", Endpoint::ItemDetail, kDetail,
         answer(200, "<form id=\"login-form\"><input name=\"TPL_username\"></form>", "", kDetail),
         AnswerKind::SignInWall,
         "http://login.market.localhost:8123/member/login.jhtml?redirectURL=" +
             std::string("http%3A%2F%2Fhws.m.market.localhost%3A8123%2Fcache%2Fwdetail%2F5.0%2F%3Fid%3D1%"
                         "26ttid%3D2013%40taobao_h5_1.0.0%26exParams%3D%7B%7D")},
        {"a deny page, whose address runs through the check", Endpoint::SearchPage, kSearch,
         answer(200,
                "<html><title>访问被拒绝</title><script>window._config_={\"action\":\"deny\",\"url\":\"/"
                "search/_____tmd_____/punish?x5secdata=z&action=deny\"}</script></html>",
                "", kSearch),
         AnswerKind::Refusal,
         "http://s.market.localhost:8123/search/_____tmd_____/punish?x5secdata=z&action=deny"},
        {"the mobile deny answer", Endpoint::ItemDetail, kDetail,
         answer(
             200,
             "{\"ret\":[\"FAIL_SYS_USER_VALIDATE\"],\"data\":{\"url\":\"//h5.x/deny_h5.html?x5secdata=z\"}}",
             "", kDetail),
         AnswerKind::Refusal, "http://h5.x/deny_h5.html?x5secdata=z"},
        {"a hold-up even when cut short", Endpoint::SearchPage, kSearch,
         cut(answer(200, "<html><punish-component></punish-component><span id=\"nc_1_n1z\">", "", kSearch)),
         AnswerKind::SliderCheck, kSearch},
        {"a search for the words of the block pages, listing them", Endpoint::SearchPage, kSearch,
         answer(200, searchPageOfTheWords(), "", kSearch), AnswerKind::Complete, ""},
        {"an item whose title and handle hold them", Endpoint::ItemDetail, kDetail,
         answer(200,
                "{\"api\":\"wdetail\",\"ret\":[\"SUCCESS::调用成功\"],\"data\":{\"itemInfoModel\":{\"title\":"
                "\"" +
                    market::jsonEscape(kMarkerWords) + "\"},\"seller\":{\"nick\":\"" +
                    market::jsonEscape(kMarkerWords) +
                    "\"},\"url\":\"//a.x/_____tmd_____/punish?action\\u003ddeny\"}}",
                "", kDetail),
         AnswerKind::Complete, ""},
        {"a shop whose name and handle hold them", Endpoint::ShopAddressPage, "http://shop7.x/",
         answer(200, shopPageOfTheWords(""), "", "http://shop7.x/"), AnswerKind::Complete, ""},
        {"its search page, signed out", Endpoint::ShopSearchPage, "http://shop7.x/search.htm?",
         answer(200, shopPageOfTheWords("<p>亲，请先登录后再查看店铺宝贝。</p>")), AnswerKind::Complete, ""},
        {"a shop item page whose titles hold them", Endpoint::ShopItemPage, "http://shop7.x/i/a.htm",
         answer(200, gbk("jsonp1(\"<div class=\\\"J_TItems\\\"><a class=\\\"item-name\\\" "
                         "href=\\\"//item.x/item.htm?id=5\\\">" +
                         market::htmlEscape(kMarkerWords) + "</a></div>\")")),
         AnswerKind::Complete, ""},
        {"a whole page of no shop whose text holds the words", Endpoint::ShopAddressPage, "http://www.x/",
         answer(200, "<html><head><title>" + market::htmlEscape(kMarkerWords) + "</title></head><body>" +
                         market::htmlEscape(kMarkerWords) + "</body></html>"),
         AnswerKind::Complete, ""},
        {"a search page cut before its data, its title echoing them", Endpoint::SearchPage, kSearch,
         cut(answer(200, "<html><head><title>" + market::htmlEscape(kMarkerWords) + "_淘宝搜索</title>", "",
                    kSearch)),
         AnswerKind::PassingFailure, "连接中断"},
    };
    // SCOPED_TRACE puts the row's name on every failed expectation, so a mismatch points at its
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict verdict = classifyAnswer(c.endpoint, c.report, c.address, kEndpoints);
        EXPECT_EQ(verdict.kind, c.kind);
        // heldUp must be true exactly for SignInWall, SliderCheck and Refusal, the three kinds
        // other than Complete and PassingFailure.
        EXPECT_EQ(verdict.heldUp(), c.kind != AnswerKind::Complete && c.kind != AnswerKind::PassingFailure);
        if (c.kind == AnswerKind::PassingFailure) {
            // The reason is passed through utf8 before it is compared with the UTF-8 literal in
            // the row.
            EXPECT_EQ(utf8(verdict.reason), c.reasonOrAddress);
        } else if (verdict.heldUp()) {
            // Only hold-ups carry a clear address. Complete rows check nothing beyond the kind.
            EXPECT_EQ(verdict.clearAddress, c.reasonOrAddress);
        }
    }
}

} // namespace
} // namespace velmora::test
