#pragma once

#include "text/Text.h"

#include <string_view>

namespace velmora {

/// The address of an item's link cell from its link as a page writes it: the string escapes read,
/// percent escapes kept, and "http:" before an address without a scheme ("//host/..."); an address
/// that begins with "http://" or "https://" in any letter case is kept as it is.
Text itemAddress(std::string_view link);

} // namespace velmora
