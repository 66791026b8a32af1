#pragma once

#include "text/Text.h"

#include <string_view>

namespace velmora {

/// A sales figure read whole from the text that begins with it: digits as written without a
/// unit ("57", "0042"; a fraction without a unit is left out), 万 (ten thousand) or 亿 (a hundred
/// million) multiplying the number with its decimals ("1.2万" gives "12000"), a trailing "+"
/// dropped ("3.85万+" gives "38500"). ASCII digits, or "" when the text does not begin with a digit.
Text wholeFigure(std::string_view written);

} // namespace velmora
