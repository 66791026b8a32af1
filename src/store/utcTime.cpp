/*
 * Writes and reads the fixed-width UTC texts that the store compares as strings. utcText cuts a
 * time down to whole milliseconds and formats it. parseUtcText accepts only the width of that form
 * or of a bare date, and checks the position and range of each field before it builds the time.
 */
#include "store/utcTime.h"

#include <cstdio>

namespace velmora {

std::string utcText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rather than truncation, so a time before 1970 still falls in its own day, with a time
    // of day counted up from 0.
    const auto millis = floor<milliseconds>(time);
    const auto day = floor<days>(millis);
    const year_month_day date(day);
    const hh_mm_ss clock(millis - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()),
                  int(clock.subseconds().count()));
    return text;
}

namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2200;

} // namespace

std::optional<std::chrono::system_clock::time_point> parseUtcText(std::string_view text) {
    using namespace std::chrono;
    const auto number = [&](std::size_t at, std::size_t width) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + width; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // Ten bytes is a date alone and 24 is utcText's form; checking the width first keeps every
    // index that number reads within the text.
    if (text.size() != 10 && text.size() != 24) {
        return std::nullopt;
    }
    const auto y = number(0, 4);
    const auto m = number(5, 2);
    const auto d = number(8, 2);
    // The clock counts nanoseconds in 64 bits, which reach from 1677 to 2262.
    if (!y || !m || !d || text[4] != '-' || text[7] != '-' || *y < kFirstYear || *y > kLastYear) {
        return std::nullopt;
    }
    const year_month_day date{year(*y), month(unsigned(*m)), day(unsigned(*d))};
    if (!date.ok()) {
        return std::nullopt;
    }
    system_clock::time_point time = sys_days(date);
    if (text.size() == 10) {
        return time;
    }
    const auto h = number(11, 2);
    const auto min = number(14, 2);
    const auto s = number(17, 2);
    const auto ms = number(20, 3);
    // Allowing *s up to 60 lets a leap second through; it is added as plain seconds, so 23:59:60
    // reads as the next midnight.
    if (!h || !min || !s || !ms || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != '.' ||
        text[23] != 'Z' || *h > 23 || *min > 59 || *s > 60) {
        return std::nullopt;
    }
    return time + hours(*h) + minutes(*min) + seconds(*s) + milliseconds(*ms);
}

} // namespace velmora
