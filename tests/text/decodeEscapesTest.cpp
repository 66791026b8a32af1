/*
 * Checks decodeEscapes, which reads code page 936 text as the body of a string literal. It
 * resolves backslash escapes first, then percent escapes (%XX, %uXXXX). After that it maps
 * apostrophe look-alikes to "'" and the "{$}" marker to CR LF. A backslash or letter that is a
 * pair's second byte is not an escape. Text that would not form a valid literal gives "".
 * decodeStringEscapes resolves only the backslash escapes and leaves the rest as written.
 * test::gbk turns the UTF-8 literals into code page 936 bytes.
 */
#include "text/decodeEscapes.h"

#include "gbk.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::gbk;

// One row of a table: rule labels the failure, and text is decoded and compared with expected.
struct DecodeCase {
    const char* rule;
    Text text;
    Text expected;
};

// Takes a pointer range so that each test can pass its own array of any length.
void expectDecoded(const DecodeCase* begin, const DecodeCase* end) {
    for (const DecodeCase* c = begin; c != end; ++c) {
        EXPECT_EQ(decodeEscapes(c->text), c->expected) << c->rule;
    }
}

// "\x80" is a one-byte character, so the CR LF or escape after it is read normally. In "\x81\x5C"
// the 0x5C is a trail byte, so the "n" after it stays.
TEST(DecodeEscapes, DecodesUnicodeEscapesLineBreaksAndApostrophes) {
    const DecodeCase cases[] = {
        {"unicode escapes with lower-case digits", R"(\u4e2d\u6587)", gbk("中文")},
        {"unicode escapes with upper-case digits", R"(\u4E2D)", gbk("中")},
        {"item address",
         R"(//item.taobao.com/item.htm?id\u003d612345678901\u0026ns\u003d1\u0026abbucket\u003d5\u0026spm\u003da230r.1.14.1)",
         "//item.taobao.com/item.htm?id=612345678901&ns=1&abbucket=5&spm=a230r.1.14.1"},
        {"apostrophe comes back", "it's 'quoted'", "it's 'quoted'"},
        {"CR LF pair comes back", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"backslash before a slash is dropped", R"(https:\/\/a.localhost\/x)", "https://a.localhost/x"},
        {"upper-case U is no escape", R"(\U4e2d)", "U4e2d"},
        {"Chinese text passes", gbk("中文abc"), gbk("中文abc")},
        {"the one-byte euro sign hides no line break", "\x80\r\n", "\x80\r\n"},
        {"the one-byte euro sign hides no apostrophe", "\x80\\'x'", "\x80'x'"},
        {"backslash as a second byte is no escape",
         "\x81\x5C"
         "n",
         "\x81\x5C"
         "n"},
        {"empty text", "", ""},
    };
    expectDecoded(std::begin(cases), std::end(cases));
}

// Worked octal: \477 exceeds a byte, so only \47 (39, an apostrophe) is taken and the 7 stays.
// \1010 takes three digits, \101 = 65 'A', then "0". A \x without two hex digits loses only its
// backslash.
TEST(DecodeEscapes, ReadsStringLiteralEscapes) {
    const DecodeCase cases[] = {
        {"line feed", R"(a\nb)", "a\nb"},
        {"tab, CR, backspace, form feed", R"(\t\r\b\f)", "\t\r\b\f"},
        {"vertical tab escape is a plain v", R"(\v)", "v"},
        {"quotes and backslash", R"(\"\'\\)", "\"'\\"},
        {"hexadecimal escape", R"(\x41\x4a)", "AJ"},
        {"hexadecimal escape without two digits", R"(\x4 \xg)", "x4 xg"},
        {"octal escapes", R"(\101\60\1010)", "A0A0"},
        {"octal escape from 4 takes two digits", R"(\477)", "'7"},
        {"zero escape gives nothing", R"(a\0b)", "ab"},
        {"eight and nine are no octal digits", R"(\8\9)", "89"},
        {"any other letter stands for itself", R"(\q\z\%)", "qz%"},
        {"two backslashes make one", R"(a\\)", "a\\"},
        {"backslash before a Chinese character", "\\" + gbk("中"), gbk("中")},
        {"hexadecimal escape of an apostrophe", R"(\x27)", "'"},
    };
    expectDecoded(std::begin(cases), std::end(cases));
}

TEST(DecodeEscapes, AppliesUnescapeAfterTheLiteral) {
    const DecodeCase cases[] = {
        {"two-digit escape", "a%20b%41", "a bA"},
        {"percent-u escape", "%u4e2d", gbk("中")},
        {"percent without digits stays", "100% %zz %", "100% %zz %"},
        {"short unicode escape stays as percent-u", R"(\u12)", "%u12"},
        {"upper-case percent-U is no unicode escape", "%U4e2d", "%U4e2d"},
        {"escaped percent still unescapes", R"(\%41)", "A"},
        {"percent zero zero gives nothing", "a%00b", "ab"},
        {"escape of a character code page 936 lacks gives its GB18030 form", R"(\ud83d\ude00)",
         "\x94\x39\xFC\x36"},
        {"unpaired surrogate", "%ud800x", "?x"},
        {"right single quotation mark reads as an apostrophe", "%u2019", "'"},
        {"full-width apostrophe reads as an apostrophe", "\xA1\xAF", "'"},
        {"line break marker reads as CR LF", "a{$}b", "a\r\nb"},
    };
    expectDecoded(std::begin(cases), std::end(cases));
}

// A lone LF or CR, or a final single backslash, makes the whole result empty, not just the faulty
// part.
TEST(DecodeEscapes, GivesNothingWhereTheLiteralWouldNotCompile) {
    const DecodeCase cases[] = {
        {"lone line feed", "a\nb", ""},
        {"lone carriage return inside", "a\rb", ""},
        {"text ending in a single backslash", R"(abc\)", ""},
        {"line feed after a CR LF pair", "a\r\n\n", ""},
    };
    expectDecoded(std::begin(cases), std::end(cases));
}

// Only a CR as the very first byte is dropped; a leading CR LF stays. A backslash before LF or CR
// joins the lines, but before CR LF it is dropped and the break kept.
TEST(DecodeEscapes, TreatsLeadingCarriageReturnAndLineContinuations) {
    const DecodeCase cases[] = {
        {"carriage return as first byte is dropped", "\rab", "ab"},
        {"CR LF as first pair stays", "\r\nab", "\r\nab"},
        {"backslash before a line feed continues the line", "a\\\nb", "ab"},
        {"backslash before a carriage return continues the line", "a\\\rb", "ab"},
        {"backslash before CR LF is dropped", "a\\\r\nb", "a\r\nb"},
    };
    expectDecoded(std::begin(cases), std::end(cases));
}

// Percent escapes, the "{$}" marker, line breaks and a final backslash all pass through untouched.
// Decoded NUL characters are dropped, and characters beyond ASCII come out in code page 936 or
// GB18030 bytes.
TEST(DecodeStringEscapes, ReadsTheStringEscapesAndNothingElse) {
    const DecodeCase cases[] = {
        {"unicode escapes of an address", R"(//item.x/item.htm?id\u003d61\u0026ns\u003d1)",
         "//item.x/item.htm?id=61&ns=1"},
        {"percent escapes stay", R"(p\u003d%CA%D6%BB%FA\u0026e\u003dhs%2FkJ%2BuN%3D%3D)",
         "p=%CA%D6%BB%FA&e=hs%2FkJ%2BuN%3D%3D"},
        {"percent-u stays", "%u4e2d", "%u4e2d"},
        {"escaped slashes, quotes and backslashes", R"(https:\/\/x\/\"a\"\\)", "https://x/\"a\"\\"},
        {"hexadecimal and line escapes", R"(\x41\n\t)", "A\n\t"},
        {"escape of a character code page 936 lacks", R"(\ud83d\udd25)", "\x94\x39\xE6\x37"},
        {"a decoded zero character is dropped", R"(a\u0000b)", "ab"},
        {"an escape beyond ASCII in a text of ASCII", R"(caf\u00e9)", "caf\xA8\xA6"},
        {"a unicode escape without four digits keeps its letter", R"(a\u12g\/)", "au12g/"},
        {"an apostrophe and the stand-ins of the script stay", "it's {$} \xA1\xAF", "it's {$} \xA1\xAF"},
        {"a line break stays", "a\nb\r\n", "a\nb\r\n"},
        {"a final single backslash stays", R"(ab\)", "ab\\"},
        {"backslash as a second byte is no escape",
         "\x81\x5C"
         "n",
         "\x81\x5C"
         "n"},
        {"text without a backslash is kept as it is", "\xFF%zz", "\xFF%zz"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(decodeStringEscapes(c.text), c.expected) << c.rule;
    }
}

} // namespace
} // namespace velmora
