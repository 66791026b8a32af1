/*
 * Reads modern-search requests into a ModernQuery, either from an address's query string or from a
 * data API body whose "params" field is itself a JSON object encoded as a string. Both paths end
 * in queryFrom, which applies the same page, tab, sort and price-filter rules. The listings,
 * failure and slider writers all produce the same JSONP envelope, built by hand from jsonText
 * pieces, behind a callback name that jsonpCallback has vetted. The badge and the sales wording
 * come from hashes of the item id, so each item gets the same ones on every answer.
 */
#include "market/ModernSearch.h"

#include "market/Escaping.h"
#include "market/KeywordCatalogue.h"
#include "market/Random.h"
#include "market/SearchPage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace velmora::market {

namespace {

// Wraps escaped text in quotes so that it can be pasted directly into hand-built JSON.
std::string jsonText(std::string_view text) {
    return "\"" + jsonEscape(text) + "\"";
}

// Only one to six plain digits are read, so atoi cannot overflow an int. "", "-3", "12a" and
// "1234567" all give the fallback.
int numberIn(const std::string& text, int fallback) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    return std::atoi(text.c_str());
}

ModernQuery queryFrom(std::string keyword, const std::string& page, const std::string& tab,
                      const std::string& sort, const std::string& filter) {
    ModernQuery query;
    query.keyword = std::move(keyword);
    // A page of "0" parses to 0, and max raises it to 1.
    query.page = std::max(1, numberIn(page, 1));
    query.options.tmallOnly = tab == "mall";
    // This is a substring match, so any sort value that contains "sale" orders by sales.
    query.options.bySales = sort.find("sale") != std::string::npos;
    readPriceFilter(filter, query.options);
    return query;
}

// The client may send a param as a string or as an integer, and integer 3 becomes "3". A missing
// key or any other type gives "", which numberIn then replaces with its fallback.
std::string stringField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        return {};
    if (found->is_string())
        return found->get<std::string>();
    if (found->is_number_integer())
        return std::to_string(found->get<long long>());
    return {};
}

// The title as the data API writes it: the searched words inside <span class=H>, the rest escaped.
std::string highlightedTitle(const std::string& title, const std::string& keyword) {
    // Only the first match is wrapped. With title "red cup red" and keyword "red", the result is
    // "<span class=H>red</span> cup red". An empty keyword or no match escapes the whole title.
    const std::size_t at = keyword.empty() ? std::string::npos : title.find(keyword);
    if (at == std::string::npos)
        return htmlEscape(title);
    return htmlEscape(title.substr(0, at)) + "<span class=H>" + htmlEscape(keyword) + "</span>" +
           htmlEscape(title.substr(at + keyword.size()));
}

} // namespace

// page and tab are passed as they stand, and only q, sort and filter go through percentDecode.
ModernQuery modernQueryOfAddress(std::string_view query) {
    return queryFrom(percentDecode(queryValue(query, "q"), true), queryValue(query, "page"),
                     queryValue(query, "tab"), percentDecode(queryValue(query, "sort"), true),
                     percentDecode(queryValue(query, "filter"), true));
}

std::optional<ModernQuery> modernQueryOfData(std::string_view data) {
    // With exceptions turned off, bad JSON parses to a discarded value that fails is_object, so
    // malformed input returns nullopt instead of throwing.
    const nlohmann::json outer = nlohmann::json::parse(data, nullptr, false);
    if (!outer.is_object() || !outer.contains("params") || !outer["params"].is_string())
        return std::nullopt;
    const nlohmann::json params = nlohmann::json::parse(outer["params"].get<std::string>(), nullptr, false);
    if (!params.is_object())
        return std::nullopt;
    return queryFrom(stringField(params, "q"), stringField(params, "page"), stringField(params, "tab"),
                     stringField(params, "sort"), stringField(params, "filter"));
}

std::string dataApiListings(const std::string& callback, const ModernResults& results,
                            const std::string& keyword) {
    // items stays empty until the first listing is written. Its emptiness therefore marks both the
    // first title, which takes the surrogate, and the need for a separating comma.
    std::string items;
    for (const Listing* listing : results.listings) {
        std::string title = jsonText(highlightedTitle(listing->rawTitle, keyword));
        if (results.cutTitle && items.empty())
            title.insert(title.size() - 1, loneSurrogate);
        if (!items.empty())
            items += ",";
        items += "{\"item_id\":\"" + listing->nid + "\",\"title\":" + title +
                 ",\"auctionURL\":" + jsonText(listing->cardUrl) +
                 ",\"pic_path\":" + jsonText(listing->picUrl) + ",\"price\":\"" + listing->viewPrice + "\"";
        // A card without sales has no sales text at all.
        if (!listing->viewSales.empty())
            items += ",\"realSales\":" + jsonText(modernSalesText(listing->nid, listing->sales));
        items += ",\"procity\":" + jsonText(listing->location) + ",\"nick\":" + jsonText(listing->nick) +
                 ",\"isTmall\":" + (listing->tmall ? "true" : "false") +
                 ",\"isP4p\":" + (listing->paid ? "true" : "false");
        if (listing->tmall) {
            // The title's badge: most are the plain Tmall mark, some the wider mark of a brand's store.
            const bool wide = mixBits(hashText(listing->nid) ^ 0xbad9e) % 4 == 0;
            items += ",\"iconPic\":{\"url\":\"//img." + results.domain + "/imgextra/i1/O1CN01" +
                     std::string(wide ? "Wide" : "Mall") + "Badge_!!6000000000000-2-tps-" +
                     (wide ? "209" : "64") + "-32.png\",\"width\":" + (wide ? "209" : "64") +
                     ",\"height\":32}";
        }
        items += ",\"shopInfo\":{\"title\":" + jsonText(listing->shopName) +
                 ",\"url\":" + jsonText(listing->cardShopUrl) + "}";
        if (!listing->shopTag.empty())
            items += ",\"shopTag\":" + jsonText(listing->shopTag);
        items += "}";
    }
    // mainInfo reports the page, the fixed modernPageSize and the totals, and ret carries the
    // success code.
    return callback + "({\"api\":\"" + std::string(dataApiName) + "\",\"data\":{\"itemsArray\":[" + items +
           "],\"mainInfo\":{\"page\":" + std::to_string(results.page) +
           ",\"pageSize\":" + std::to_string(modernPageSize) +
           ",\"totalPage\":" + std::to_string(results.totalPage) +
           ",\"totalResults\":" + std::to_string(results.totalCount) + "}},\"ret\":[" +
           jsonText(dataApiSuccess) + "],\"v\":\"2.0\"})";
}

// Uses the same envelope as a listings answer, with empty data and the given ret code.
std::string dataApiFailure(const std::string& callback, std::string_view ret) {
    return callback + "({\"api\":\"" + std::string(dataApiName) + "\",\"data\":{},\"ret\":[" + jsonText(ret) +
           "],\"v\":\"2.0\"})";
}

// Sends the check page's address in data, with a fixed pair of ret codes.
std::string dataApiSlider(const std::string& callback, const std::string& checkAddress) {
    return callback + "({\"api\":\"" + std::string(dataApiName) +
           "\",\"data\":{\"url\":" + jsonText(checkAddress) +
           "},\"ret\":[\"FAIL_SYS_USER_VALIDATE\",\"RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试\"],\"v\":"
           "\"2.0\"})";
}

std::string modernSalesText(std::string_view itemId, int sales) {
    // Cards round the figure down and say "+"; some count deliveries instead of payers.
    std::string figure;
    // For example, 56 stays "56", 345 becomes "300+", 4567 becomes "4000+", and 23456 becomes "2"
    // followed by the large-number suffix.
    if (sales < 100)
        figure = std::to_string(sales);
    else if (sales < 1000)
        figure = std::to_string(sales / 100 * 100) + "+";
    else if (sales < 10000)
        figure = std::to_string(sales / 1000 * 1000) + "+";
    else
        figure = std::to_string(sales / 10000) + "万+";
    // The suffix is chosen by a hash of the item id, so each item keeps the same wording.
    return figure + (mixBits(hashText(itemId) ^ 0x5a1e5) % 5 == 0 ? "人收货" : "人付款");
}

// The callback is written verbatim before "(", so only a non-empty name under 64 characters made
// of letters, digits, '_' and '.' is echoed back. Anything else gets the fallback.
std::string jsonpCallback(const std::string& requested, const std::string& fallback) {
    const bool plainName = !requested.empty() && requested.size() < 64 &&
                           std::all_of(requested.begin(), requested.end(), [](char c) {
                               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                      (c >= '0' && c <= '9') || c == '_' || c == '.';
                           });
    return plainName ? requested : fallback;
}

} // namespace velmora::market
