#include "collectors/lookupSales.h"

#include "collectors/fetchAnswer.h"
#include "collectors/salesFigure.h"
#include "text/bytes.h"
#include "text/codePages.h"

#include <algorithm>

namespace velmora {

namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

Text salesFigureIn(std::string_view answer) {
    // The answer is UTF-8, where every ASCII byte is a character of its own: the key is looked for
    // byte by byte, in any letter case, and only the figure itself is converted.
    constexpr std::string_view key = "totalsoldquantity";
    const auto findKey = [&](std::string_view::const_iterator from) {
        return std::search(from, answer.end(), key.begin(), key.end(),
                           [](char a, char b) { return asciiLower(a) == b; });
    };
    auto first = answer.end();
    for (auto at = findKey(answer.begin()); at != answer.end(); at = findKey(at + 1)) {
        // At least one character that is no digit stands between the key and its figure: quotes,
        // a colon, escapes.
        const auto after = at + key.size();
        if (const auto digit = std::find_if(after, answer.end(), isDigit); digit != after) {
            first = digit;
            break;
        }
    }
    if (first == answer.end()) {
        return Text();
    }
    const std::string_view rest = answer.substr(static_cast<std::size_t>(first - answer.begin()));
    std::size_t length =
        static_cast<std::size_t>(std::find_if_not(rest.begin(), rest.end(), isDigit) - rest.begin());
    if (length + 1 < rest.size() && rest[length] == '.' && isDigit(rest[length + 1])) {
        length = static_cast<std::size_t>(std::find_if_not(rest.begin() + length + 1, rest.end(), isDigit) -
                                          rest.begin());
    }
    // The digits, and room for a unit of three UTF-8 bytes after them.
    return wholeFigure(utf8ToAnsi(rest.substr(0, length + 3)));
}

SalesLookup lookupSales(const RunContext& run, std::string_view itemId) {
    Answer answer = fetchAnswer(run, Endpoint::ItemDetail, run.endpoints.itemDetailAddress(itemId));
    SalesLookup lookup;
    lookup.verdict = std::move(answer.verdict);
    lookup.stopped = answer.stopped;
    if (answer.complete()) {
        lookup.figure = salesFigureIn(bytesAsText(answer.body));
    }
    return lookup;
}

} // namespace velmora
