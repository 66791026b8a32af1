#include "text/jsonString.h"

#include "text/charScan.h"
#include "text/codePages.h"

#include <algorithm>
#include <optional>

namespace velmora {

namespace {

// Reads exactly four hex digits starting at `at`, in either case, or gives nullopt if fewer than
// four bytes remain or any of them is not a digit; "00e9" gives 0x00E9.
std::optional<char16_t> hexUnit(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = unsigned(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = unsigned(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = unsigned(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return char16_t(value);
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

Text decodeJsonString(std::string_view value) {
    // With no backslash there is nothing to resolve, so the input comes back as it is.
    if (value.find('\\') == std::string_view::npos) {
        return Text(value);
    }
    Text decoded;
    decoded.reserve(value.size());
    std::size_t at = 0;
    while (at < value.size()) {
        const char c = value[at];
        // A two-byte character may have a backslash as its second byte: it is taken whole.
        if (detail::isLeadByte(c)) {
            // The min keeps the copy inside `value` whatever position nextCharStart returns.
            const std::size_t next = std::min(detail::nextCharStart(value, at), value.size());
            decoded.append(value.substr(at, next - at));
            at = next;
            continue;
        }
        // A backslash as the very last byte has nothing to escape and is copied as a plain byte.
        if (c != '\\' || at + 1 >= value.size()) {
            decoded += c;
            ++at;
            continue;
        }
        const char escaped = value[at + 1];
        if (escaped == '"' || escaped == '\\' || escaped == '/') {
            decoded += escaped;
            at += 2;
            continue;
        }
        const std::optional<char16_t> unit = escaped == 'u' ? hexUnit(value, at + 2) : std::nullopt;
        if (!unit) {
            // An escape JSON readers would treat otherwise (\n, \t, a broken \u) is kept as written.
            decoded += c;
            ++at;
            continue;
        }
        std::u16string units(1, *unit);
        // Six bytes: the backslash, the u and four digits.
        at += 6;
        if (isHighSurrogate(*unit) && at + 1 < value.size() && value[at] == '\\' && value[at + 1] == 'u') {
            if (const std::optional<char16_t> low = hexUnit(value, at + 2); low && isLowSurrogate(*low)) {
                units += *low;
                at += 6;
            }
        }
        decoded += wideToText(units);
    }
    return decoded;
}

} // namespace velmora
