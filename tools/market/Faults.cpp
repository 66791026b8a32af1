/*
 * Maps each request kind and fault type to its lower-case name and back. It uses two tables that
 * serve both directions, so a name read from the command line gives the same value whose name a
 * log shows. Lookups are linear scans over about a dozen entries. A value missing from its table
 * falls back to a fixed name, and a name missing from it gives no value.
 */
#include "market/Faults.h"

#include <utility>

namespace velmora::market {

namespace {

// A kind left out of this table prints as "other" and cannot be chosen by name, so each new
// RequestKind needs its row here.
const std::pair<RequestKind, const char*> kindNames[] = {
    {RequestKind::KeywordFirstLook, "keyword-first-look"},
    {RequestKind::ResultPage, "result-page"},
    {RequestKind::ItemDetail, "item-detail"},
    {RequestKind::ShopAddressPage, "shop-address-page"},
    {RequestKind::ShopSearchPage, "shop-search-page"},
    {RequestKind::ShopItemPage, "shop-item-page"},
    {RequestKind::SignIn, "sign-in"},
    {RequestKind::HomePage, "home-page"},
    {RequestKind::Other, "other"},
    {RequestKind::SearchShell, "search-shell"},
    {RequestKind::DataApi, "data-api"},
};

const std::pair<FaultType, const char*> faultNames[] = {
    {FaultType::Delay, "delay"},
    {FaultType::Stall, "stall"},
    {FaultType::Drip, "drip"},
    {FaultType::ResetMidBody, "reset-mid-body"},
    {FaultType::ServerError, "server-error"},
    {FaultType::Garbage, "garbage"},
    {FaultType::HugePage, "huge-page"},
    {FaultType::InvalidEncoding, "invalid-encoding"},
    {FaultType::RedirectLoop, "redirect-loop"},
    {FaultType::OversizedHeaders, "oversized-headers"},
    {FaultType::SignInWall, "sign-in-wall"},
    {FaultType::SliderCheck, "slider-check"},
    {FaultType::Refusal, "refusal"},
    {FaultType::Cut, "cut"},
    {FaultType::TooManyRequests, "too-many-requests"},
};

} // namespace

// Returns the first row whose value matches; the scan order only matters if a value were listed
// twice.
const char* kindName(RequestKind kind) {
    for (const auto& [value, name] : kindNames)
        if (value == kind)
            return name;
    // Reached only for a kind absent from the table, which then shares the name of
    // RequestKind::Other.
    return "other";
}

const char* faultName(FaultType type) {
    for (const auto& [value, name] : faultNames)
        if (value == type)
            return name;
    // Reached only for a fault absent from faultNames, which then logs under the ServerError name.
    return "server-error";
}

// The match is exact and case-sensitive: "Item-Detail" or " item-detail" gives nullopt, so callers
// pass the name as typed in lower case.
std::optional<RequestKind> kindFromName(const std::string& name) {
    for (const auto& [value, text] : kindNames)
        if (name == text)
            return value;
    return std::nullopt;
}

std::optional<FaultType> faultFromName(const std::string& name) {
    for (const auto& [value, text] : faultNames)
        if (name == text)
            return value;
    return std::nullopt;
}

} // namespace velmora::market
