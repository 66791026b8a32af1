#include "market/KeywordCatalogue.h"

#include "market/CodePage.h"
#include "market/Escaping.h"
#include "market/ItemFacts.h"
#include "market/Random.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unordered_set>

namespace velmora::market {

namespace {

const char* const heads[] = {"2024新款", "正品", "官方旗舰店同款", "爆款", "包邮", "夏季", "加厚",
                             "韩版",     "日系", "高端",           "特价", "网红", "ins风"};
const char* const tails[] = {"女士百搭", "男款休闲", "学生款",   "大码宽松", "家用",   "便携式",
                             "送礼盒装", "特价清仓", "官方正品", "简约",     "耐用款", "升级版"};
const char* const extras[] = {"", "", "", " 现货速发", " 限时折扣", " 买一送一", " 顺丰包邮"};

// The number N of a word "pagesN" at the start of the keyword or after a space, or -1.
int pagesWord(std::string_view keyword) {
    for (std::size_t at = keyword.find("pages"); at != std::string_view::npos;
         at = keyword.find("pages", at + 1)) {
        if (at != 0 && keyword[at - 1] != ' ')
            continue;
        std::size_t end = at + 5;
        int pages = 0;
        while (end < keyword.size() && keyword[end] >= '0' && keyword[end] <= '9' && pages < 10000)
            pages = pages * 10 + (keyword[end++] - '0');
        if (end > at + 5)
            return pages;
    }
    return -1;
}

// Listings at these places of every page carry real-shaped data: titles with characters code page 936
// lacks or with the words of the marketplace's block pages. The paid listings, which link through the
// advertising click address, sit where the page's shape puts them.
constexpr int foreignTitlePlace = 7;
constexpr int punishTitlePlace = 19;
constexpr int denyTitlePlace = 31;
// A listing at this place has no picture and an empty location, one at the next no payer text: the
// page data leaves out what an item does not have.
constexpr int barePlace = 13;
constexpr int unsoldLookPlace = 37;

// The picture address of a listing as the page data writes it, without a scheme.
std::string pictureAddress(const std::string& host, const std::string& nid) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    Rng rng(hashText(nid) ^ 0x91c7);
    std::string id;
    for (int i = 0; i < 13; ++i)
        id += alphabet[rng.below(62)];
    return "//img." + host + "/bao/uploaded/i" + std::to_string(1 + rng.below(4)) + "/" + nid + "/O1CN01" +
           id + "_!!0-item_pic.jpg";
}

// The advertising click address of a paid listing: the keyword in the search box's encoding, and
// a base64 token (with its "/", "+" and "=" padding), all percent-encoded as the marketplace
// writes them.
std::string clickAddress(const std::string& host, std::string_view keyword, const std::string& nid,
                         std::uint64_t salt = 0) {
    static const char base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string token;
    std::uint64_t bits = mixBits(hashText(nid) ^ 0xc11c ^ salt);
    for (int i = 1; i <= 60; ++i, bits = i % 10 == 0 ? mixBits(bits) : bits >> 6) {
        token += base64[bits % 64];
        if (i == 20 || i == 40)
            token += i == 20 ? '/' : '+';
    }
    token += "==";
    return "https://click.simba." + host + "/cc_im?p=" + percentEncode(utf8ToGbk(keyword)) +
           "&s=" + std::to_string(2000000000ull + mixBits(hashText(nid)) % 999999999ull) +
           "&k=633&e=" + percentEncode(token);
}

// The spm value a card's click address carries, from the item alone so that any page shows the same.
std::string spmOf(const std::string& nid) {
    return "a21n57.1.item." + std::to_string(1 + mixBits(hashText(nid) ^ 0x59a) % 48);
}

std::string makeNid(Rng& rng) {
    char text[16];
    std::snprintf(text, sizeof text, "6%011llu", static_cast<unsigned long long>(rng.below(100000000000ull)));
    return text;
}

} // namespace

const PageShape& classicShape() {
    static const PageShape shape{resultPageSize, {3, 26}, false};
    return shape;
}

const PageShape& modernShape() {
    // 13 of the 48 cards of a page of today's search are paid.
    static const PageShape shape{modernPageSize, {0, 2, 5, 9, 12, 16, 21, 25, 30, 34, 39, 43, 46}, true};
    return shape;
}

int defaultListingCount(std::string_view keyword, int pageSize) {
    if (keyword.empty() || keyword.starts_with("nohits"))
        return 0;
    if (const int pages = pagesWord(keyword); pages >= 0)
        return std::min(pages, maxCataloguePages) * pageSize;
    const std::uint64_t h = mixBits(hashText(keyword));
    const int pages = static_cast<int>(2 + h % 99);
    return pages * pageSize - static_cast<int>((h >> 20) % static_cast<std::uint64_t>(pageSize));
}

PagerForm defaultPagerForm(std::string_view keyword) {
    if (keyword.starts_with("oldpager"))
        return PagerForm::MaxOnly;
    if (keyword.starts_with("nopager"))
        return PagerForm::None;
    return PagerForm::TotalPage;
}

std::vector<Listing> buildListings(std::string_view keyword, int count, std::string_view domain,
                                   const ShopLookup& shopOf, const PageShape& shape) {
    std::vector<Listing> listings;
    listings.reserve(static_cast<std::size_t>(std::max(count, 0)));
    Rng rng(hashText(keyword));
    std::unordered_set<std::string> taken;
    const std::string host(domain);
    std::optional<std::size_t> lastTmall; ///< of the page being built
    for (int i = 0; i < count; ++i) {
        Listing listing;
        do {
            listing.nid = makeNid(rng);
        } while (!taken.insert(listing.nid).second);
        const std::string head = rng.pick(heads);
        const std::string tail = rng.pick(tails);
        std::string extra = rng.pick(extras);
        const int place = i % shape.size;
        if (place == foreignTitlePlace)
            extra = " 한정판 🔥";
        else if (place == punishTitlePlace)
            extra = " punish联名";
        else if (place == denyTitlePlace)
            extra = " 访问被拒绝款";
        listing.rawTitle = head + std::string(keyword) + tail + extra;
        listing.rawTitleField = jsonEscape(listing.rawTitle);
        listing.shopId = shopOfItem(listing.nid);
        const ShopSettings shop = shopOf(listing.shopId);
        listing.tmall = shop.layout != ShopLayout::Plain;
        listing.nick = shop.nick;
        listing.userId = sellerUserId(listing.shopId);
        listing.itemUrl = (listing.tmall ? "//detail.tmall." : "//item.") + host +
                          "/item.htm?id=" + listing.nid + "&ns=1&abbucket=" + std::to_string(rng.below(20));
        listing.detailUrl = listing.itemUrl;
        listing.paid =
            std::find(shape.paidPlaces.begin(), shape.paidPlaces.end(), place) != shape.paidPlaces.end();
        if (listing.paid)
            listing.detailUrl = clickAddress(host, keyword, listing.nid);
        listing.detailUrlField = jsonEscape(listing.detailUrl);
        listing.viewPrice = itemPrice(listing.nid);
        listing.sales = itemSales(listing.nid).sales;
        listing.viewSales = place == unsoldLookPlace ? std::string() : viewSalesText(listing.sales);
        listing.location = place == barePlace ? std::string() : shopLocation(listing.shopId);
        listing.picUrl = place == barePlace ? std::string() : pictureAddress(host, listing.nid);
        listing.shopLink = "//shop" + listing.shopId + "." + host;
        listing.shopName = shopDisplayName(listing.shopId, shop);
        listing.shopTag = shopTag(listing.shopId);
        listing.appUid = shopAppUid(listing.shopId);
        listing.storeUrl = "//store." + host + "/shop/view_shop.htm?appUid=" + listing.appUid;
        listing.cardUrl = listing.paid
                              ? listing.detailUrl + "&id=" + listing.nid + "&spm=" + spmOf(listing.nid)
                              : listing.itemUrl;
        // A paid card's shop link goes through a click address of its own, which names no item.
        listing.cardShopUrl = listing.paid ? clickAddress(host, keyword, listing.nid, 0x5409) +
                                                 "&spm=" + spmOf(listing.nid) + ".shop"
                                           : listing.storeUrl;
        if (listing.tmall)
            lastTmall = listings.size();
        listings.push_back(std::move(listing));
        if (shape.lastTmallShowsNoSales && (place == shape.size - 1 || i == count - 1)) {
            // Tmall flagship stores often show no sales on their cards.
            if (lastTmall) {
                listings[*lastTmall].viewSales.clear();
            }
            lastTmall.reset();
        }
    }
    return listings;
}

std::vector<std::size_t> selectListings(const std::vector<Listing>& listings, const SearchOptions& options) {
    std::vector<std::size_t> kept;
    kept.reserve(listings.size());
    for (std::size_t i = 0; i < listings.size(); ++i) {
        const Listing& listing = listings[i];
        const double price = std::strtod(listing.viewPrice.c_str(), nullptr);
        if (options.tmallOnly && !listing.tmall)
            continue;
        if ((options.minPrice && price < *options.minPrice) ||
            (options.maxPrice && price > *options.maxPrice))
            continue;
        kept.push_back(i);
    }
    if (options.bySales)
        std::stable_sort(kept.begin(), kept.end(),
                         [&](std::size_t a, std::size_t b) { return listings[a].sales > listings[b].sales; });
    return kept;
}

namespace {

std::optional<double> priceBound(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

void readPriceFilter(std::string_view filter, SearchOptions& options) {
    const std::string_view prefix = "reserve_price[";
    if (!filter.starts_with(prefix) || !filter.ends_with("]"))
        return;
    const std::string range(filter.substr(prefix.size(), filter.size() - prefix.size() - 1));
    const std::size_t comma = range.find(',');
    if (comma != std::string::npos) {
        options.minPrice = priceBound(range.substr(0, comma));
        options.maxPrice = priceBound(range.substr(comma + 1));
    }
}

int pagesFor(std::size_t listingCount, bool capped, int pageSize) {
    const auto size = static_cast<std::size_t>(pageSize);
    const auto pages = static_cast<int>((listingCount + size - 1) / size);
    return capped ? std::min(pages, maxResultPages) : pages;
}

} // namespace velmora::market
