/*
 * Tests reading cookie text in the Netscape format into `Cookie` records, and loading a cookie
 * file into the process-wide `CookieStore::shared()`. Parse errors name the line, counting comment
 * and blank lines. Read errors carry the system's message.
 */
#include "cli/cookiesFile.h"

#include "failureOf.h"
#include "tempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora {
namespace {

TEST(CookiesFile, ReadsNetscapeLinesAndSkipsCommentsAndBlankLines) {
    // The text holds a comment, a blank line, a line ending in CRLF, and a "#HttpOnly_" line that
    // is a cookie rather than a comment. It also holds a line with only six fields and a line of
    // spaces.
    const std::string content =
        "# Netscape HTTP Cookie File\n"
        "\n"
        ".market.localhost\tTRUE\t/\tFALSE\t0\tcookie2\tabc123\r\n"
        "#HttpOnly_shop1.market.localhost\tFALSE\t/dir\tTRUE\t4102444800\t_tb_token_\tx=y\n"
        "item.market.localhost\tfalse\t/\tfalse\t0\tempty\n"
        "   \n";
    auto parsed = parseCookiesFile(content);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // The expected records show several rules. The leading dot is dropped, and TRUE/false is read
    // in either case. The "#HttpOnly_" prefix sets the fifth value, the CR is stripped, a value
    // containing "=" is kept whole, and a missing seventh field gives an empty value.
    const std::vector<Cookie> expected = {
        {"market.localhost", true, "/", false, false, 0, "cookie2", "abc123"},
        {"shop1.market.localhost", false, "/dir", true, true, 4102444800, "_tb_token_", "x=y"},
        {"item.market.localhost", false, "/", false, false, 0, "empty", ""},
    };
    EXPECT_EQ(parsed.value(), expected);
}

TEST(CookiesFile, LineOfAnotherShapeIsAnError) {
    // A domain of only "." is empty once its dot is dropped. More than seven fields is as wrong as
    // fewer.
    const std::pair<const char*, const char*> cases[] = {
        {"# c\nname=value\n", "line 2: expected 7 tab-separated fields, found 1"},
        {"a\tTRUE\t/\tFALSE\tsoon\tn\tv\n", "line 1: the expiry \"soon\" is not a number"},
        {".\tTRUE\t/\tFALSE\t0\tn\tv\n", "line 1: no domain"},
        {"a\tTRUE\t/\tFALSE\t0\tn\tv\textra\n", "line 1: expected 7 tab-separated fields, found 8"},
    };
    for (const auto& [content, error] : cases) {
        auto parsed = parseCookiesFile(content);
        ASSERT_FALSE(parsed.has_value()) << content;
        EXPECT_EQ(parsed.error(), error);
    }
}

TEST(CookiesFile, LoadPutsTheCookiesIntoTheSharedStore) {
    // The store is shared by the whole process, so it is cleared before and after the test to keep
    // other tests' cookies out.
    CookieStore::shared().clear();
    const test::TempDirectory directory;
    const std::string path = (directory.path() / "cookies.txt").string();
    std::ofstream(path) << ".market.localhost\tTRUE\t/\tFALSE\t0\tcookie2\tsigned-in\n";
    ASSERT_EQ(failureOf(loadCookiesFile(path)), std::nullopt);
    const std::vector<Cookie> stored = CookieStore::shared().list();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].domain, "market.localhost");
    EXPECT_EQ(stored[0].name, "cookie2");
    EXPECT_EQ(stored[0].value, "signed-in");
    CookieStore::shared().clear();
}

TEST(CookiesFile, UnreadableFileIsAnError) {
    // The message joins the path with the system's error text.
    const auto error = failureOf(loadCookiesFile("/nonexistent/cookies.txt"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "cannot read /nonexistent/cookies.txt: No such file or directory");
    const test::TempDirectory directory;
    // Reading a directory fails too, and only the end of the message is checked.
    const auto ofDirectory = failureOf(loadCookiesFile(directory.path()));
    ASSERT_TRUE(ofDirectory.has_value());
    EXPECT_TRUE(ofDirectory->ends_with("Is a directory")) << *ofDirectory;
}

} // namespace
} // namespace velmora
