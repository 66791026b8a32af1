#pragma once

#include "collectors/BrowserPane.h"
#include "http/CookieStore.h"

#include "text/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

// What velmora-cli --browser and its browser helper (velmora --browser-helper) say to each other over
// the helper's standard input and output: one JSON object a line, UTF-8, each with the id of the
// request it is or answers:
//
//   {"id":N,"cookies":[COOKIE…]}            -> {"id":N,"cookies":"set"} once the engine holds them
//   {"id":N,"read":ADDRESS,"reader":READER}  -> {"id":N,"reading":READING} (pageReadingJson.h)
//   {"id":N,"abandon":true}                  gives up the read under way (it is answered as stopped)
//   {"id":N,"html":true}                     -> {"id":N,"html":"<html>…"}
//
// COOKIE: {"domain","expires","httpOnly","includeSubdomains","name","path","secure","value"}; READER: the
// page map's reader (PageMap::readerJson). A text that holds bytes that are no UTF-8 travels with U+FFFD
// in their place, and so is read an escaped UTF-16 unit that is half of no pair.

/// Hands the helper's engine cookies of the shared store.
struct SetCookies {
    std::vector<Cookie> cookies;
    bool operator==(const SetCookies&) const = default;
};

/// Loads a page and reads it with the page map's reader.
struct ReadPage {
    std::string address; ///< UTF-8
    /// A JSON object, PageMap::readerJson; it travels in the form that writes it (compact, members in
    /// name order), so the helper's page gets the very text a window's pane gets.
    std::string readerJson;
    bool operator==(const ReadPage&) const = default;
};

/// Gives up the read under way.
struct AbandonRead {
    bool operator==(const AbandonRead&) const = default;
};

/// Asks for the HTML of the page shown now.
struct AskHtml {
    bool operator==(const AskHtml&) const = default;
};

/// What a request asks.
using HelperRequestBody = std::variant<SetCookies, ReadPage, AbandonRead, AskHtml>;

/// One request to the helper.
struct HelperRequest {
    std::int64_t id = 0;
    HelperRequestBody body;
    bool operator==(const HelperRequest&) const = default;
};

/// The helper's engine holds the cookies it was given (or stopped waiting for them).
struct CookiesSet {
    bool operator==(const CookiesSet&) const = default;
};

/// The HTML of the page shown, UTF-8.
struct PageHtml {
    std::string html;
    bool operator==(const PageHtml&) const = default;
};

/// What an answer says.
using HelperAnswerBody = std::variant<CookiesSet, PageReading, PageHtml>;

/// One answer of the helper, to the request of the same id.
struct HelperAnswer {
    std::int64_t id = 0;
    HelperAnswerBody body;
    bool operator==(const HelperAnswer&) const = default;
};

/// Why a line is no message.
enum class LineFault {
    NotJson,     ///< not one JSON text in UTF-8
    NotAnObject, ///< JSON, but no object
    NoId,        ///< no "id", or one that is no integer
    NoKind,      ///< none of the members that tell what the message is
    BadCookie,   ///< "cookies" that are no list of whole cookies
    BadRead,     ///< a "read" address that is no text, or a "reader" that is no object
    BadReading,  ///< a "reading" that describes no page (pageReadingFromJson)
    BadValue,    ///< "abandon", "html" or "cookies" with a value of another kind than its own
};

/// A line that was no message: why, and the id it carried when one could be read.
struct RefusedLine {
    LineFault fault = LineFault::NotJson;
    std::optional<std::int64_t> id;
    bool operator==(const RefusedLine&) const = default;
};

/// The name of a fault: "notJson", "badCookie", …
std::string_view lineFaultName(LineFault fault);

/// The request as one line, with its "\n".
std::string helperRequestLine(const HelperRequest& request);

/// The request a line (without its "\n") holds.
tl::expected<HelperRequest, RefusedLine> parseHelperRequest(std::string_view line);

/// The answer as one line, with its "\n".
std::string helperAnswerLine(const HelperAnswer& answer);

/// The answer a line (without its "\n") holds.
tl::expected<HelperAnswer, RefusedLine> parseHelperAnswer(std::string_view line);

/// What became of a helper that gave no answer.
enum class HelperGone {
    Ended,  ///< its output ended: the process is gone
    Silent, ///< it said nothing within the bound
};

/// The reading of a read that a gone helper never answered: Lost, naming what became of it.
PageReading lostHelperReading(HelperGone gone);

} // namespace velmora
