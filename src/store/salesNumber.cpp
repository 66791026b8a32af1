/*
 * Turns a monthly sales text into a count: a run of digits is read as it stands, and a figure
 * ending in 万 is read as ten-thousands with at most one tenth.
 */
#include "store/salesNumber.h"

#include <string>

namespace velmora {

namespace {

constexpr std::string_view kTenThousand = "万";

bool allDigits(std::string_view text) {
    // At most 15 digits, so std::stoll never sees a number beyond a 64-bit integer.
    return !text.empty() && text.size() <= 15 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::optional<std::int64_t> salesNumber(std::string_view text) {
    if (allDigits(text)) {
        return std::stoll(std::string(text));
    }
    if (!text.ends_with(kTenThousand)) {
        return std::nullopt;
    }
    text.remove_suffix(kTenThousand.size());
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view tenths = point == std::string_view::npos ? "0" : text.substr(point + 1);
    if (!allDigits(whole) || tenths.size() != 1 || !allDigits(tenths)) {
        return std::nullopt;
    }
    // "1.2万" gives 1 * 10000 + 2 * 1000 = 12000; with no point the tenths are "0", so "3万" is
    // 30000.
    return std::stoll(std::string(whole)) * 10000 + (tenths[0] - '0') * 1000;
}

} // namespace velmora
