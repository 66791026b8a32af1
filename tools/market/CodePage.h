#pragma once

#include <string>
#include <string_view>

namespace velmora::market {

// The marketplace's pages and the search box say GBK; what they send is GB18030, which writes code
// page 936's characters in its bytes and every other character (an emoji, Hangul) in a form of its
// own, as browsers read a GBK page.

/// UTF-8 text in GB18030; a character it cannot write becomes "?".
std::string utf8ToGbk(std::string_view utf8);

/// GB18030 bytes as UTF-8; an invalid byte becomes U+FFFD.
std::string gbkToUtf8(std::string_view gbk);

} // namespace velmora::market
