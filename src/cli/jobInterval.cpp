/*
 * Reads and writes the interval of a repeating job. parseJobInterval takes digits plus one unit
 * letter from kUnits and checks the bounds. jobIntervalText writes seconds in the largest unit
 * that divides them, in a form parseJobInterval reads back.
 */
#include "cli/jobInterval.h"

#include <array>
#include <utility>

namespace velmora {

namespace {

using Unit = std::pair<char, long long>;

/// The units, largest first, with their seconds.
constexpr std::array<Unit, 4> kUnits{{{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}}};

constexpr long long kLongestSeconds = 1000LL * 86400;

} // namespace

std::optional<std::chrono::seconds> parseJobInterval(std::string_view text) {
    // The check allows at most eight digits and needs the only non-digit to come last: "90s"
    // passes, while "30" fails. 99999999 days still fits a long long before the bound is checked.
    if (text.size() < 2 || text.size() > 9 || text.find_first_not_of("0123456789") != text.size() - 1) {
        return std::nullopt;
    }
    const long long count = std::stoll(std::string(text.substr(0, text.size() - 1)));
    for (const auto& [unit, seconds] : kUnits) {
        if (text.back() != unit) {
            continue;
        }
        const std::chrono::seconds interval(count * seconds);
        if (interval < kShortestJobInterval || interval.count() > kLongestSeconds) {
            return std::nullopt;
        }
        return interval;
    }
    return std::nullopt;
}

std::string jobIntervalText(std::chrono::seconds interval) {
    for (const auto& [unit, seconds] : kUnits) {
        // 5400 seconds is not a whole number of days or hours, but it is of minutes, so it is
        // written "90m".
        if (interval.count() % seconds == 0) {
            return std::to_string(interval.count() / seconds) + unit;
        }
    }
    return std::to_string(interval.count()) + "s";
}

} // namespace velmora
