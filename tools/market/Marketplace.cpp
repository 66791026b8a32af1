/*
 * Serves a simulated marketplace site over HTTP. classify reads the host label under the domain
 * and the path of a request to pick a RequestKind, and answer then routes it to a builder for that
 * kind: the keyword search, the newer search shell and its signed data API, item detail JSON, shop
 * and item pages sent in code page 936, sign-in and sign-out, or the home page. Each keyword's
 * listings are built once and cached in a shared KeywordEntry, which also caches the filtered
 * index lists for each set of search options. Overrides and that cache sit under mutex_, API
 * tokens under modernMutex_, and the session counter under sessionsMutex_. Because listings embed
 * the domain with its port, setPort and setShop empty the keyword cache.
 */
#include "market/Marketplace.h"

#include "market/CodePage.h"
#include "market/DetailAnswer.h"
#include "market/Escaping.h"
#include "market/ItemFacts.h"
#include "market/KeywordCatalogue.h"
#include "market/Md5.h"
#include "market/ModernSearch.h"
#include "market/ModernSearchPage.h"
#include "market/Random.h"
#include "market/SearchPage.h"
#include "market/ShopPages.h"
#include "market/SitePages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace velmora::market {

namespace {

// Bytes that no decoder of the page's encoding accepts. The code page 936 ones come in pairs so that a
// reader stepping over two-byte characters stays in step with the markup that follows.
const std::string invalidUtf8 = "\xE4\xB8\xC3\x28\xFF\xFE";
// These bytes enter a body only through gbkPage, after conversion, in place of each
// gbkPlaceholder.
const std::string invalidGbk = "\x81\x7F\xFF\xFF";
// Stands for invalidGbk while a page is still UTF-8; conversion leaves it alone.
const std::string gbkPlaceholder = "\x01\x02\x01";

// The content type of the search, home, sign-in and error pages, which are sent in UTF-8 as
// written.
const char* const utf8Html = "text/html;charset=UTF-8";
// GB18030, the superset of GBK, names the four-byte forms of the characters GBK lacks: the browser
// pane's engine reads them in a page that says GBK as broken characters.
const char* const gbkHtml = "text/html;charset=GB18030";

// When this many keywords are cached, keywordEntry empties the whole cache rather than evicting
// one entry, so the next distinct keyword starts from an empty map.
constexpr std::size_t keywordCacheLimit = 64;

// Lowers ASCII letters only and leaves every other byte as it is, so host matching ignores case
// only for ASCII names.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Empty text counts as not all digits, so a missing item id or page number is rejected.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every answer carries Vary: Accept-Encoding; callers append further headers such as Location or
// Set-Cookie to the returned response.
HttpResponse page(int status, const char* contentType, std::string body) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", contentType);
    response.headers.emplace_back("Vary", "Accept-Encoding");
    response.body = std::move(body);
    return response;
}

// Sends a page written in UTF-8 in code page 936, as the shop pages are.
HttpResponse gbkPage(const std::string& utf8, bool invalidEncoding) {
    // The whole page is converted first and the invalid bytes are swapped in only afterwards, so
    // the converter never sees them.
    std::string body = utf8ToGbk(utf8);
    if (invalidEncoding)
        for (std::size_t at = body.find(gbkPlaceholder); at != std::string::npos;
             at = body.find(gbkPlaceholder, at))
            body.replace(at, gbkPlaceholder.size(), invalidGbk);
    return page(200, gbkHtml, std::move(body));
}

// The search parameters: sort=sale-desc, filter=reserve_price[lo,hi] (either bound may be empty), tab=mall.
SearchOptions searchOptions(std::string_view query) {
    // An absent sort or tab leaves bySales or tmallOnly false, and the filter value is decoded
    // with "+" read as a space before its bounds are parsed.
    SearchOptions options;
    options.bySales = queryValue(query, "sort") == "sale-desc";
    options.tmallOnly = queryValue(query, "tab") == "mall";
    readPriceFilter(percentDecode(queryValue(query, "filter"), true), options);
    return options;
}

// Builds the key under which selection caches a filtered list; a has_value flag keeps an absent
// bound apart from 0, and prices are written to four decimals. For example, sort=sale-desc with no
// filter gives "1|0|0:0.0000|0:0.0000".
std::string selectionKey(const SearchOptions& options) {
    char key[96];
    std::snprintf(key, sizeof key, "%d|%d|%d:%.4f|%d:%.4f", options.bySales, options.tmallOnly,
                  options.minPrice.has_value(), options.minPrice.value_or(0), options.maxPrice.has_value(),
                  options.maxPrice.value_or(0));
    return key;
}

// Text longer than nine digits is refused so that atoi cannot overflow an int; "", "-5", "3a" and
// "1234567890" all give fallback, while "44" gives 44.
int numberOr(const std::string& text, int fallback) {
    if (!allDigits(text) || text.size() > 9)
        return fallback;
    return std::atoi(text.c_str());
}

// The values of the query and, for a form post, of the body; decoded.
std::vector<std::pair<std::string, std::string>> formFields(const Route& route, const HttpRequest& request) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (auto& [key, value] : splitQuery(request.body))
        fields.emplace_back(percentDecode(key, true), percentDecode(value, true));
    for (auto& [key, value] : splitQuery(route.query))
        fields.emplace_back(percentDecode(key, true), percentDecode(value, true));
    return fields;
}

// Returns the first match as a pointer into fields, which stays valid only while fields lives;
// nullptr tells "absent" apart from an empty value.
const std::string* field(const std::vector<std::pair<std::string, std::string>>& fields,
                         std::string_view name) {
    for (const auto& [key, value] : fields)
        if (key == name)
            return &value;
    return nullptr;
}

// The name=value pairs of a Cookie header.
std::vector<std::pair<std::string, std::string>> cookiePairs(std::string_view header) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string_view::npos)
            end = header.size();
        std::string_view part = header.substr(start, end - start);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        if (const std::size_t equals = part.find('='); equals != std::string_view::npos)
            pairs.emplace_back(std::string(part.substr(0, equals)), std::string(part.substr(equals + 1)));
        start = end + 1;
    }
    return pairs;
}

} // namespace

// The listings are built once for the page size in force, and selections maps a selectionKey to
// indices into listings. Entries are shared as const between threads, so the selection cache is
// mutable with a lock of its own.
struct Marketplace::KeywordEntry {
    int pageSize = 0; ///< of the shape the listings were laid out in
    std::vector<Listing> listings;
    mutable std::mutex mutex;
    mutable std::map<std::string, Selection> selections;
};

// The domain is split at its first colon; the name is lowered, and a port given here is kept as
// text and preferred by domain() over the bound port.
Marketplace::Marketplace(std::string domain) {
    const std::size_t colon = domain.find(':');
    domainName_ = lowerCase(domain.substr(0, colon));
    if (colon != std::string::npos)
        domainPort_ = domain.substr(colon + 1);
}

// Listings are built with domain(), which includes the port, so every cached keyword must be
// rebuilt after the port changes.
void Marketplace::setPort(std::uint16_t port) {
    std::lock_guard lock(mutex_);
    port_ = port;
    keywordCache_.clear();
}

// domainPort_ is set only in the constructor, so it is read without the lock.
std::string Marketplace::domain() const {
    if (!domainPort_.empty())
        return domainName_ + ":" + domainPort_;
    std::lock_guard lock(mutex_);
    return port_ ? domainName_ + ":" + std::to_string(port_) : domainName_;
}

Route Marketplace::classify(const HttpRequest& request) const {
    Route route;
    std::string target = request.target;
    std::string host = request.header("Host");
    if (target.starts_with("http://")) {
        const std::size_t slash = target.find('/', 7);
        host = target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    route.hostName = lowerCase(host.substr(0, host.find(':')));
    const std::size_t question = target.find('?');
    route.path = target.substr(0, question);
    route.query = question == std::string::npos ? std::string() : target.substr(question + 1);
    if (route.hostName == domainName_) {
        route.label.clear();
    } else if (route.hostName.ends_with("." + domainName_)) {
        route.label = route.hostName.substr(0, route.hostName.size() - domainName_.size() - 1);
    } else {
        // A host outside D returns at once, before any kind is chosen.
        route.label = "?";
        return route;
    }
    const std::string& label = route.label;
    const std::string& path = route.path;
    // The newer-search switch is read once here, so the whole classification follows a single
    // setting.
    const bool modernSearch = modern().on;
    if (label == "s") {
        // In the old search, the mere presence of an "s" offset key, even "s=0", marks a later
        // result page rather than the first look.
        if (path == "/search" && modernSearch)
            route.kind = RequestKind::SearchShell;
        else if (path == "/search")
            route.kind =
                hasQueryKey(route.query, "s") ? RequestKind::ResultPage : RequestKind::KeywordFirstLook;
    } else if (label == "h5api.m" && modernSearch) {
        // The data API path is also accepted with its last character dropped.
        if (path == dataApiPath || path == dataApiPath.substr(0, dataApiPath.size() - 1))
            route.kind = RequestKind::DataApi;
    } else if (label == "hws.m") {
        if (path.starts_with("/cache/wdetail/5.0"))
            route.kind = RequestKind::ItemDetail;
    } else if (label.starts_with("shop")) {
        // A shop host is "shop" followed by digits and optionally ".tmall", so "shop123.tmall"
        // gives shopId "123". "shop", "shopabc" and "shop12x" get no kind.
        std::string_view rest = std::string_view(label).substr(4);
        // find_first_not_of gives npos for an all-digit rest; min turns that into the full length.
        const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
        const std::string_view tail = rest.substr(digits);
        if (digits > 0 && (tail.empty() || tail == ".tmall")) {
            route.shopId = std::string(rest.substr(0, digits));
            if (path == "/search.htm")
                route.kind = RequestKind::ShopSearchPage;
            else if (path.starts_with("/i/asynSearch.htm"))
                route.kind = RequestKind::ShopItemPage;
            else if (path.empty() || path == "/" || path.ends_with(".htm") || path.ends_with(".html"))
                route.kind = RequestKind::ShopAddressPage;
        }
    } else if (label == "item" || label == "detail.tmall") {
        // Item pages are given an empty shopId, and shopAnswer reads that as an item page that
        // names its own shop.
        if (path == "/item.htm")
            route.kind = RequestKind::ShopAddressPage;
    } else if (label == "store") {
        // The store address today's search cards link to names its shop by a token.
        const std::string shopId = shopOfAppUid(percentDecode(queryValue(route.query, "appUid"), false));
        // An appUid with no known shop leaves the kind unset even on the view_shop path.
        if (path == "/shop/view_shop.htm" && !shopId.empty()) {
            route.shopId = shopId;
            route.kind = RequestKind::ShopAddressPage;
        }
    } else if (label == "login") {
        // Every path on the login host goes to signInAnswer, which tells sign-in, sign-out and
        // unknown paths apart.
        route.kind = RequestKind::SignIn;
    } else if (label.empty() || label == "www" || label == "tmall" || label == "www.tmall") {
        // The favicon is left unclassified so that otherAnswer sends a 404 for it.
        if (path != "/favicon.ico")
            route.kind = RequestKind::HomePage;
    }
    return route;
}

HttpResponse Marketplace::answer(const Route& route, const HttpRequest& request, bool invalidEncoding) const {
    switch (route.kind) {
    case RequestKind::KeywordFirstLook:
    case RequestKind::ResultPage:
        return searchAnswer(route, invalidEncoding);
    case RequestKind::ItemDetail:
        return detailAnswer(route, invalidEncoding);
    case RequestKind::ShopAddressPage:
    case RequestKind::ShopSearchPage:
    case RequestKind::ShopItemPage:
        return shopAnswer(route, request, invalidEncoding);
    case RequestKind::SignIn:
        return signInAnswer(route, request);
    case RequestKind::HomePage:
        return page(200, utf8Html, homePage(domain()));
    case RequestKind::SearchShell:
        return searchShellAnswer(route, request);
    case RequestKind::DataApi:
        return dataApiAnswer(route, request, invalidEncoding);
    case RequestKind::Other:
        break;
    }
    // Reached for RequestKind::Other, which leaves the switch through break.
    return otherAnswer(route);
}

HttpResponse Marketplace::searchAnswer(const Route& route, bool invalidEncoding) const {
    SearchPageContent content;
    // The search box sends the keyword in code page 936, with "+" for a space.
    content.keyword = gbkToUtf8(percentDecode(queryValue(route.query, "q"), true));
    content.domain = domain();
    content.target = route.path + (route.query.empty() ? "" : "?" + route.query);
    const SearchOptions options = searchOptions(route.query);
    const auto entry = keywordEntry(content.keyword);
    const Selection kept = selection(*entry, options);
    content.pagerForm = pagerForm(content.keyword);
    content.totalCount = static_cast<int>(kept->size());
    const bool capped = pageCap_.load();
    content.totalPage = pagesFor(kept->size(), capped);
    // A missing or non-numeric offset counts as 0. With 44 listings a page, s=88 gives page
    // 88/44+1 = 3.
    content.offset = numberOr(queryValue(route.query, "s"), 0);
    content.currentPage = content.offset / resultPageSize + 1;
    content.listings = pageListings(*entry, *kept, static_cast<std::size_t>(content.offset), resultPageSize);
    if (invalidEncoding)
        content.invalidBytes = invalidUtf8;
    HttpResponse response = page(200, utf8Html, searchPage(content));
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

// With the cap on, the listings shown stop at maxResultPages full pages, and an offset at or past
// that point is clamped to an empty list. The returned pointers point into entry.listings, so they
// are valid only while the caller holds the entry.
std::vector<const Listing*> Marketplace::pageListings(const KeywordEntry& entry,
                                                      const std::vector<std::size_t>& kept,
                                                      std::size_t offset, int pageSize) const {
    const auto size = static_cast<std::size_t>(pageSize);
    // Past the cap the marketplace answers an empty list, whatever the catalogue holds.
    const std::size_t shown = pageCap_.load()
                                  ? std::min<std::size_t>(kept.size(), std::size_t(maxResultPages) * size)
                                  : kept.size();
    const std::size_t first = std::min(offset, shown);
    const std::size_t last = std::min<std::size_t>(first + size, shown);
    std::vector<const Listing*> listings;
    for (std::size_t i = first; i < last; ++i)
        listings.push_back(&entry.listings[kept[i]]);
    return listings;
}

HttpResponse Marketplace::searchShellAnswer(const Route& route, const HttpRequest& request) const {
    // The address of this request as the client used it, handed to the sign-in as the place to
    // return to.
    const std::string self = "http://" + request.header("Host") + request.target;
    // A signed-out search is sent to the sign-in, which returns to it.
    if (!signedIn(request)) {
        HttpResponse response = page(302, utf8Html, "");
        // The return address is percent-encoded so that its own query survives inside redirectURL.
        response.headers.emplace_back("Location",
                                      "http://login." + domain() +
                                          "/member/login.jhtml?redirectURL=" + percentEncode(self));
        return response;
    }
    HttpResponse response =
        page(200, utf8Html, modernSearchPage(domain(), modernQueryOfAddress(route.query).keyword, modern()));
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

HttpResponse Marketplace::dataApiAnswer(const Route& route, const HttpRequest& request,
                                        bool invalidEncoding) const {
    const std::string callback = jsonpCallback(queryValue(route.query, "callback"), "mtopjsonp1");
    const auto jsonp = [](std::string body) {
        return page(200, "application/javascript;charset=UTF-8", std::move(body));
    };
    // The token is the part of an _m_h5_tk cookie before its first '_'; when several such cookies
    // appear, the last one read wins.
    std::string token;
    for (const auto& [header, value] : request.headers)
        if (sameHeaderName(header, "Cookie"))
            for (const auto& [key, cookieValue] : cookiePairs(value))
                if (key == "_m_h5_tk")
                    token = cookieValue.substr(0, cookieValue.find('_'));
    // A call with no token, or one this marketplace never issued, gets a token-expired failure
    // together with a fresh token cookie, and the client must sign its next call with it.
    if (token.empty() || !tokenIssued(token)) {
        // The first call brings the token the next ones sign with.
        std::string fresh;
        {
            std::lock_guard lock(modernMutex_);
            // Each token comes from the domain name and the number of tokens issued so far, so
            // every run hands out the same sequence; tokens_ only ever grows.
            fresh = md5Hex(domainName_ + "#token" + std::to_string(tokens_.size()));
            tokens_.insert(fresh);
        }
        // The expiry written after the '_' is 24 hours ahead, in milliseconds since the epoch;
        // tokenIssued never checks it.
        const auto expiry = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24))
                                .count();
        HttpResponse response = jsonp(dataApiFailure(callback, dataApiTokenExpired));
        const std::string tail = "; Domain=" + domainName_ + "; Path=/";
        response.headers.emplace_back("Set-Cookie",
                                      "_m_h5_tk=" + fresh + "_" + std::to_string(expiry) + tail);
        response.headers.emplace_back("Set-Cookie", "_m_h5_tk_enc=" + md5Hex(fresh + "#enc") + tail);
        return response;
    }
    const std::string data = percentDecode(queryValue(route.query, "data"), false);
    const std::string t = queryValue(route.query, "t");
    const std::string appKey = queryValue(route.query, "appKey");
    const std::optional<ModernQuery> query = modernQueryOfData(data);
    // The sign is the MD5 of token&t&appKey&data, with data decoded, and the sent sign is lowered
    // before the comparison. A wrong appKey, a bad sign or data that does not parse all give the
    // same illegal-access failure.
    if (appKey != dataApiAppKey ||
        lowerCase(queryValue(route.query, "sign")) != md5Hex(token + "&" + t + "&" + appKey + "&" + data) ||
        !query)
        return jsonp(dataApiFailure(callback, dataApiIllegalAccess));
    const auto entry = keywordEntry(query->keyword);
    const Selection kept = selection(*entry, query->options);
    ModernResults results;
    results.domain = domain();
    results.page = query->page;
    results.totalCount = static_cast<int>(kept->size());
    results.totalPage = pagesFor(kept->size(), pageCap_.load(), entry->pageSize);
    // Pages are numbered from 1, so page 2 with 48 listings a page starts at offset 48.
    results.listings = pageListings(
        *entry, *kept, std::size_t(query->page - 1) * std::size_t(entry->pageSize), entry->pageSize);
    // The invalid-encoding switch cuts a title in the JSON instead of adding invalid bytes to it.
    results.cutTitle = invalidEncoding;
    HttpResponse response = jsonp(dataApiListings(callback, results, query->keyword));
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

bool Marketplace::tokenIssued(const std::string& token) const {
    std::lock_guard lock(modernMutex_);
    return tokens_.contains(token);
}

void Marketplace::setModern(const ModernSettings& settings) {
    std::lock_guard lock(modernMutex_);
    modern_ = settings;
}

ModernSettings Marketplace::modern() const {
    std::lock_guard lock(modernMutex_);
    return modern_;
}

HttpResponse Marketplace::detailAnswer(const Route& route, bool invalidEncoding) const {
    const std::string itemId = percentDecode(queryValue(route.query, "id"), false);
    // The item's shop is found from the item id alone, and its current settings, along with the
    // sales week, shape the detail JSON.
    const std::string shopId = shopOfItem(itemId);
    return page(200, "application/json;charset=UTF-8",
                itemDetailAnswer(itemId, shopSettings(shopId), shopId, domain(),
                                 invalidEncoding ? invalidUtf8 : "", salesWeek_));
}

namespace {

// The site's bar at the top of a shop's or an item's page: a signed-out visitor finds the sign-in
// there, which returns to the page.
std::string withSignInBar(std::string html, const std::string& domain, const std::string& self,
                          bool signedIn) {
    if (signedIn)
        return html;
    // The bar goes after the line that holds "<body"; a page with no "<body", or no line break
    // after it, is returned unchanged.
    const std::size_t body = html.find("<body");
    const std::size_t at = body == std::string::npos ? std::string::npos : html.find('\n', body);
    if (at == std::string::npos)
        return html;
    html.insert(at + 1, "<div id=\"site-nav\" class=\"site-nav\"><a class=\"h\" href=\"//login." + domain +
                            "/member/login.jhtml?redirectURL=" + percentEncode(self) +
                            "\">亲，请登录</a></div>\n");
    return html;
}

} // namespace

HttpResponse Marketplace::shopAnswer(const Route& route, const HttpRequest& request,
                                     bool invalidEncoding) const {
    // The placeholder stands in for invalid bytes while a page is still UTF-8, and gbkPage
    // replaces it after conversion.
    const std::string invalid = invalidEncoding ? gbkPlaceholder : "";
    const std::string d = domain();
    const std::string self = "http://" + request.header("Host") + request.target;
    if (route.shopId.empty()) {
        // An item page, which names the item's shop.
        const std::string itemId = percentDecode(queryValue(route.query, "id"), false);
        // Only an all-digit item id gets an item page; anything else, including a missing id, gets
        // a 404.
        if (!allDigits(itemId))
            return page(404, utf8Html, notFoundPage(d));
        const std::string shopId = shopOfItem(itemId);
        return gbkPage(withSignInBar(itemPage(itemId, shopId, shopSettings(shopId), d, invalid), d, self,
                                     signedIn(request)),
                       invalidEncoding);
    }
    const ShopSettings shop = shopSettings(route.shopId);
    switch (route.kind) {
    case RequestKind::ShopSearchPage:
        // The signed-in state shapes both the page itself and whether the sign-in bar is added.
        return gbkPage(withSignInBar(shopSearchPage(route.shopId, shop, d, signedIn(request), invalid), d,
                                     self, signedIn(request)),
                       invalidEncoding);
    case RequestKind::ShopItemPage: {
        const std::string callback = jsonpCallback(queryValue(route.query, "callback"), "jsonp");
        // A missing or non-numeric pageNo asks for page 1; the item answer gets no sign-in bar.
        const int pageNumber = numberOr(queryValue(route.query, "pageNo"), 1);
        return gbkPage(shopItemAnswer(route.shopId, shop, pageNumber, callback, d, invalid), invalidEncoding);
    }
    default:
        // Covers ShopAddressPage, the shop's home page.
        return gbkPage(
            withSignInBar(shopHomePage(route.shopId, shop, d, invalid), d, self, signedIn(request)),
            invalidEncoding);
    }
}

HttpResponse Marketplace::signInAnswer(const Route& route, const HttpRequest& request) const {
    const std::string d = domain();
    const auto fields = formFields(route, request);
    std::string redirect = field(fields, "redirectURL") ? *field(fields, "redirectURL") : "";
    if (redirect.empty())
        redirect = "http://www." + d + "/";
    // The simulator speaks plain HTTP: a return address under D that asks for https gets http.
    if (redirect.starts_with("https://")) {
        // The host runs up to the first '/', '?' or '#'. When there is none, npos minus 8 still
        // reaches the end of the text, so the whole remainder is the host. Only hosts under D are
        // turned to http; others keep https.
        const std::string host = redirect.substr(8, redirect.find_first_of("/?#", 8) - 8);
        const std::string name = lowerCase(host.substr(0, host.find(':')));
        if (name == domainName_ || name.ends_with("." + domainName_))
            redirect = "http://" + redirect.substr(8);
    }
    const std::string cookieTail = "; Domain=" + domainName_ + "; Path=/";
    // Sign-out clears the session cookie with an empty value and Max-Age=0, then returns; it is
    // checked before the sign-in path.
    if (route.path == "/member/logout.jhtml") {
        HttpResponse response = page(302, utf8Html, "");
        response.headers.emplace_back("Set-Cookie", signInCookie().name + "=" + cookieTail + "; Max-Age=0");
        response.headers.emplace_back("Location", redirect);
        return response;
    }
    if (route.path != "/member/login.jhtml")
        return page(404, utf8Html, notFoundPage(d));
    const std::string* user = field(fields, "TPL_username");
    // With no TPL_username the form is shown with no message, as on a first visit; an empty one
    // shows it with a message.
    if (user == nullptr || user->empty()) {
        HttpResponse response = page(200, utf8Html, signInPage(d, redirect, user ? "请输入账户名" : ""));
        response.headers.emplace_back("Cache-Control", "no-store");
        return response;
    }
    Cookie session;
    {
        std::lock_guard lock(sessionsMutex_);
        // Sessions are numbered from 1 and counted under the lock, so two sign-ins at once never
        // share a value; number 0 is kept for signInCookie.
        session = sessionCookie(++sessionsOpened_);
    }
    HttpResponse response = page(302, utf8Html, "");
    // A session that lapses makes the browser drop the cookie: the next request meets the sign-in again.
    const int minutes = sessionMinutes_.load();
    // The lapse is given in seconds, so 30 minutes gives Max-Age=1800.
    const std::string lapse = minutes > 0 ? "; Max-Age=" + std::to_string(minutes * 60) : "";
    response.headers.emplace_back("Set-Cookie",
                                  session.name + "=" + session.value + cookieTail + lapse + "; HttpOnly");
    // The first 13 characters of the session value.
    response.headers.emplace_back("Set-Cookie", "_tb_token_=" + session.value.substr(0, 13) + cookieTail);
    response.headers.emplace_back("Set-Cookie", "_nk_=" + percentEncode(*user) + cookieTail);
    response.headers.emplace_back("Set-Cookie", "unb=" + sellerUserId(*user) + cookieTail + "; HttpOnly");
    response.headers.emplace_back("Location", redirect);
    return response;
}

HttpResponse Marketplace::otherAnswer(const Route& route) const {
    // Any path under the img label answers the pixel image.
    if (route.label == "img")
        return page(200, "image/gif", pixelGif());
    // Style sheets and scripts under the g label answer empty bodies of the matching type.
    if (route.label == "g" && (route.path.ends_with(".css") || route.path.ends_with(".js")))
        return page(200, route.path.ends_with(".css") ? "text/css" : "application/javascript", "");
    return page(404, utf8Html, notFoundPage(domain()));
}

// Accepts the value of any session from 0 up to the latest one opened, found by recomputing each
// in turn, so the cost grows with the number of sign-ins. No value is ever withdrawn, and the
// server checks no lapse time: a lapse takes effect only when the browser drops the cookie.
bool Marketplace::signedIn(const HttpRequest& request) const {
    std::uint64_t opened = 0;
    {
        std::lock_guard lock(sessionsMutex_);
        opened = sessionsOpened_;
    }
    const std::string name = signInCookie().name;
    for (const auto& [header, value] : request.headers)
        if (sameHeaderName(header, "Cookie"))
            for (const auto& [key, cookieValue] : cookiePairs(value))
                if (key == name)
                    for (std::uint64_t number = 0; number <= opened; ++number)
                        if (cookieValue == sessionCookie(number).value)
                            return true;
    return false;
}

void Marketplace::setSessionMinutes(int minutes) {
    sessionMinutes_.store(minutes);
}

// The value depends only on the domain name and the session number, so it is the same in every
// run. It is two 64-bit mixes written as 32 hex digits, and the cookie name is always "cookie2".
Cookie Marketplace::sessionCookie(std::uint64_t number) const {
    // Session 0 stands open for tests and tools that set the cookie without signing in.
    const std::uint64_t seed = hashText(domainName_) + number * 0x9e3779b97f4a7c15ULL;
    char value[40];
    std::snprintf(value, sizeof value, "%016llx%016llx", static_cast<unsigned long long>(mixBits(seed)),
                  static_cast<unsigned long long>(mixBits(seed ^ 0xc00c1e)));
    return {"cookie2", value};
}

Cookie Marketplace::signInCookie() const {
    return sessionCookie(0);
}

Cookie Marketplace::latestSignInCookie() const {
    std::lock_guard lock(sessionsMutex_);
    // Before any sign-in sessionsOpened_ is 0, which gives the same cookie as signInCookie.
    return sessionCookie(sessionsOpened_);
}

// Only this keyword's cached entry is dropped, so the next search rebuilds it with the new size or
// pager form.
void Marketplace::setKeyword(const std::string& keyword, const KeywordSettings& settings) {
    std::lock_guard lock(mutex_);
    keywordSettings_[keyword] = settings;
    keywordCache_.erase(keyword);
}

int Marketplace::listingCount(const std::string& keyword) const {
    std::lock_guard lock(mutex_);
    const auto it = keywordSettings_.find(keyword);
    if (it != keywordSettings_.end() && it->second.listingCount)
        return std::max(*it->second.listingCount, 0);
    return defaultListingCount(keyword, pageShape().size);
}

PagerForm Marketplace::pagerForm(const std::string& keyword) const {
    std::lock_guard lock(mutex_);
    const auto it = keywordSettings_.find(keyword);
    if (it != keywordSettings_.end() && it->second.pagerForm)
        return *it->second.pagerForm;
    return defaultPagerForm(keyword);
}

// The listings are copied out of the cached entry in the order the selection kept them.
std::vector<Listing> Marketplace::listings(const std::string& keyword, const SearchOptions& options) const {
    const auto entry = keywordEntry(keyword);
    const Selection kept = selection(*entry, options);
    std::vector<Listing> result;
    result.reserve(kept->size());
    for (std::size_t index : *kept)
        result.push_back(entry->listings[index]);
    return result;
}

int Marketplace::pageCount(const std::string& keyword, const SearchOptions& options) const {
    const auto entry = keywordEntry(keyword);
    // The page count uses the page size the entry was built with, so it follows the old or newer
    // layout.
    return pagesFor(selection(*entry, options)->size(), pageCap_.load(), entry->pageSize);
}

void Marketplace::setShop(const std::string& shopId, const ShopSettings& settings) {
    std::lock_guard lock(mutex_);
    shopSettings_[shopId] = settings;
    // Listings show their shop's handle and Tmall status.
    keywordCache_.clear();
}

ShopSettings Marketplace::shopSettings(const std::string& shopId) const {
    std::lock_guard lock(mutex_);
    return shopSettingsLocked(shopId);
}

// The caller must already hold mutex_; keywordEntry's builder calls this while holding the lock,
// and std::mutex does not allow locking it again.
ShopSettings Marketplace::shopSettingsLocked(const std::string& shopId) const {
    const auto it = shopSettings_.find(shopId);
    return it != shopSettings_.end() ? it->second : defaultShopSettings(shopId);
}

// The count, domain and page shape are gathered before mutex_ is taken, because listingCount,
// domain and modern lock on their own. A cached entry is reused only when it was built for the
// page size in force. Emptying a full cache leaves entries already handed out alive in their
// callers' shared_ptrs.
std::shared_ptr<const Marketplace::KeywordEntry> Marketplace::keywordEntry(const std::string& keyword) const {
    const int count = listingCount(keyword);
    const std::string d = domain();
    const PageShape& shape = pageShape();
    std::lock_guard lock(mutex_);
    // Switching the search between old and today's lays the catalogue out in pages of another size.
    if (const auto it = keywordCache_.find(keyword);
        it != keywordCache_.end() && it->second->pageSize == shape.size)
        return it->second;
    auto entry = std::make_shared<KeywordEntry>();
    entry->pageSize = shape.size;
    entry->listings = buildListings(
        keyword, count, d, [this](const std::string& id) { return shopSettingsLocked(id); }, shape);
    if (keywordCache_.size() >= keywordCacheLimit)
        keywordCache_.clear();
    keywordCache_[keyword] = entry;
    return entry;
}

const PageShape& Marketplace::pageShape() const {
    return modern().on ? modernShape() : classicShape();
}

// Each options key is filtered once per entry under the entry's own lock, and later callers share
// the same index list.
Marketplace::Selection Marketplace::selection(const KeywordEntry& entry, const SearchOptions& options) const {
    const std::string key = selectionKey(options);
    std::lock_guard lock(entry.mutex);
    auto& cached = entry.selections[key];
    if (!cached)
        cached = std::make_shared<const std::vector<std::size_t>>(selectListings(entry.listings, options));
    return cached;
}

} // namespace velmora::market
