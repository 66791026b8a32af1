#pragma once

#include <string>
#include <string_view>

// Conversions between our texts, UTF-8 and UTF-16 over tables taken once from glibc iconv. A text
// is GB18030 as code page 936 writes it: every character code page 936 holds in its bytes there, and
// every other character in GB18030's own form (a pair code page 936 leaves unassigned, or four bytes:
// lead, digit, lead, digit), so that no character is lost.
// Invalid input never stops a conversion:
// - texts: a byte pair in the two-byte range that has no character, a four-byte form that has none,
//   a byte of 0x80 or above that no valid second byte follows (the second byte is then read on its
//   own) and a lead byte at the very end each read as U+FFFD;
// - UTF-8: each maximal ill-formed subsequence (the Unicode "maximal subpart" rule: an
//   unexpected byte ends it and is read again as the start of the next character) reads as
//   U+FFFD; overlong forms, encoded surrogates and values above U+10FFFF are ill-formed;
// - UTF-16: an unpaired surrogate reads as U+FFFD.
// U+FFFD itself, which stands for such input, is written as "?" in a text, as code page 936 writes it.
namespace velmora::detail {

/// Appends the text as UTF-8 (always well-formed) to `out`.
void appendGbkAsUtf8(std::string_view gbk, std::string& out);

/// Appends the UTF-8 text as a text to `out`.
void appendUtf8AsGbk(std::string_view utf8, std::string& out);

/// Appends the UTF-16 text as a text to `out`.
void appendUtf16AsGbk(std::u16string_view utf16, std::string& out);

/// The text as UTF-16.
std::u16string gbkToUtf16(std::string_view gbk);

/// The UTF-8 text as UTF-16.
std::u16string utf8ToUtf16(std::string_view utf8);

/// The UTF-16 text as UTF-8.
std::string utf16ToUtf8(std::u16string_view utf16);

/// The offset in `gbk` of the character that begins at `utf8Offset` of the text that
/// appendGbkAsUtf8 makes of it (the end of `gbk` for an offset at or past the end).
std::size_t gbkOffsetOfUtf8Offset(std::string_view gbk, std::size_t utf8Offset);

} // namespace velmora::detail
