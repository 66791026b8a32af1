#pragma once

#include <string>
#include <string_view>

namespace velmora {

/// A core text in UTF-8, every character kept; bytes that are no character become U+FFFD.
std::string utf8FromText(std::string_view text);

} // namespace velmora
