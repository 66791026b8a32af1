#include "collectors/helperProtocol.h"
#include "collectors/PageMap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace velmora::test {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

Cookie cookie(const std::string& name, const std::string& value) {
    Cookie made;
    made.domain = "market.localhost";
    made.includeSubdomains = true;
    made.path = "/search";
    made.secure = true;
    made.httpOnly = true;
    made.expires = 4102444800;
    made.name = name;
    made.value = value;
    return made;
}

PageReading cardsReading() {
    PageReading reading;
    reading.state = PageState::Cards;
    reading.address = "http://s.market.localhost:8123/search?q=连衣裙&s=44";
    CardReading card;
    card.link = "//item.market.localhost:8123/item.htm?id=601";
    card.itemId = "601";
    // In name order: a card's fields travel as one object's members, which come back that way.
    card.fields = {{"sales", "35人付款"}, {"title", "标题 \"引号\" \\ 🔥"}};
    reading.cards = {card, CardReading{"//item.x/item.htm?id=602", "602", {}}};
    reading.nextPage = NextPage::Disabled;
    reading.pageCount = 3;
    return reading;
}

PageReading holdUpReading() {
    PageReading reading;
    reading.state = PageState::HoldUp;
    reading.address = "http://login.market.localhost:8123/";
    reading.holdUp = AnswerKind::SliderCheck;
    return reading;
}

PageReading failedReading() {
    PageReading reading = endedAs(PageState::Failed, "连接失败");
    reading.status = 503;
    return reading;
}

/// The line without its "\n", as the other end hands it to the parser.
std::string_view withoutEnd(const std::string& line) {
    return std::string_view(line).substr(0, line.size() - 1);
}

/// Writes the message as the one end does and reads it as the other end does: one line, the same message.
template <typename Message, typename Write, typename Parse>
void expectReadBack(const Message& message, Write write, Parse parse) {
    const std::string line = write(message);
    ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line, ended: " << line;
    const auto read = parse(withoutEnd(line));
    ASSERT_TRUE(read) << line << " refused: " << lineFaultName(read.error().fault);
    EXPECT_TRUE(*read == message) << line;
}

TEST(HelperProtocol, EveryRequestIsReadBackAsItWasWritten) {
    const std::string reader = parsePageMap(builtInPageMap()).value().readerJson();
    const struct {
        const char* name;
        HelperRequest request;
    } cases[] = {
        {"cookies", {1, SetCookies{{cookie("a", "1"), cookie("会话", "x=y; z")}}}},
        {"a session cookie of the whole host",
         {2, SetCookies{{Cookie{"h.localhost", false, "/", false, false, 0, "n", ""}}}}},
        {"no cookies", {3, SetCookies{}}},
        {"a read with the shipped reader",
         {4, ReadPage{"http://s.market.localhost:8123/search?q=连衣裙", reader}}},
        {"a read with an address that needs escapes",
         {5, ReadPage{"http://x/\"a\"\\b\n", R"({"k":[1,"二"]})"}}},
        {"abandon", {6, AbandonRead{}}},
        {"html", {7, AskHtml{}}},
        {"a large id", {9007199254740993, AskHtml{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectReadBack(c.request, helperRequestLine, parseHelperRequest);
    }
}

TEST(HelperProtocol, EveryAnswerIsReadBackAsItWasWritten) {
    const struct {
        const char* name;
        HelperAnswer answer;
    } cases[] = {
        {"cookies set", {1, CookiesSet{}}},
        {"cards", {2, cardsReading()}},
        {"a hold-up", {3, holdUpReading()}},
        {"a failed load with its status", {4, failedReading()}},
        {"stopped", {5, endedAs(PageState::Stopped)}},
        {"html", {6, PageHtml{"<html><p class=\"a\">\t价格 ¥1\r\n</p>\x01</html>"}}},
        {"no html", {7, PageHtml{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectReadBack(c.answer, helperAnswerLine, parseHelperAnswer);
    }
}

// Both programs of a build speak these bytes; they stay as they were when each end wrote its own.
TEST(HelperProtocol, LinesKeepTheirBytes) {
    const struct {
        const char* name;
        std::string line;
        std::string expected;
    } cases[] = {
        {"cookies, their members in name order", helperRequestLine({3, SetCookies{{cookie("a", "1")}}}),
         R"({"id":3,"cookies":[{"domain":"market.localhost","expires":4102444800,"httpOnly":true,)"
         R"("includeSubdomains":true,"name":"a","path":"/search","secure":true,"value":"1"}]})"
         "\n"},
        {"a read", helperRequestLine({4, ReadPage{"http://x/搜索?q=\"a\"", R"({"a":null,"b":[1,"二"]})"}}),
         R"({"id":4,"read":"http://x/搜索?q=\"a\"","reader":{"a":null,"b":[1,"二"]}})"
         "\n"},
        {"abandon", helperRequestLine({5, AbandonRead{}}), "{\"id\":5,\"abandon\":true}\n"},
        {"html asked", helperRequestLine({6, AskHtml{}}), "{\"id\":6,\"html\":true}\n"},
        {"cookies set", helperAnswerLine({3, CookiesSet{}}), "{\"id\":3,\"cookies\":\"set\"}\n"},
        {"html", helperAnswerLine({6, PageHtml{"<p a=\"b\">\n\\</p>\x1f"}}),
         R"({"id":6,"html":"<p a=\"b\">\n\\</p>\u001f"})"
         "\n"},
        {"a reading", helperAnswerLine({4, holdUpReading()}),
         R"({"id":4,"reading":{"address":"http://login.market.localhost:8123/","cards":[],"holdUp":"slider",)"
         R"("nextPage":"absent","state":"holdUp"}})"
         "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.line, c.expected) << c.name;
    }
}

TEST(HelperProtocol, ALineThatIsNoMessageIsRefusedNamingWhy) {
    enum Side { Request, Answer };
    const struct {
        const char* rule;
        Side side;
        std::string line;
        const char* fault;
        std::optional<std::int64_t> id;
    } cases[] = {
        {"an empty line", Request, "", "notJson", std::nullopt},
        {"a line cut short", Answer, R"({"id":1,"reading":{"state":"ca)", "notJson", std::nullopt},
        {"bytes that are no UTF-8", Answer, "{\"id\":1,\"html\":\"\xff\"}", "notJson", std::nullopt},
        {"two objects on one line", Request, R"({"id":1,"html":true}{"id":2,"html":true})", "notJson",
         std::nullopt},
        {"a list", Request, R"([{"id":1,"html":true}])", "notAnObject", std::nullopt},
        {"no id", Request, R"({"html":true})", "noId", std::nullopt},
        {"an id that is a text", Answer, R"({"id":"1","cookies":"set"})", "noId", std::nullopt},
        {"an id that is a fraction", Answer, R"({"id":1.5,"cookies":"set"})", "noId", std::nullopt},
        {"a request of no kind", Request, R"({"id":2,"reload":true})", "noKind", 2},
        {"an answer of no kind", Answer, R"({"id":2,"cards":[]})", "noKind", 2},
        {"a read without a reader", Request, R"({"id":3,"read":"http://x/"})", "badRead", 3},
        {"a reader as a text", Request, R"({"id":3,"read":"http://x/","reader":"{}"})", "badRead", 3},
        {"an address that is no text", Request, R"({"id":3,"read":7,"reader":{}})", "badRead", 3},
        {"cookies that are no list", Request, R"({"id":4,"cookies":{}})", "badCookie", 4},
        {"a cookie lacking members", Request, R"({"id":4,"cookies":[{"name":"a","value":"1"}]})", "badCookie",
         4},
        {"a cookie whose expiry is a text", Request,
         R"({"id":4,"cookies":[{"domain":"d","expires":"0","httpOnly":false,"includeSubdomains":false,)"
         R"("name":"a","path":"/","secure":false,"value":"1"}]})",
         "badCookie", 4},
        {"an abandon that is not true", Request, R"({"id":5,"abandon":false})", "badValue", 5},
        {"an html request that is not true", Request, R"({"id":5,"html":"yes"})", "badValue", 5},
        {"html that is no text", Answer, R"({"id":5,"html":true})", "badValue", 5},
        {"cookies set in other words", Answer, R"({"id":5,"cookies":"done"})", "badValue", 5},
        {"a reading of an unknown state", Answer, R"({"id":6,"reading":{"state":"asleep"}})", "badReading",
         6},
        {"a hold-up of no kind", Answer, R"({"id":6,"reading":{"state":"holdUp"}})", "badReading", 6},
        {"a reading that is a text", Answer, R"({"id":6,"reading":"cards"})", "badReading", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto fault = [&]() -> std::optional<RefusedLine> {
            if (c.side == Request) {
                const auto read = parseHelperRequest(c.line);
                return read ? std::nullopt : std::optional(read.error());
            }
            const auto read = parseHelperAnswer(c.line);
            return read ? std::nullopt : std::optional(read.error());
        }();
        ASSERT_TRUE(fault) << "taken as a message: " << c.line;
        EXPECT_EQ(lineFaultName(fault->fault), c.fault);
        EXPECT_EQ(fault->id, c.id) << "the id is kept where it could be read";
    }
}

TEST(HelperProtocol, BytesThatAreNoUtf8TravelAsReplacementCharacters) {
    const std::string odd = "a\xff"
                            "b\xb0\xa1";
    const std::string read = "a" + kReplacement + "b" + kReplacement + kReplacement;

    const auto cookies =
        parseHelperRequest(withoutEnd(helperRequestLine({1, SetCookies{{cookie("n", odd)}}})));
    ASSERT_TRUE(cookies);
    EXPECT_EQ(std::get<SetCookies>(cookies->body).cookies.at(0).value, read);

    const auto address = parseHelperRequest(withoutEnd(helperRequestLine({2, ReadPage{odd, "{}"}})));
    ASSERT_TRUE(address);
    EXPECT_EQ(std::get<ReadPage>(address->body).address, read);

    const auto html = parseHelperAnswer(withoutEnd(helperAnswerLine({3, PageHtml{odd}})));
    ASSERT_TRUE(html);
    EXPECT_EQ(std::get<PageHtml>(html->body).html, read);

    PageReading reading = cardsReading();
    reading.cards[0].fields[1].second = odd;
    const auto title = parseHelperAnswer(withoutEnd(helperAnswerLine({4, reading})));
    ASSERT_TRUE(title);
    EXPECT_EQ(*std::get<PageReading>(title->body).cards.at(0).field("title"), read);
}

TEST(HelperProtocol, AnEscapedUnitThatIsHalfOfNoPairIsReadAsAReplacementCharacter) {
    const struct {
        const char* name;
        std::string line;
        std::string text; ///< the html or the first card's title
    } cases[] = {
        {"html cut after a high half", R"({"id":1,"html":"cut \ud83d"})", "cut " + kReplacement},
        {"html with a low half alone", R"({"id":1,"html":"a\udd25b"})", "a" + kReplacement + "b"},
        {"html with a whole pair", R"({"id":1,"html":"\ud83d\udd25"})", "\xF0\x9F\x94\xA5"},
        {"a title cut after a high half",
         R"({"id":1,"reading":{"state":"cards","cards":[{"link":"l","itemId":"1","fields":{"title":"\ud83dx"}}]}})",
         kReplacement + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = parseHelperAnswer(c.line);
        ASSERT_TRUE(read) << "refused: " << lineFaultName(read.error().fault);
        if (const auto* html = std::get_if<PageHtml>(&read->body)) {
            EXPECT_EQ(html->html, c.text);
        } else {
            const PageReading& reading = std::get<PageReading>(read->body);
            ASSERT_EQ(reading.cards.size(), 1u);
            ASSERT_NE(reading.cards[0].field("title"), nullptr);
            EXPECT_EQ(*reading.cards[0].field("title"), c.text);
        }
    }
}

TEST(HelperProtocol, AHelperThatGaveNoAnswerIsLostNamingWhatBecameOfIt) {
    const struct {
        HelperGone gone;
        const char* problem;
    } cases[] = {
        {HelperGone::Ended, "浏览器助手已退出"},
        {HelperGone::Silent, "浏览器助手无响应"},
    };
    for (const auto& c : cases) {
        const PageReading reading = lostHelperReading(c.gone);
        EXPECT_EQ(reading.state, PageState::Lost) << c.problem;
        EXPECT_EQ(reading.problem, c.problem);
        EXPECT_TRUE(reading.cards.empty());
    }
}

} // namespace
} // namespace velmora::test
