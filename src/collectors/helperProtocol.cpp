/*
 * Writes and reads the newline-ended JSON lines that carry requests to the browser helper and its
 * answers back. Each line is one object whose "id" member comes first, followed by the member that
 * names its kind. Requests set cookies, read a page, abandon a read or ask for the page's HTML.
 * Answers carry a reading, the HTML or a confirmation that the cookies were set. The parse
 * functions return the typed message, or a refusal with a fault and, once it has been read, the
 * line's id.
 */
#include "collectors/helperProtocol.h"

#include "collectors/pageJson.h"
#include "collectors/pageReadingJson.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <utility>

namespace velmora {

namespace {

using nlohmann::json;

// Compact output with non-ASCII text kept as it is; invalid UTF-8 is replaced rather than thrown
// on, so a dump never fails.
std::string dumped(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

/// A line of the id and the members, each given as its JSON text, in this order: the id first, as the
/// lines have always been written (an object of the JSON library would sort it after "cookies").
std::string line(std::int64_t id, std::initializer_list<std::pair<std::string_view, std::string>> members) {
    // Keys and values are spliced in unescaped, so each value must already be JSON text and each
    // key a fixed name; for example id 7 with {"abandon", "true"} gives {"id":7,"abandon":true}
    // and a newline.
    std::string out = "{\"id\":" + std::to_string(id);
    for (const auto& [key, value] : members) {
        out += ",\"";
        out += key;
        out += "\":";
        out += value;
    }
    out += "}\n";
    return out;
}

// Writes the same eight members that cookieOf requires, so a written cookie reads back whole.
json cookieJson(const Cookie& cookie) {
    return {{"domain", cookie.domain},     {"includeSubdomains", cookie.includeSubdomains},
            {"path", cookie.path},         {"secure", cookie.secure},
            {"httpOnly", cookie.httpOnly}, {"expires", cookie.expires},
            {"name", cookie.name},         {"value", cookie.value}};
}

bool readText(const json& object, const char* key, std::string& into) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return false;
    }
    into = found->get<std::string>();
    return true;
}

bool readFlag(const json& object, const char* key, bool& into) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) {
        return false;
    }
    into = found->get<bool>();
    return true;
}

// Every member must be present with its exact type; one missing or mistyped member, or an
// "expires" that is not an integer (1.5, "0"), makes the whole cookie unreadable.
std::optional<Cookie> cookieOf(const json& object) {
    Cookie cookie;
    if (!object.is_object() || !readText(object, "domain", cookie.domain) ||
        !readFlag(object, "includeSubdomains", cookie.includeSubdomains) ||
        !readText(object, "path", cookie.path) || !readFlag(object, "secure", cookie.secure) ||
        !readFlag(object, "httpOnly", cookie.httpOnly) || !readText(object, "name", cookie.name) ||
        !readText(object, "value", cookie.value)) {
        return std::nullopt;
    }
    const auto expires = object.find("expires");
    if (expires == object.end() || !expires->is_number_integer()) {
        return std::nullopt;
    }
    cookie.expires = expires->get<std::int64_t>();
    return cookie;
}

/// What a request's object asks.
tl::expected<HelperRequestBody, LineFault> requestBody(const json& in) {
    // The kinds are tried in this order and the first key present decides, so an object with both
    // "read" and "html" is a read. The reader object is kept as its dumped text.
    if (const auto read = in.find("read"); read != in.end()) {
        const auto reader = in.find("reader");
        if (!read->is_string() || reader == in.end() || !reader->is_object()) {
            return tl::unexpected(LineFault::BadRead);
        }
        return ReadPage{read->get<std::string>(), dumped(*reader)};
    }
    if (const auto abandon = in.find("abandon"); abandon != in.end()) {
        // Only the JSON value true is accepted; false, 1 or "true" is a bad value.
        if (*abandon != true) {
            return tl::unexpected(LineFault::BadValue);
        }
        return AbandonRead{};
    }
    if (const auto html = in.find("html"); html != in.end()) {
        if (*html != true) {
            return tl::unexpected(LineFault::BadValue);
        }
        return AskHtml{};
    }
    if (const auto cookies = in.find("cookies"); cookies != in.end()) {
        if (!cookies->is_array()) {
            return tl::unexpected(LineFault::BadCookie);
        }
        SetCookies set;
        // A single bad cookie refuses the whole list; an empty array gives a request with no
        // cookies.
        for (const json& item : *cookies) {
            std::optional<Cookie> cookie = cookieOf(item);
            if (!cookie) {
                return tl::unexpected(LineFault::BadCookie);
            }
            set.cookies.push_back(std::move(*cookie));
        }
        return set;
    }
    return tl::unexpected(LineFault::NoKind);
}

/// What an answer's object says.
tl::expected<HelperAnswerBody, LineFault> answerBody(const json& in) {
    // As with requests, the first of "reading", "html" and "cookies" present decides the kind.
    if (const auto reading = in.find("reading"); reading != in.end()) {
        std::optional<PageReading> read = pageReadingFromJson(*reading);
        if (!read) {
            return tl::unexpected(LineFault::BadReading);
        }
        return std::move(*read);
    }
    if (const auto html = in.find("html"); html != in.end()) {
        if (!html->is_string()) {
            return tl::unexpected(LineFault::BadValue);
        }
        return PageHtml{html->get<std::string>()};
    }
    if (const auto cookies = in.find("cookies"); cookies != in.end()) {
        if (*cookies != "set") {
            return tl::unexpected(LineFault::BadValue);
        }
        return CookiesSet{};
    }
    return tl::unexpected(LineFault::NoKind);
}

/// The message a line holds: its id, and the body that `bodyOf` reads from its object.
template <typename Message, typename BodyOf>
tl::expected<Message, RefusedLine> parsed(std::string_view text, BodyOf bodyOf) {
    // Faults found before the id is read carry no id; body faults carry it, so the other side can
    // tell which request was refused.
    const json object = parsePageJson(text);
    if (object.is_discarded()) {
        return tl::unexpected(RefusedLine{LineFault::NotJson, std::nullopt});
    }
    if (!object.is_object()) {
        return tl::unexpected(RefusedLine{LineFault::NotAnObject, std::nullopt});
    }
    const auto found = object.find("id");
    if (found == object.end() || !found->is_number_integer()) {
        return tl::unexpected(RefusedLine{LineFault::NoId, std::nullopt});
    }
    const auto id = found->get<std::int64_t>();
    auto body = bodyOf(object);
    if (!body) {
        return tl::unexpected(RefusedLine{body.error(), id});
    }
    return Message{id, std::move(*body)};
}

} // namespace

// The names written for each fault; a value outside the enum gets "unknown".
std::string_view lineFaultName(LineFault fault) {
    switch (fault) {
    case LineFault::NotJson:
        return "notJson";
    case LineFault::NotAnObject:
        return "notAnObject";
    case LineFault::NoId:
        return "noId";
    case LineFault::NoKind:
        return "noKind";
    case LineFault::BadCookie:
        return "badCookie";
    case LineFault::BadRead:
        return "badRead";
    case LineFault::BadReading:
        return "badReading";
    case LineFault::BadValue:
        return "badValue";
    }
    return "unknown";
}

std::string helperRequestLine(const HelperRequest& request) {
    // A body that is none of the first three kinds is written as an HTML request.
    if (const auto* set = std::get_if<SetCookies>(&request.body)) {
        json cookies = json::array();
        for (const Cookie& cookie : set->cookies) {
            cookies.push_back(cookieJson(cookie));
        }
        return line(request.id, {{"cookies", dumped(cookies)}});
    }
    if (const auto* read = std::get_if<ReadPage>(&request.body)) {
        // Written again rather than passed on, so that no text given can break the line.
        const json reader = json::parse(read->readerJson, nullptr, false);
        return line(request.id, {{"read", dumped(read->address)},
                                 {"reader", reader.is_object() ? dumped(reader) : "null"}});
    }
    if (std::holds_alternative<AbandonRead>(request.body)) {
        return line(request.id, {{"abandon", "true"}});
    }
    return line(request.id, {{"html", "true"}});
}

tl::expected<HelperRequest, RefusedLine> parseHelperRequest(std::string_view text) {
    return parsed<HelperRequest>(text, requestBody);
}

std::string helperAnswerLine(const HelperAnswer& answer) {
    if (const auto* reading = std::get_if<PageReading>(&answer.body)) {
        return line(answer.id, {{"reading", pageReadingJson(*reading)}});
    }
    if (const auto* html = std::get_if<PageHtml>(&answer.body)) {
        return line(answer.id, {{"html", dumped(html->html)}});
    }
    // Any body that is neither a reading nor HTML is written as the cookie confirmation.
    return line(answer.id, {{"cookies", "\"set\""}});
}

tl::expected<HelperAnswer, RefusedLine> parseHelperAnswer(std::string_view text) {
    return parsed<HelperAnswer>(text, answerBody);
}

PageReading lostHelperReading(HelperGone gone) {
    // A lost reading whose message says the helper has exited when it ended, and otherwise that it
    // stopped answering.
    return endedAs(PageState::Lost, gone == HelperGone::Ended ? "浏览器助手已退出" : "浏览器助手无响应");
}

} // namespace velmora
