#include "collectors/pageJson.h"

#include <algorithm>
#include <optional>
#include <string>

namespace velmora {

namespace {

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// The UTF-16 unit of a "\uXXXX" escape at `at`, if one stands there.
std::optional<unsigned> unitAt(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u' ||
        !std::all_of(text.begin() + at + 2, text.begin() + at + 6, isHex)) {
        return std::nullopt;
    }
    return unsigned(std::stoul(std::string(text.substr(at + 2, 4)), nullptr, 16));
}

/// The JSON text with every escaped UTF-16 unit that is half of no pair written as U+FFFD: a page's
/// text may hold one (a title cut in the middle of an emoji), and a JSON reader refuses it.
std::string pairedEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '\\' || at + 1 >= text.size()) {
            out += text[at++];
            continue;
        }
        const std::optional<unsigned> unit = unitAt(text, at);
        if (!unit) {
            // Any other escape, "\\" included, passes whole, so its second character is never read as
            // the start of one.
            out.append(text.substr(at, 2));
            at += 2;
            continue;
        }
        const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
        const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
        const std::optional<unsigned> next = high ? unitAt(text, at + 6) : std::nullopt;
        if (high && next && *next >= 0xDC00 && *next <= 0xDFFF) {
            out.append(text.substr(at, 12));
            at += 12;
        } else if (high || low) {
            out += "\\ufffd";
            at += 6;
        } else {
            out.append(text.substr(at, 6));
            at += 6;
        }
    }
    return out;
}

} // namespace

nlohmann::json parsePageJson(std::string_view text) {
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        parsed = nlohmann::json::parse(pairedEscapes(text), nullptr, false);
    }
    return parsed;
}

} // namespace velmora
