/*
 * Turns the run's input controls into a checked RunPlan and copies plans and filter inputs into
 * RunSettings. checkRunInputs rejects an empty keyword or a price range whose upper bound is below
 * the lower one. Otherwise it builds the plan from querySuffixFor, the page box read by textToInt,
 * and runModeFor. applyRunPlan then writes that plan into the settings, while applyFilterInputs
 * touches only the filter switch and word.
 */
#include "collectors/runInputs.h"

#include "text/codePages.h"
#include "text/numbers.h"
#include "text/search.h"

namespace velmora {

namespace {

// Equal bounds must pass although the texts may read as slightly different doubles.
constexpr double kPriceTolerance = 1e-7;

} // namespace

RunCheck checkRunInputs(const RunInputs& inputs) {
    if (inputs.keyword.empty()) {
        return tl::unexpected(utf8ToAnsi("关键字没有填写!"));
    }
    // The bounds are compared as doubles only; the plan keeps the texts, so the query suffix
    // carries the prices as typed.
    const double high = textToNumber(inputs.priceHigh);
    const double low = textToNumber(inputs.priceLow);
    // Written as "not (>=)" so that a NaN also fails the check.
    if (!(high - low >= -kPriceTolerance)) {
        return tl::unexpected(utf8ToAnsi("价格区间填写错误!"));
    }
    // Example: low "10", high "50" and tmallOnly false give the suffix
    // "&filter=reserve_price%5B10%2C50%5D&tab=all".
    return RunPlan{inputs.keyword, querySuffixFor(inputs.priceLow, inputs.priceHigh, inputs.tmallOnly),
                   textToInt(inputs.pages), runModeFor(inputs.keyword),
                   SearchFilters{inputs.priceLow, inputs.priceHigh, inputs.tmallOnly}};
}

void applyFilterInputs(const RunInputs& inputs, RunSettings& settings) {
    settings.setFilterEnabled(inputs.filterTicked);
    settings.setFilterWord(inputs.filterWord);
}

void applyRunPlan(const RunPlan& plan, RunSettings& settings) {
    settings.setPageLimit(plan.pageLimit);
    settings.setQuerySuffix(plan.querySuffix);
    settings.setSearchFilters(plan.filters);
    settings.setKeyword(plan.keyword);
}

Text querySuffixFor(const Text& priceLow, const Text& priceHigh, bool tmallOnly) {
    Text suffix;
    // An upper bound that textToInt reads as zero or less drops the price filter, so low "5" and
    // high "0" give just "&tab=all".
    if (textToInt(priceHigh) > 0) {
        suffix = "&filter=reserve_price%5B" + priceLow + "%2C" + priceHigh + "%5D";
    }
    suffix += tmallOnly ? "&tab=mall" : "&tab=all";
    return suffix;
}

RunMode runModeFor(std::string_view keyword) {
    return findText(keyword, "http") == -1 ? RunMode::Keyword : RunMode::Shop;
}

Text runStartMessage(RunMode mode) {
    return utf8ToAnsi(mode == RunMode::Keyword ? "搜索关键词开始！" : "搜索店铺开始！");
}

} // namespace velmora
