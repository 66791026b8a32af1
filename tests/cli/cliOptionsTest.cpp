/*
 * Tests `parseCliOptions`, which turns an argument list into `CliOptions` or into one error
 * message. The `parsed` helper unwraps a success, and on failure it records the error and hands
 * back default options, so each test's later checks still run. The tests cover the defaults and
 * both the "--name value" and "--name=value" spellings. They also cover delay ranges,
 * `--wait-for-cookies`, a "--" that ends the options, and help without a keyword. For bad input,
 * each case checks the exact error text.
 */
#include "cli/cliOptions.h"

#include "text/codePages.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Uses ADD_FAILURE rather than an ASSERT macro because the helper must still return a value; a
// failed parse gives default-constructed options.
CliOptions parsed(const std::vector<std::string>& args) {
    auto result = parseCliOptions(args);
    if (!result) {
        ADD_FAILURE() << result.error();
        return {};
    }
    return *result;
}

// The keyword comes back converted by utf8ToAnsi, and the page count stays a string with "10" as
// its default; every other input is empty or false.
TEST(CliOptions, DefaultsAreTheWindowsInitialState) {
    const CliOptions options = parsed({"连衣裙"});
    EXPECT_EQ(options.inputs.keyword, utf8ToAnsi("连衣裙"));
    EXPECT_EQ(options.inputs.priceLow, "");
    EXPECT_EQ(options.inputs.priceHigh, "");
    EXPECT_EQ(options.inputs.pages, "10");
    EXPECT_FALSE(options.inputs.tmallOnly);
    EXPECT_FALSE(options.inputs.filterTicked);
    EXPECT_FALSE(options.bySales);
    EXPECT_EQ(options.format, LineFormat::Csv);
    EXPECT_TRUE(options.fields.empty());
    EXPECT_FALSE(options.marketDomain || options.cookiesFile || options.outputFile || options.help);
}

TEST(CliOptions, EveryOptionTakesItsValueSeparateOrAfterEquals) {
    // Runs the same option list twice: first with each value as its own argument, then as
    // "name=value".
    for (const bool joined : {false, true}) {
        // The values probe edge cases. "-50" begins with a dash yet is taken as a value.
        // "o=1.json" shows that only the first "=" splits a joined option. The fields are given as
        // shopLink,price but come back as Price, ShopLink.
        const std::vector<std::pair<std::string, std::string>> pairs = {
            {"--sort", "sales"},      {"--price-low", "10"},
            {"--price-high", "-50"},  {"--pages", "30"},
            {"--filter", "天猫"},     {"--market-domain", "m.localhost:1"},
            {"--cookies", "c.txt"},   {"--format", "jsonl"},
            {"--output", "o=1.json"}, {"--fields", "shopLink,price"}};
        std::vector<std::string> args;
        for (const auto& [name, value] : pairs) {
            if (joined) {
                args.push_back(name + "=" + value);
            } else {
                args.push_back(name);
                args.push_back(value);
            }
        }
        // A flag without a value, placed after the valued options and just before the keyword.
        args.push_back("--tmall-only");
        args.push_back("kw");
        const CliOptions options = parsed(args);
        EXPECT_TRUE(options.bySales);
        EXPECT_EQ(options.inputs.priceLow, "10");
        EXPECT_EQ(options.inputs.priceHigh, "-50");
        EXPECT_EQ(options.inputs.pages, "30");
        EXPECT_TRUE(options.inputs.filterTicked);
        EXPECT_EQ(options.inputs.filterWord, utf8ToAnsi("天猫"));
        EXPECT_EQ(options.marketDomain, "m.localhost:1");
        EXPECT_EQ(options.cookiesFile, "c.txt");
        EXPECT_EQ(options.format, LineFormat::JsonLines);
        EXPECT_EQ(options.outputFile, "o=1.json");
        // The field set keeps its own order, not the order the fields were given in.
        EXPECT_EQ(options.fields.fields(), (std::vector<Field>{Field::Price, Field::ShopLink}));
        EXPECT_TRUE(options.inputs.tmallOnly);
        EXPECT_EQ(options.inputs.keyword, "kw");
    }
}

// A single number gives the pair (n, n), and a MIN-MAX range gives (MIN, MAX). 86400 seconds is
// accepted as the upper bound, and without `--delay` the optional is empty.
TEST(CliOptions, DelayTakesOneTimeOrARangeOfDecimalSeconds) {
    EXPECT_EQ(parsed({"--delay", "2", "kw"}).delay, std::pair(2.0, 2.0));
    EXPECT_EQ(parsed({"--delay=0.5-1.5", "kw"}).delay, std::pair(0.5, 1.5));
    EXPECT_EQ(parsed({"--delay", "86400", "kw"}).delay, std::pair(86400.0, 86400.0));
    EXPECT_FALSE(parsed({"kw"}).delay);
}

TEST(CliOptions, WaitForCookiesGoesWithACookiesFile) {
    const CliOptions options = parsed({"--wait-for-cookies", "--cookies", "c.txt", "kw"});
    EXPECT_TRUE(options.waitForCookies);
    EXPECT_EQ(options.cookiesFile, "c.txt");
    EXPECT_FALSE(parsed({"kw"}).waitForCookies);
}

// After "--" the next argument is the keyword even if it looks like an option, and a lone "-" is a
// keyword. An empty `--filter` value still ticks the filter, and an empty keyword is accepted.
TEST(CliOptions, DoubleDashLetsAKeywordBeginWithADash) {
    EXPECT_EQ(parsed({"--", "--sort"}).inputs.keyword, "--sort");
    EXPECT_EQ(parsed({"-"}).inputs.keyword, "-");
    EXPECT_EQ(parsed({"--filter", "", ""}).inputs.keyword, "");
    EXPECT_TRUE(parsed({"--filter", "", ""}).inputs.filterTicked);
}

// `--help` alone parses without the missing-keyword error.
TEST(CliOptions, HelpNeedsNoKeyword) {
    EXPECT_TRUE(parsed({"--help"}).help);
}

struct BadArgsCase {
    std::vector<std::string> args;
    std::string error;
};

// Each argument list must fail with exactly this text. Among the cases, a domain with a scheme or
// a port above 65535 is refused, and `--resume` cannot be combined with `--fields`.
TEST(CliOptions, BadArgumentsSayWhatIsWrong) {
    const BadArgsCase cases[] = {
        {{}, "no KEYWORD_OR_SHOP_ADDRESS given"},
        {{"a", "b"}, "one KEYWORD_OR_SHOP_ADDRESS expected, found 2 (quote a keyword with spaces)"},
        {{"--bogus", "a"}, "unknown option --bogus"},
        {{"-x", "a"}, "unknown option -x"},
        {{"a", "--pages"}, "--pages needs a value"},
        {{"--sort", "price", "a"}, "--sort takes default or sales, not price"},
        {{"--format", "xlsx", "a"}, "--format takes csv, tsv or jsonl, not xlsx"},
        {{"--price-low", "1.5", "a"}, "--price-low takes digits and \"-\" only: 1.5"},
        {{"--price-high=5&x=1", "a"}, "--price-high takes digits and \"-\" only: 5&x=1"},
        {{"--market-domain=", "a"},
         "--market-domain takes a domain, with a port or without (market.localhost:8080), not "},
        {{"--market-domain", "http://m.localhost/", "a"},
         "--market-domain takes a domain, with a port or without (market.localhost:8080), not "
         "http://m.localhost/"},
        {{"--market-domain", "m.localhost:99999", "a"},
         "--market-domain takes a domain, with a port or without (market.localhost:8080), not "
         "m.localhost:99999"},
        {{"--pages", "abc", "a"}, "--pages takes a whole number of pages, 1 or more, not abc"},
        {{"--pages", "0", "a"}, "--pages takes a whole number of pages, 1 or more, not 0"},
        {{"--pages", "-3", "a"}, "--pages takes a whole number of pages, 1 or more, not -3"},
        {{"--delay", "3000000", "a"}, "--delay takes at most 86400 seconds (24 hours), not 3000000"},
        {{"--delay", "1-86400.5", "a"}, "--delay takes at most 86400 seconds (24 hours), not 1-86400.5"},
        {{"--wait-for-cookies", "a"}, "--wait-for-cookies needs --cookies FILE: the file it waits for"},
        {{"--fields", "price,cost", "a"},
         "--fields: unknown field \"cost\": the fields are price, paid, location, shopType, picture, "
         "shopLink, "
         "or all"},
        {{"--resume", "f.csv", "--fields", "all"},
         "--resume takes the run's options from its state file; --fields cannot be given with it"},
        {{"--delay", "1-x", "a"},
         "--delay takes SECONDS or MIN-MAX in decimal seconds, MIN not above MAX, not 1-x"},
        {{"--delay", "2-1", "a"},
         "--delay takes SECONDS or MIN-MAX in decimal seconds, MIN not above MAX, not 2-1"},
        {{"--delay=-1", "a"},
         "--delay takes SECONDS or MIN-MAX in decimal seconds, MIN not above MAX, not -1"},
    };
    for (const auto& c : cases) {
        auto result = parseCliOptions(c.args);
        // ASSERT stops at the first list that parses, and the expected error is printed to name
        // it.
        ASSERT_FALSE(result.has_value()) << c.error;
        EXPECT_EQ(result.error(), c.error);
    }
}

} // namespace
} // namespace velmora
