#pragma once

#include "market/Catalogue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::market {

// The keyword search as today's marketplace serves it (--modern): s.D/search answers a script page, and
// the page's script asks the signed JSONP data API on h5api.m.D for the listings after its load event,
// then renders them as cards whose class names are a prefix and a build hash (ModernSearchPage.h).

/// The data API's path on h5api.m.D, its application key and its name.
inline constexpr std::string_view dataApiPath = "/h5/mtop.relationrecommend.wirelessrecommend.recommend/2.0/";
inline constexpr std::string_view dataApiAppKey = "12574478";
inline constexpr std::string_view dataApiName = "mtop.relationrecommend.wirelessrecommend.recommend";

/// The ret codes of the data API.
inline constexpr std::string_view dataApiSuccess = "SUCCESS::调用成功";
inline constexpr std::string_view dataApiTokenExpired = "FAIL_SYS_TOKEN_EXOIRED::令牌过期";
inline constexpr std::string_view dataApiIllegalAccess = "FAIL_SYS_ILLEGAL_ACCESS::非法请求";

/// What one search asks for.
struct ModernQuery {
    std::string keyword; ///< UTF-8
    int page = 1;        ///< from 1
    SearchOptions options;
};

/// The search page's query: q (UTF-8, percent-encoded), page, tab=mall, a sort holding "sale", and
/// filter=reserve_price[lo,hi].
ModernQuery modernQueryOfAddress(std::string_view query);

/// The data API's decoded `data`: {"appId":…,"params":"<JSON of page, q, tab, sort, filter>"}; none when
/// it is not one.
std::optional<ModernQuery> modernQueryOfData(std::string_view data);

/// One page of results as the data API hands them out.
struct ModernResults {
    std::string domain; ///< D, for the badges' image addresses
    int page = 1;
    int totalPage = 0;
    int totalCount = 0;
    std::vector<const Listing*> listings;
    bool cutTitle = false; ///< the first title ends in a lone UTF-16 surrogate, as if cut mid-emoji
};

/// The escape that ends a title cut mid-emoji: the high half of U+1F525 without its low half.
inline constexpr std::string_view loneSurrogate = "\\ud83d";

/// The data API's answer with one page of listings: `callback`(…) with ret SUCCESS; each item holds what
/// its card shows (the Listing's cardUrl, shopName, shopTag, cardShopUrl; realSales only when the listing
/// shows sales; the Tmall badge).
std::string dataApiListings(const std::string& callback, const ModernResults& results,
                            const std::string& keyword);

/// The data API's answer without data: `callback`(…) with one ret code.
std::string dataApiFailure(const std::string& callback, std::string_view ret);

/// The data API's answer to a call the slider holds up, or that is refused: FAIL_SYS_USER_VALIDATE and the
/// address the page goes to (the slider's, or the deny page's).
std::string dataApiSlider(const std::string& callback, const std::string& checkAddress);

/// The sales text a card shows: "35人付款", "300+人付款", "2000+人收货", "1万+人付款".
std::string modernSalesText(std::string_view itemId, int sales);

/// The JSONP callback a request names, when it is a plain name; `fallback` otherwise.
std::string jsonpCallback(const std::string& requested, const std::string& fallback);

} // namespace velmora::market
