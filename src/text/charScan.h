#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velmora::detail {

/// True for a byte of 0x80 or above: it opens a character of two or four bytes.
inline bool isLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

/// The length of the character that starts with the lead byte at `offset`: 4 for a four-byte form
/// (a lead byte 0x81-0xFE, a digit, such a lead byte, a digit), else 2. The digits of a four-byte
/// form, like the second byte of a pair, are never taken for a character of their own.
inline std::size_t leadCharLength(std::string_view text, std::size_t offset) {
    const auto isFormLead = [](char c) { return static_cast<unsigned char>(c) >= 0x81 && c != '\xFF'; };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    return text.size() - offset >= 4 && isDigit(text[offset + 1]) && isFormLead(text[offset]) &&
                   isFormLead(text[offset + 2]) && isDigit(text[offset + 3])
               ? 4
               : 2;
}

/// The offset where the character that starts at `offset` ends (past the text for a lead byte
/// too near the end).
inline std::size_t nextCharStart(std::string_view text, std::size_t offset) {
    return offset + (isLeadByte(text[offset]) ? leadCharLength(text, offset) : 1);
}

/// The first character start at or after `target`, walking from the character start `boundary`
/// (at most `target`). Runs of ASCII, all character starts, are stepped over eight bytes at once.
inline std::size_t walkToCharStart(std::string_view text, std::size_t boundary, std::size_t target) {
    while (boundary < target) {
        if (target - boundary >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + boundary, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                boundary += 8;
                continue;
            }
        }
        boundary = nextCharStart(text, boundary);
    }
    return boundary;
}

/// Offset of the first occurrence of the non-empty `sought` that starts a character, at or after
/// `from` (itself taken as a character start); npos when there is none.
std::size_t findAtCharStart(std::string_view text, std::string_view sought, std::size_t from);

} // namespace velmora::detail
