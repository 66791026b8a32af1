/*
 * Converts price text with up to two decimals into whole fen and back, so that prices compare and
 * subtract as integers.
 */
#include "store/priceFigure.h"

#include <algorithm>
#include <cstdlib>

namespace velmora {

namespace {

// More digits than any price has, few enough that fen never overflow.
constexpr std::size_t kMostWholeDigits = 12;

// An empty text counts as all digits, which lets a price without a point pass.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<std::int64_t> priceInFen(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Rejects a missing whole part, more than 12 whole digits, any non-digit, more than two
    // decimals and a trailing point: "12." and ".5" fail, while "12.5" passes.
    if (whole.empty() || whole.size() > kMostWholeDigits || !allDigits(whole) || !allDigits(fraction) ||
        fraction.size() > 2 || (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    std::int64_t fen = 0;
    for (const char digit : whole) {
        fen = fen * 10 + (digit - '0');
    }
    fen *= 100;
    if (!fraction.empty()) {
        // A single decimal counts as tenths: "12.5" gives 1200 + 50 = 1250.
        fen += (fraction[0] - '0') * 10 + (fraction.size() > 1 ? fraction[1] - '0' : 0);
    }
    return fen;
}

std::string fenText(std::int64_t fen) {
    // Works on the absolute value so that the sign is written once: -1205 gives "-12.05".
    const std::int64_t amount = std::llabs(fen);
    const std::int64_t cents = amount % 100;
    return (fen < 0 ? "-" : "") + std::to_string(amount / 100) + (cents < 10 ? ".0" : ".") +
           std::to_string(cents);
}

} // namespace velmora
