/*
 * Checks findText, findTextReverse, replaceText and splitText. They walk code page 936 text
 * character by character, so a match starts only at a character boundary. A pair's second byte, or
 * the inner bytes of a four-byte form, is never matched on its own. Positions are 1-based, with -1
 * for no match. ignoreCase folds ASCII letters only.
 */
#include "text/search.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Code page 936 bytes used below: 中 D6 D0, 文 CE C4, 乗 81 5C (second byte a backslash),
// 乤 81 61 (second byte an "a"); and the four-byte forms 🔥 94 39 E6 37 and 한 83 36 84 33, whose
// second and fourth bytes are digits.

struct FindCase {
    const char* rule;
    std::string_view text;
    std::string_view sought;
    // 1-based byte position to start from. Zero or a negative value searches from the first byte.
    int start;
    bool ignoreCase;
    // 1-based byte position of the hit, or -1.
    int expected;
};

// An empty sought value gives 1 while start lies within the text, and -1 on empty text or past the
// end. Worked example: in "0123456789\x81\x5C\\" the digits fill 1–10 and the pair fills 11–12, so
// the backslash is found at 13. In "0123456789" followed by a four-byte form, "7" is found at 8,
// never inside the form.
TEST(FindText, FollowsTheCharacterAwareScan) {
    const FindCase cases[] = {
        {"empty sought in text", "abc", "", 1, false, 1},
        {"empty sought in empty text", "", "", 1, false, -1},
        {"sought in empty text", "", "x", 1, false, -1},
        {"empty sought gives 1 whatever the start", "abc", "", 3, false, 1},
        {"empty sought past the end", "abc", "", 4, false, -1},
        {"start beyond the end", "abc", "c", 4, false, -1},
        {"start zero searches all", "abc", "a", 0, false, 1},
        {"negative start searches all", "abc", "a", -5, false, 1},
        {"start skips an earlier hit", "aba", "a", 2, false, 3},
        {"sought longer than the text", "ab", "abc", 1, false, -1},
        {"backslash as second byte is not found", "\x81\x5C", "\\", 1, false, -1},
        {"backslash after a two-byte character", "\x81\x5C\\", "\\", 1, false, 3},
        {"letter as second byte is skipped",
         "\x81\x61"
         "a",
         "a", 1, false, 3},
        {"letter as second byte is skipped ignoring case",
         "\x81\x61"
         "a",
         "A", 1, true, 3},
        {"Chinese character", "\xD6\xD0\xCE\xC4", "\xCE\xC4", 1, false, 3},
        {"bytes across two characters", "\xD6\xD0\xCE\xC4", "\xD0\xCE", 1, false, -1},
        {"start inside a character is taken as a character start", "\xD6\xD0\xCE\xC4", "\xD0\xCE", 2, false,
         2},
        {"marker in another case with ignoreCase", "x\r\nuser-agent: v", "User-Agent:", 1, true, 4},
        {"marker in another case without ignoreCase", "x\r\nuser-agent: v", "User-Agent:", 1, false, -1},
        {"ignoreCase compares other bytes exactly", "\xD6\xD0", "\xD6\xF0", 1, true, -1},
        {"second byte after a long ASCII run", "0123456789\x81\x5C\\", "\\", 1, false, 13},
        {"second byte after a long ASCII run ignoring case",
         "0123456789\x81"
         "a:A:",
         "a:", 1, true, 14},
        {"digit inside a four-byte form is not found", "\x94\x39\xE6\x37", "9", 1, false, -1},
        {"digit after a four-byte form",
         "\x94\x39\xE6\x37"
         "9",
         "9", 1, false, 5},
        {"the second half of a four-byte form is no character", "\x94\x39\xE6\x37", "\xE6\x37", 1, false, -1},
        {"digits of two four-byte forms", "\x94\x39\xE6\x37\x83\x36\x84\x33", "\x37\x83", 1, false, -1},
        {"a four-byte form itself", "a\x94\x39\xE6\x37\x83\x36\x84\x33", "\x83\x36\x84\x33", 1, false, 6},
        {"digit inside a four-byte form after a long ASCII run", "0123456789\x94\x39\xE6\x37", "7", 1, false,
         8},
        {"digit inside a four-byte form ignoring case",
         "\x94\x39\xE6\x37"
         "x7",
         "7X", 1, true, -1},
        {"lead byte as the last byte is compared", "ab\xD6", "\xD6", 1, false, 3},
        {"lead byte as the last byte ends the walk", "\xD6", "x", 1, true, -1},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(findText(c.text, c.sought, c.start, c.ignoreCase), c.expected) << c.rule;
    }
}

// With no start and no case flag, the search begins at byte 1 and matches exactly.
TEST(FindText, StartDefaultsToTheFirstByteAndCaseToExact) {
    EXPECT_EQ(findText("abcabc", "c"), 3);
    EXPECT_EQ(findText("abc", "B"), -1);
}

// Matches may overlap: "aaa" / "aa" gives 2. In "\\\x81\x5C" the last 0x5C is a trail byte, so the
// hit is at 1. An empty sought value gives -1 here, unlike findText.
TEST(FindTextReverse, GivesTheLastCharacterAlignedOccurrence) {
    const struct {
        std::string_view text;
        std::string_view sought;
        int expected;
    } cases[] = {
        {"abca", "a", 4}, {"ababab", "ab", 5}, {"aaa", "aa", 2},        {"abc", "x", -1},
        {"abc", "", -1},  {"", "a", -1},       {"\\\x81\x5C", "\\", 1}, {"\xD6\xD0\xD6\xD0", "\xD6\xD0", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findTextReverse(c.text, c.sought), c.expected) << c.text << " / " << c.sought;
    }
}

// Replacement goes left to right without overlap and never rescans inserted text: "aaa" / "aa"
// gives "ba", and "ab" with a→aa gives "aab". An empty sought value changes nothing.
TEST(ReplaceText, ReplacesEveryCharacterAlignedOccurrenceOnce) {
    const struct {
        std::string_view text;
        std::string_view sought;
        std::string_view replacement;
        std::string_view expected;
    } cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"ab", "a", "aa", "aab"},
        {"a,b,c", ",", ";;", "a;;b;;c"},
        {"abc", "", "x", "abc"},
        {"", "a", "x", ""},
        {"abc", "x", "y", "abc"},
        {"abc", "abc", "", ""},
        {"\x81\x5C", "\\", "/", "\x81\x5C"},
        {"\x94\x39\xE6\x37"
         "7",
         "7", "-",
         "\x94\x39\xE6\x37"
         "-"},
        {"\x94\x39\xE6\x37", "\xE6\x37", "-", "\x94\x39\xE6\x37"},
        {"\x81\x5C\\", "\\", "/", "\x81\x5C/"},
        {"\xD6\xD0\xCE\xC4\xD6\xD0", "\xD6\xD0", "x", "x\xCE\xC4x"},
        {"\xD6\xD0\xCE\xC4", "\xD0\xCE", "x", "\xD6\xD0\xCE\xC4"},
        {"a\xD6", "a", "b", "b\xD6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replaceText(c.text, c.sought, c.replacement), c.expected) << c.text << " / " << c.sought;
    }
}

// A trailing delimiter adds no empty last piece, but a leading or doubled one does, and "," alone
// gives one empty piece. In "\x81,a,b" the first comma is the 0x81 lead's trail byte, so the text
// splits only at the second comma.
TEST(SplitText, CutsAtEachDelimiterWithoutAnEmptyLastPiece) {
    const struct {
        std::string_view text;
        std::string_view delimiter;
        TextList expected;
    } cases[] = {
        {"", ",", {}},
        {"abc", "", {"abc"}},
        {"a,b", ",", {"a", "b"}},
        {"a,b,", ",", {"a", "b"}},
        {",a", ",", {"", "a"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",", ",", {""}},
        {"a||b||c", "||", {"a", "b", "c"}},
        {"\x81,a,b", ",", {"\x81,a", "b"}},
        {"\xD6\xD0,\xCE\xC4", ",", {"\xD6\xD0", "\xCE\xC4"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitText(c.text, c.delimiter), c.expected) << c.text << " / " << c.delimiter;
    }
}

// Without a delimiter argument, splitting happens at commas.
TEST(SplitText, DelimiterDefaultsToComma) {
    EXPECT_EQ(splitText("x,y"), (TextList{"x", "y"}));
}

} // namespace
} // namespace velmora
