#include "text/jsonString.h"
#include "gbk.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(DecodeJsonString, resolvesQuotesBackslashesSlashesAndUnicodeEscapesAndKeepsTheRest) {
    struct Case {
        std::string value; // UTF-8, converted to code page 936
        std::string decoded;
    };
    const Case cases[] = {
        {R"(14\" 笔记本)", R"(14" 笔记本)"},
        {R"(a\\b)", R"(a\b)"},
        {R"(http:\/\/x)", "http://x"},
        {R"(\u8fde\u8863\u88d9)", "连衣裙"},
        {R"(\uD83D\uDE00!)", "😀!"}, // a character code page 936 lacks, kept in its GB18030 form
        {R"(line\nbreak\t)", R"(line\nbreak\t)"},
        {R"(broken \u12)", R"(broken \u12)"},
        {R"(ends with \)", R"(ends with \)"},
        {"plain 标题 without escapes", "plain 标题 without escapes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(decodeJsonString(test::gbk(c.value)), test::gbk(c.decoded));
    }
}

TEST(DecodeJsonString, takesATwoByteCharacterWhoseSecondByteIsABackslashWhole) {
    // 0x5C is a valid second byte in code page 936: the pair is one character, not an escape.
    const std::string withTrailBackslash = "\x81\x5C\"";
    EXPECT_EQ(decodeJsonString(withTrailBackslash), withTrailBackslash);
}

} // namespace
} // namespace velmora
