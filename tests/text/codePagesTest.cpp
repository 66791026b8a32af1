/*
 * Checks the conversions between code page 936 bytes, UTF-8 and UTF-16 that textToWide, wideToText
 * and utf8ToAnsi provide. The first tests pin single conversions and how ill-formed input turns
 * into "?" or U+FFFD. The last two sweep the whole space: first every two-byte pair, then every
 * code point that glibc's GB18030 converter can write. That last sweep builds its character list
 * once with iconv, converts it in one call, and compares the result with glibc's own reading. A
 * mismatch is reported as the index where the strings first part, so a failure does not print
 * megabytes of text.
 */
#include "text/codePages.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <memory>

namespace velmora {
namespace {

// kCodePageGbk and kCodePageAnsi read the same bytes as the same characters. The default page
// differs by direction: textToWide with no page reads UTF-8, while wideToText with no page writes
// code page 936. A character beyond the BMP becomes a surrogate pair in UTF-16 and four bytes in
// UTF-8.
TEST(CodePages, ConvertsBetweenCodePage936Utf8AndUtf16) {
    EXPECT_EQ(textToWide("\xD6\xD0\xCE\xC4", kCodePageGbk), u"中文");
    EXPECT_EQ(textToWide("\xD6\xD0\xCE\xC4", kCodePageAnsi), u"中文");
    EXPECT_EQ(textToWide("\xE4\xB8\xAD\xE6\x96\x87"), u"中文");
    EXPECT_EQ(textToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(wideToText(u"中文a"), "\xD6\xD0\xCE\xC4"
                                    "a");
    EXPECT_EQ(wideToText(u"中文", kCodePageUtf8), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(wideToText(u"\U0001F600", kCodePageUtf8), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8ToAnsi("\xE4\xB8\xAD\xE6\x96\x87"), "\xD6\xD0\xCE\xC4");
}

// A code page other than the library's constants gives an empty string in both directions, not a
// partial conversion.
TEST(CodePages, OtherCodePagesGiveNothing) {
    EXPECT_TRUE(textToWide("abc", 1252).empty());
    EXPECT_TRUE(wideToText(u"abc", 1252).empty());
}

// Characters that code page 936 lacks are written in GB18030's four-byte form, so emoji, Thai and
// Hangul survive. U+FFFD alone becomes "?", since it already marks bytes that were lost.
TEST(Utf8ToAnsi, KeepsAsciiAndWritesWhatCodePage936LacksInItsGb18030Form) {
    const struct {
        const char* rule;
        std::string_view utf8;
        std::string_view expected;
    } cases[] = {
        {"plain ASCII", "GET /a?b=1&c=2 HTTP/1.1\r\n", "GET /a?b=1&c=2 HTTP/1.1\r\n"},
        {"empty", "", ""},
        {"Chinese", "\xE6\x89\x8B\xE6\x9C\xBA", "\xCA\xD6\xBB\xFA"},
        {"accented letter the code page holds", "\xC3\xA9", "\xA8\xA6"},
        {"euro sign", "\xE2\x82\xAC", "\x80"},
        {"character outside the BMP",
         "a\xF0\x9F\x98\x80"
         "b",
         "a\x94\x39\xFC\x36"
         "b"},
        {"emoji", "\xF0\x9F\x94\xA5", "\x94\x39\xE6\x37"},
        {"Thai letter", "\xE0\xB8\x81", "\x81\x32\xCE\x39"},
        {"Hangul syllable", "\xED\x95\x9C", "\x83\x36\x84\x33"},
        {"trade mark and registered signs", "\xE2\x84\xA2\xC2\xAE", "\x81\x36\xBE\x34\x81\x30\x85\x33"},
        {"U+FFFD itself stands for lost bytes", "\xEF\xBF\xBD", "?"},
    };
    // The rule text goes into the failure message so that a failing row names itself.
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToAnsi(c.utf8), c.expected) << c.rule;
    }
}

// A sequence cut short collapses to one "?" (two bytes of "a\xE4\xB8" give one). A sequence that
// can never be valid (overlong, surrogate, beyond U+10FFFF, five-byte) gives one "?" per byte. For
// example, "\xD6\xD0\xE4" yields three: each lead meets a byte that does not continue it, and the
// last lead meets the end.
TEST(Utf8ToAnsi, WritesOneQuestionMarkForEachIllFormedSequence) {
    const struct {
        const char* rule;
        std::string_view utf8;
        std::string_view expected;
    } cases[] = {
        {"byte that never starts a character",
         "a\xFF"
         "b",
         "a?b"},
        {"lone continuation byte", "\x80", "?"},
        {"sequence cut at the end", "a\xE4\xB8", "a?"},
        {"sequence cut by ASCII",
         "\xE4\xB8"
         "a",
         "?a"},
        {"two-byte leads without continuation", "\xD6\xD0\xE4", "???"},
        {"sequence cut by another lead", "\xE4\xE4\xB8\xAD", "?\xD6\xD0"},
        {"overlong form", "\xC0\xAF", "??"},
        {"overlong three-byte form", "\xE0\x80\xAF", "???"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"five-byte form", "\xF8\x88\x80\x80\x80", "?????"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToAnsi(c.utf8), c.expected) << c.rule;
    }
}

// A lead that cannot be completed is replaced by one U+FFFD on its own, and the bytes after it
// read as themselves. For example, "\x81\x30A0" gives U+FFFD followed by "0A0". A2 E3 reads as
// U+FFFD because the euro sign keeps its one-byte form 0x80.
TEST(TextToWide, ReadsInvalidCodePage936AsReplacementCharacters) {
    const struct {
        const char* rule;
        std::string_view gbk;
        std::u16string_view expected;
    } cases[] = {
        {"lead byte as the last byte", "a\xD6", u"a\uFFFD"},
        {"lead byte before a digit",
         "\xD6"
         "0",
         u"\uFFFD0"},
        {"lead byte before a control byte", "\xD6\x7F", u"\uFFFD\x7F"},
        {"the euro sign's second form, which code page 936 does not use", "\xA2\xE3", u"\uFFFD"},
        {"pair that GB18030 adds to code page 936", "\xFE\xFE", u"\uE4C5"},
        {"four-byte form without a character", "\x84\x31\xA5\x30", u"\uFFFD"},
        {"four-byte form past U+10FFFF", "\xE3\x32\x9A\x36", u"\uFFFD"},
        {"lead and digit without the rest of a four-byte form",
         "\x81\x30"
         "A0",
         u"\uFFFD0A0"},
        {"four-byte form cut at the end", "\x81\x30\x81", u"\uFFFD0\uFFFD"},
        {"byte FF", "\xFF", u"\uFFFD"},
        {"euro sign", "\x80", u"\u20AC"},
        {"pair with a backslash as second byte", "\x81\x5C", u"\u4E57"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textToWide(c.gbk, kCodePageGbk), c.expected) << c.rule;
    }
}

// A lone surrogate has no character to write. It gives "?" per unit in code page 936 output and
// the three-byte UTF-8 form of U+FFFD in UTF-8 output.
TEST(WideToText, WritesUnpairedSurrogatesAsQuestionMarks) {
    EXPECT_EQ(wideToText(u"a\xD800"
                         "b"),
              "a?b");
    EXPECT_EQ(wideToText(u"\xDC00\xD800"), "??");
    EXPECT_EQ(wideToText(std::u16string(1, u'\xD800'), kCodePageUtf8), "\xEF\xBF\xBD");
}

// Covers leads 0x81–0xFE and trails 0x40–0xFE without 0x7F, which is 126 × 190 = 23940 pairs. A
// pair that reads as U+FFFD is unassigned and skipped.
TEST(CodePages, EveryAssignedPairReadsBackAsTheSameCharacter) {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string wide = textToWide(std::string_view(pair, 2), kCodePageGbk);
            if (wide == u"\uFFFD") {
                continue;
            }
            // ASSERT stops at the first pair that reads as more than one unit, because the round
            // trip below assumes a single character.
            ASSERT_EQ(wide.size(), 1u) << lead << " " << trail;
            // The round trip goes through wideToText's default page, code page 936, and must give
            // back the same character.
            EXPECT_EQ(textToWide(wideToText(wide), kCodePageGbk), wide) << lead << " " << trail;
        }
    }
}

/// Every character that glibc's GB18030 converter writes, in order: all but the surrogates, U+FFFD
/// (which stands for lost bytes) and a few dozen private-use characters it has no form for. The
/// euro sign is left out: it keeps its code page 936 byte 0x80, where GB18030 writes A2 E3.
std::u16string gb18030Characters() {
    std::u16string characters;
    // The unique_ptr's deleter closes the converter on every return.
    const std::unique_ptr<void, int (*)(iconv_t)> cd(iconv_open("GB18030", "UTF-16LE"), iconv_close);
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFD || c == 0x20AC) {
            continue;
        }
        char16_t units[2];
        std::size_t count = 1;
        if (c < 0x10000) {
            units[0] = static_cast<char16_t>(c);
        } else {
            // Worked pair: for U+1F600, c - 0x10000 = 0xF600. The high ten bits are 0x3D, giving
            // 0xD83D, and the low ten are 0x200, giving 0xDE00.
            units[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            count = 2;
        }
        char* in = reinterpret_cast<char*>(units);
        std::size_t inLeft = count * 2;
        // One GB18030 character takes at most four bytes, so eight bytes always suffice.
        char bytes[8];
        char* out = bytes;
        std::size_t outLeft = sizeof bytes;
        // Only code points the converter accepts are kept; a failure means GB18030 has no form for
        // that one.
        if (iconv(cd.get(), &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) {
            characters.append(units, count);
        }
    }
    return characters;
}

/// The text read by glibc's own GB18030 converter, or "" when it fails.
std::u16string glibcReading(const std::string& text) {
    const std::unique_ptr<void, int (*)(iconv_t)> cd(iconv_open("UTF-16LE", "GB18030"), iconv_close);
    // Each GB18030 character of one, two or four bytes yields at most two UTF-16 units, so
    // text.size() units always hold the reading.
    std::u16string wide(text.size(), u'\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = reinterpret_cast<char*>(wide.data());
    std::size_t outLeft = wide.size() * 2;
    if (iconv(cd.get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        return {};
    }
    // outLeft counts unused bytes; halving it gives the unused units to trim.
    wide.resize(wide.size() - outLeft / 2);
    return wide;
}

/// Where two strings first differ, for a readable failure over megabytes of text.
std::size_t firstDifference(std::u16string_view a, std::u16string_view b) {
    // Gives the length of the prefix the two strings share. The test compares this with
    // characters.size().
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

TEST(CodePages, EveryCharacterComesBackAndReadsAsGb18030ReadsIt) {
    // static makes the sweep over about 1.1 million code points run once per process.
    static const std::u16string characters = gb18030Characters();
    // Supplementary code points take two units each, so the list exceeds two million units. An
    // iconv_open that failed leaves the list empty and stops the test here.
    ASSERT_GT(characters.size(), 2'000'000u);
    const Text text = wideToText(characters);
    EXPECT_EQ(firstDifference(textToWide(text, kCodePageGbk), characters), characters.size()) << "read back";
    EXPECT_EQ(firstDifference(glibcReading(text), characters), characters.size()) << "read by GB18030";
    // EXPECT_TRUE on == keeps a failure from printing both multi-megabyte strings.
    EXPECT_TRUE(utf8ToAnsi(wideToText(characters, kCodePageUtf8)) == text) << "from UTF-8";
    EXPECT_EQ(wideToText(u"\u20AC"), "\x80") << "the euro sign keeps its code page 936 byte";
}

} // namespace
} // namespace velmora
