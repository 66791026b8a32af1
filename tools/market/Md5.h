#pragma once

#include <string>
#include <string_view>

namespace velmora::market {

/// The MD5 digest of `bytes` in 32 lower-case hexadecimal digits, as the data API signs its calls.
std::string md5Hex(std::string_view bytes);

} // namespace velmora::market
