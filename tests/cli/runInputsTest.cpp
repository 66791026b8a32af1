/*
 * Exercises the step that turns a search form's text fields into a run. Prices and the shop-only
 * tick become a query suffix. checkRunInputs rejects an empty keyword before it looks at prices,
 * then yields a RunPlan carrying the keyword, suffix and page limit. The keyword alone picks
 * keyword or shop mode, and a filter and a plan are copied into RunSettings. Expected error and
 * start messages pass through utf8ToAnsi, so they are compared in the same code page the checks
 * return.
 */
#include "collectors/runInputs.h"

#include "text/codePages.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// One row: the two price boxes as typed, the shop-only tick, and the exact suffix expected back.
struct QuerySuffixCase {
    const char* low;
    const char* high;
    bool tmallOnly;
    const char* suffix;
};

TEST(QuerySuffix, PriceParameterOnlyWithAPositiveUpperPriceAndTheTabAlways) {
    // The filter appears only when the upper price reads as a positive number: "0"/"0" and
    // "-5"/"-1" leave just the tab. An empty lower box stays empty between %5B and %2C. Prices are
    // copied as typed, leading zeros included: "007" and "0100" give %5B007%2C0100%5D, the
    // percent-encoded "[007,0100]".
    const QuerySuffixCase cases[] = {
        {"10", "50", false, "&filter=reserve_price%5B10%2C50%5D&tab=all"},
        {"", "", true, "&tab=mall"},
        {"", "100", false, "&filter=reserve_price%5B%2C100%5D&tab=all"},
        {"50", "50", false, "&filter=reserve_price%5B50%2C50%5D&tab=all"},
        {"0", "0", false, "&tab=all"},
        {"-5", "-1", false, "&tab=all"},
        {"007", "0100", true, "&filter=reserve_price%5B007%2C0100%5D&tab=mall"},
    };
    for (const auto& c : cases) {
        // Streaming both prices names the failing row in the output.
        EXPECT_EQ(querySuffixFor(c.low, c.high, c.tmallOnly), c.suffix) << c.low << " - " << c.high;
    }
}

struct CheckCase {
    const char* name;
    RunInputs inputs;
    // An empty message expects a plan; any other text is the expected rejection, written in UTF-8
    // here.
    const char* message; ///< UTF-8; "" when the run starts
};

class CheckRunInputsTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckRunInputsTest, RejectsAnEmptyKeywordThenAnInvertedPriceRange) {
    const RunCheck check = checkRunInputs(GetParam().inputs);
    // A non-empty expected message means the check must fail with exactly that text once converted
    // to the ANSI code page.
    if (*GetParam().message) {
        ASSERT_FALSE(check.has_value());
        EXPECT_EQ(check.error(), utf8ToAnsi(GetParam().message));
    } else {
        EXPECT_TRUE(check.has_value());
    }
}

// The keyword check comes first, so bad prices behind an empty keyword still report the keyword. A
// lone space counts as a keyword. A lower price with no upper is rejected, while equal, zero,
// negative and non-numeric prices pass, the last read as zero.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CheckRunInputsTest,
    testing::Values(
        CheckCase{"EmptyKeyword", {.keyword = ""}, "关键字没有填写!"},
        CheckCase{"EmptyKeywordBeforeBadPrices",
                  {.keyword = "", .priceLow = "9", .priceHigh = "1"},
                  "关键字没有填写!"},
        CheckCase{"SingleSpaceKeyword", {.keyword = " "}, ""},
        CheckCase{"LowerPriceWithoutUpper", {.keyword = "a", .priceLow = "10"}, "价格区间填写错误!"},
        CheckCase{
            "LowerAboveUpper", {.keyword = "a", .priceLow = "51", .priceHigh = "50"}, "价格区间填写错误!"},
        CheckCase{"EqualPrices", {.keyword = "a", .priceLow = "50", .priceHigh = "50"}, ""},
        CheckCase{"ZeroPrices", {.keyword = "a", .priceLow = "0", .priceHigh = "0"}, ""},
        CheckCase{"NegativeRange", {.keyword = "a", .priceLow = "-9", .priceHigh = "-1"}, ""},
        CheckCase{
            "PricesThatAreNoNumbersReadAsZero", {.keyword = "a", .priceLow = "x", .priceHigh = "-"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckRunInputs, PlanCarriesKeywordQuerySuffixAndPageLimit) {
    // The keyword is handed over already in the ANSI code page, as the form supplies it; the pages
    // box "3页" yields 3 from its leading digits.
    const RunInputs inputs{.keyword = utf8ToAnsi("连衣裙"),
                           .priceLow = "10",
                           .priceHigh = "50",
                           .pages = "3页",
                           .tmallOnly = true};
    const RunCheck check = checkRunInputs(inputs);
    ASSERT_TRUE(check.has_value());
    const RunPlan& plan = *check;
    EXPECT_EQ(plan.keyword, utf8ToAnsi("连衣裙"));
    EXPECT_EQ(plan.querySuffix, "&filter=reserve_price%5B10%2C50%5D&tab=mall");
    EXPECT_EQ(plan.pageLimit, 3);
    EXPECT_EQ(plan.mode, RunMode::Keyword);
}

TEST(CheckRunInputs, PageBoxWithoutANumberGivesPageLimitZero) {
    // An empty box, letters or a bare minus all give 0 rather than a rejection.
    for (const char* pages : {"", "ten", "-"}) {
        const RunCheck check = checkRunInputs({.keyword = "a", .pages = pages});
        ASSERT_TRUE(check.has_value());
        EXPECT_EQ(check->pageLimit, 0) << pages;
    }
}

TEST(RunMode, ShopWhenTheKeywordHoldsLowerCaseHttpAnywhere) {
    const std::pair<const char*, RunMode> cases[] = {
        {"http://shop123.taobao.com/", RunMode::Shop},
        {"https://shop1.example/", RunMode::Shop},
        {"see http in the middle", RunMode::Shop},
        {"HTTPS://shop1.example/", RunMode::Keyword},
        {"htt p", RunMode::Keyword},
        {"连衣裙", RunMode::Keyword},
    };
    for (const auto& [keyword, mode] : cases) {
        EXPECT_EQ(runModeFor(utf8ToAnsi(keyword)), mode) << keyword;
    }
    EXPECT_EQ(runStartMessage(RunMode::Keyword), utf8ToAnsi("搜索关键词开始！"));
    EXPECT_EQ(runStartMessage(RunMode::Shop), utf8ToAnsi("搜索店铺开始！"));
}

TEST(RunSettingsFromInputs, FilterAndPlanFillTheirFields) {
    RunSettings settings;
    // Both calls write into the same settings object; neither clears the fields the other set.
    applyFilterInputs({.filterTicked = true, .filterWord = "taobao"}, settings);
    applyRunPlan({.keyword = "k", .querySuffix = "&tab=all", .pageLimit = 7}, settings);
    EXPECT_TRUE(settings.filterEnabled());
    EXPECT_EQ(settings.filterWord(), "taobao");
    EXPECT_EQ(settings.keyword(), "k");
    EXPECT_EQ(settings.querySuffix(), "&tab=all");
    EXPECT_EQ(settings.pageLimit(), 7);
}

} // namespace
} // namespace velmora
