#include "collectors/salesFigure.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::string_view kTenThousand = "\xCD\xF2";    // 万
constexpr std::string_view kHundredMillion = "\xD2\xDA"; // 亿

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The length of the run of digits at the start of the text.
std::size_t digitsAt(std::string_view text) {
    return static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), isDigit) - text.begin());
}

} // namespace

Text wholeFigure(std::string_view written) {
    const std::size_t wholeLength = digitsAt(written);
    if (wholeLength == 0) {
        return Text();
    }
    const std::string_view whole = written.substr(0, wholeLength);
    std::string_view fraction;
    std::string_view unit = written.substr(wholeLength);
    if (unit.starts_with('.') && digitsAt(unit.substr(1)) > 0) {
        fraction = unit.substr(1, digitsAt(unit.substr(1)));
        unit.remove_prefix(1 + fraction.size());
    }
    const std::size_t places = unit.starts_with(kTenThousand) ? 4 : unit.starts_with(kHundredMillion) ? 8 : 0;
    if (places == 0) {
        return Text(whole);
    }
    // The decimal point moves by the unit's places, in digits, so no figure is rounded; decimals
    // beyond them would be parts of one sale and are left out.
    Text figure(whole);
    figure += fraction.substr(0, places);
    figure.append(places - std::min(places, fraction.size()), '0');
    const std::size_t firstSignificant = std::min(figure.find_first_not_of('0'), figure.size() - 1);
    return figure.substr(firstSignificant);
}

} // namespace velmora
