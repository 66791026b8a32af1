/*
 * Builds the storefront pages of a simulated seller shop: the home page, an item's detail page,
 * the search-page shell, and the JSONP answer that fills that shell. Every item id, link, price,
 * sales figure and counter comes from the shop or item id through hashText and the catalogue
 * helpers; this file keeps no state between calls. shopPageItems is the shared core: it clamps the
 * page, picks the layout through shopPageIsTmall, and builds the ShopItem records that itemBlock
 * and shopHomePage render. shopSearchPage only carries the hidden async-search address from
 * asyncSearchValue; shopItemAnswer then returns the item grid and pagination wrapped in
 * callback("...").
 */
#include "market/ShopPages.h"

#include "market/Escaping.h"
#include "market/ItemFacts.h"
#include "market/Random.h"

#include <algorithm>
#include <cstdio>

namespace velmora::market {

namespace {

// The hash is reduced mod 8999999999 and added to 10000000000, so the id always has 11 digits
// (10000000000 to 18999999998). shopSearchPage and asyncSearchValue both call this, so the
// data-widgetid attribute and the mid and wid parameters agree for the same shopId.
std::string widgetId(const std::string& shopId) {
    return std::to_string(10000000000ull + hashText(shopId) % 8999999999ull);
}

// Non-ASCII handles travel percent-encoded in data-nick; plain ASCII ones as they are.
std::string dataNick(const std::string& nick) {
    return percentEncode(nick);
}

// For example, shopId "123" with domain "market.localhost" gives "shop123.tmall.market.localhost"
// when tmall and "shop123.market.localhost" otherwise. A port in the domain stays at the end of
// the host.
std::string shopHost(const std::string& shopId, bool tmall, const std::string& domain) {
    return "shop" + shopId + (tmall ? ".tmall." : ".") + domain;
}

// The title is inserted as given, so callers escape it first. The pageId is a 10-digit number from
// 1000000000 to 1899999998, derived from the shop id.
std::string pageHead(const std::string& title, const std::string& shopId, const std::string& domain) {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"gb18030\">\n"
           "<meta name=\"microscope-data\" content=\"pageId=" +
           std::to_string(1000000000ull + hashText(shopId) % 899999999ull) +
           ";prototypeId=2;siteCategory=1;shopId=" + shopId + ";userid=" + sellerUserId(shopId) +
           ";\">\n<title>" + title + "</title>\n<link rel=\"stylesheet\" href=\"//g." + domain +
           "/shop/base.css\">\n</head>\n";
}

// Every layout other than Plain counts as Tmall here, so an Alternating shop's header points at
// the tmall host on every page. The nick is HTML-escaped in the visible name and percent-encoded
// in data-nick and data-tnick. invalidBytes follows the escaped nick unchanged.
std::string shopHeader(const std::string& shopId, const ShopSettings& shop, const std::string& domain,
                       const std::string& invalidBytes) {
    const bool tmall = shop.layout != ShopLayout::Plain;
    const std::string home = "//" + shopHost(shopId, tmall, domain);
    return "<div id=\"hd\" class=\"shop-hd\">\n<div class=\"shop-summary\">\n<a class=\"shop-name\" href=\"" +
           home + "/\"><span>" + htmlEscape(shop.nick) + invalidBytes +
           "</span></a>\n<span class=\"J_WangWang wangwang\" data-nick=\"" + dataNick(shop.nick) +
           "\" data-tnick=\"" + dataNick(shop.nick) +
           "\" data-display=\"inline\" data-icon=\"large\"></span>\n<span class=\"shop-rank\">" +
           (tmall ? "天猫" : "信誉") + "</span> <span class=\"locus\">" + shopLocation(shopId) +
           "</span>\n</div>\n<ul class=\"shop-nav\">\n<li><a href=\"" + home +
           "/\">首页</a></li>\n<li><a href=\"" + home +
           "/search.htm?search=y\">所有宝贝</a></li>\n</ul>\n</div>\n";
}

// Plain links carry only the id. Tmall links add rn, which is two 16-digit hex words from mixBits
// applied once and then twice, and abbucket, the same hash mod 20 (0 to 19). The 40-byte buffer
// holds the 32 digits plus the terminator.
std::string itemLink(const std::string& itemId, bool tmall, const std::string& domain) {
    if (!tmall)
        return "//item." + domain + "/item.htm?id=" + itemId;
    const std::uint64_t h = mixBits(hashText(itemId) ^ 0x7e11);
    char rn[40];
    std::snprintf(rn, sizeof rn, "%016llx%016llx", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(mixBits(h)));
    return "//detail.tmall." + domain + "/item.htm?id=" + itemId + "&rn=" + rn +
           "&abbucket=" + std::to_string(h % 20);
}

// Renders one item as a <dl> with CRLF line ends. titleTail goes unescaped after the escaped
// title, and item.link goes into the href attributes as it is. The sales div is left out whenever
// saleNum is empty.
std::string itemBlock(const ShopItem& item, bool tmall, const std::string& domain,
                      const std::string& titleTail) {
    const std::string title = htmlEscape(item.title);
    std::string html =
        "<dl class=\"item \" data-id=\"" + item.id + "\">\r\n<dt class=\"photo\">\r\n<a href=\"" + item.link +
        "\" target=\"_blank\">\r\n<img alt=\"" + title + "\" src=\"//img." + domain + "/bao/uploaded/" +
        item.id + ".jpg_240x240.jpg\">\r\n</a>\r\n</dt>\r\n<dd class=\"detail\">\r\n";
    const std::string price =
        "<div class=\"cprice-area\"><span class=\"symbol\">&yen;</span><span class=\"c-price\">" +
        item.price + " </span></div>\r\n";
    if (tmall) {
        // substr(1, 5) needs an id of at least one character, or it throws std::out_of_range; a
        // shorter id simply yields fewer characters after "d".
        html += "<a class=\"item-name\" data-spm-click=\"gostr=/tmallshop;locaid=d" + item.id.substr(1, 5) +
                "\" href=\"" + item.link + "\" target=\"_blank\">" + title + titleTail + "</a>\r\n" +
                "<div class=\"attribute\">\r\n" + price;
        if (!item.saleNum.empty())
            html += "<div class=\"sale-area\">月销量：<span class=\"sale-num\">" + item.saleNum +
                    "</span></div>\r\n";
        html += "</div>\r\n";
    } else {
        html += "<a class=\"item-name\" href=\"" + item.link + "\" target=\"_blank\">" + title + titleTail +
                "</a>  \r\n" + price;
        if (!item.saleNum.empty())
            html += "<div class=\"sale-area\">已售：<span class=\"sale-num\">" + item.saleNum +
                    "</span>笔</div>\r\n";
    }
    // The review count is the id's hash mod 500 (0 to 499). Appending "&on_comment=1" relies on
    // the link already having a query, which both forms built by itemLink have.
    html += "</dd>\r\n<dd class=\"rates\"><a href=\"" + item.link +
            "&on_comment=1\" target=\"_blank\">评价: " + std::to_string(hashText(item.id) % 500) +
            "</a></dd>\r\n</dl>\r\n";
    return html;
}

// The previous-page link appears only above page 1 and the next-page link only below lastPage. On
// page 1 of 3, for example, the output is page-cur 1 plus a next link with pageNo=2; a single-page
// shop shows only the number.
std::string pagination(const std::string& shopId, bool tmall, int page, int lastPage,
                       const std::string& domain) {
    // Tmall storefronts link back to their own search page under the Tmall domain: the marker of that layout.
    const std::string search = "//" + shopHost(shopId, tmall, domain) + "/search.htm?search=y";
    std::string html = "<div class=\"pagination\">\r\n";
    if (page > 1)
        html += "<a class=\"J_SearchAsync prev\" href=\"" + search + "&pageNo=" + std::to_string(page - 1) +
                "#anchor\">上一页</a>\r\n";
    html += "<span class=\"page-cur\">" + std::to_string(page) + "</span>\r\n";
    if (page < lastPage)
        html += "<a class=\"J_SearchAsync next\" href=\"" + search + "&pageNo=" + std::to_string(page + 1) +
                "#anchor\">下一页</a>\r\n";
    return html + "</div>\r\n";
}

} // namespace

// Ceiling division with a page size of at least 1. For example, 45 items at 20 per page gives
// (45+19)/20 = 3. A shop with zero items still has one page.
int shopLastPage(const ShopSettings& shop) {
    const int size = std::max(shop.pageSize, 1);
    return std::max(1, (shop.itemCount + size - 1) / size);
}

bool shopPageIsTmall(const ShopSettings& shop, int page) {
    switch (shop.layout) {
    case ShopLayout::Plain:
        return false;
    case ShopLayout::Tmall:
        return true;
    case ShopLayout::Alternating:
        // In the Alternating layout, odd pages use the Tmall form and even pages the plain form.
        // The return after the switch covers values outside the three enumerators.
        return page % 2 == 1;
    }
    return false;
}

std::vector<ShopItem> shopPageItems(const std::string& shopId, const ShopSettings& shop, int page,
                                    const std::string& domain) {
    // Because the page is clamped, page 0 returns page 1 and any page past the end returns the
    // last page, never an empty list while items exist.
    const int effective = std::clamp(page, 1, shopLastPage(shop));
    const bool tmall = shopPageIsTmall(shop, effective);
    const int size = std::max(shop.pageSize, 1);
    std::vector<ShopItem> items;
    // The indices run from (effective-1)*size up to min(itemCount, effective*size) - 1. For
    // example, page 3 of 45 items at 20 per page covers indices 40 to 44.
    for (int index = (effective - 1) * size; index < std::min(shop.itemCount, effective * size); ++index) {
        ShopItem item;
        item.id = shopItemId(shopId, index);
        item.link = itemLink(item.id, tmall, domain);
        item.title = shopItemTitle(shopId, index);
        item.price = itemPrice(item.id);
        // When noSalesEvery is N > 0, each item whose (index+1) is a multiple of N keeps an empty
        // saleNum and saleFigure. With N = 3, that is indices 2, 5 and 8; their blocks show no
        // sales div.
        if (shop.noSalesEvery <= 0 || (index + 1) % shop.noSalesEvery != 0) {
            // From ten thousand on, the page writes the figure in 万, rounded down to tenths.
            const int sales = itemSales(item.id).sales;
            // Worked examples: 9999 stays "9999". 12345 gives tenths 12, so "1.2万" with saleFigure
            // "12000". 30000 gives tenths 30, so "3万" with no decimal point.
            const int tenths = sales / 1000;
            item.saleNum = sales < 10000 ? std::to_string(sales)
                                         : std::to_string(tenths / 10) +
                                               (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + "万";
            item.saleFigure = std::to_string(sales < 10000 ? sales : tenths * 1000);
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::string shopHomePage(const std::string& shopId, const ShopSettings& shop, const std::string& domain,
                         const std::string& invalidBytes) {
    std::string html =
        pageHead(htmlEscape(shop.nick) + "-首页-淘宝网", shopId, domain) + "<body class=\"shop\">\n" +
        shopHeader(shopId, shop, domain, invalidBytes) +
        "<div id=\"bd\">\n<div class=\"J_TModule\" data-title=\"宝贝推荐\">\n<ul class=\"shop-items\">\n";
    // Only page 1 is featured, cut to at most 8 entries. Unlike itemBlock, the link and title are
    // HTML-escaped here.
    const std::vector<ShopItem> featured = shopPageItems(shopId, shop, 1, domain);
    for (std::size_t i = 0; i < std::min<std::size_t>(featured.size(), 8); ++i)
        html += "<li><a href=\"" + htmlEscape(featured[i].link) + "\" target=\"_blank\">" +
                htmlEscape(featured[i].title) + "</a> <em>&yen;" + featured[i].price + "</em></li>\n";
    html += "</ul>\n</div>\n</div>\n</body>\n</html>\n";
    return html;
}

std::string itemPage(const std::string& itemId, const std::string& shopId, const ShopSettings& shop,
                     const std::string& domain, const std::string& invalidBytes) {
    // The header gets an empty string, so invalidBytes appears only once, after the item title.
    // The sales figure is the raw count from itemSales, not the 万 form used in shop listings.
    const std::string title = htmlEscape(itemTitle(itemId));
    return pageHead(title + "-淘宝网", shopId, domain) + "<body class=\"item\">\n" +
           shopHeader(shopId, shop, domain, std::string()) + "<div id=\"detail\" data-item-id=\"" + itemId +
           "\">\n<h3 class=\"tb-main-title\">" + title + invalidBytes +
           "</h3>\n<div class=\"tb-price\"><em>&yen;</em><strong>" + itemPrice(itemId) +
           "</strong></div>\n<div class=\"tb-sell-counter\">月销量 " +
           std::to_string(itemSales(itemId).sales) + "</div>\n<a class=\"enter-shop\" href=\"//" +
           shopHost(shopId, shop.layout != ShopLayout::Plain, domain) +
           "/\">进入店铺</a>\n</div>\n</body>\n</html>\n";
}

// The callback number and the second part of _ksTS each fall in 100 to 999, taken from different
// bits of the same hash. The separators are written as &amp; because the value is placed inside an
// HTML attribute.
std::string asyncSearchValue(const std::string& shopId) {
    const std::string wid = widgetId(shopId);
    const std::uint64_t h = hashText(shopId);
    const std::string callback = std::to_string(100 + h % 900);
    return "/i/asynSearch.htm?_ksTS=" + std::to_string(1717400000000ull + h % 99999999ull) + "_" +
           std::to_string(100 + (h >> 20) % 900) + "&amp;callback=jsonp" + callback + "&amp;mid=w-" + wid +
           "-0&amp;wid=" + wid + "&amp;path=/search.htm&amp;search=y";
}

std::string shopSearchPage(const std::string& shopId, const ShopSettings& shop, const std::string& domain,
                           bool signedIn, const std::string& invalidBytes) {
    std::string html = pageHead(htmlEscape(shop.nick) + "-淘宝网", shopId, domain) +
                       "<body class=\"shop\">\n" + shopHeader(shopId, shop, domain, invalidBytes);
    // Signed-out visitors get only a sign-in prompt. Its redirectURL is this shop's plain http
    // search address, percent-encoded, and never the tmall host.
    if (!signedIn) {
        const std::string self = "http://shop" + shopId + "." + domain + "/search.htm";
        return html +
               "<div id=\"bd\" class=\"login-required\">\n<p>亲，请先登录后再查看店铺宝贝。</p>\n"
               "<a class=\"login-link\" href=\"//login." +
               domain + "/member/login.jhtml?redirectURL=" + percentEncode(self) +
               "\">请登录</a>\n</div>\n</body>\n</html>\n";
    }
    const std::string wid = widgetId(shopId);
    // The signed-in page holds just the module shell and a loading placeholder. The listing
    // arrives later through the asynchronous address, which shopItemAnswer serves.
    return html + "<div id=\"bd\">\n<div class=\"J_TModule\" data-widgetid=\"" + wid + "\" id=\"shop" + wid +
           "\" data-componentid=\"4010\" data-title=\"宝贝列表\">\n"
           "<div class=\"skin-box tb-module tshop-pbsm tshop-pbsm-shop-item-list\">\n"
           "<input id=\"J_ShopAsynSearchURL\" type=\"hidden\" value=\"" +
           asyncSearchValue(shopId) +
           "\" />\n"
           "<div class=\"J_TItems\"><div class=\"loading\">加载中...</div></div>\n</div>\n</div>\n</div>\n"
           "</body>\n</html>\n";
}

std::string shopItemAnswer(const std::string& shopId, const ShopSettings& shop, int page,
                           const std::string& callback, const std::string& domain,
                           const std::string& invalidBytes) {
    const int lastPage = shopLastPage(shop);
    // The same clamp as in shopPageItems keeps the "n/last" label, the item list and the
    // pagination on one page number.
    const int effective = std::clamp(page, 1, lastPage);
    const bool tmall = shopPageIsTmall(shop, effective);
    const std::vector<ShopItem> items = shopPageItems(shopId, shop, effective, domain);
    std::string html =
        "\r\n<div class=\"shop-hesper-bd grid\">\r\n<div class=\"filter clearfix J_TFilter\">\r\n"
        "<p class=\"ui-page-s\"><b class=\"ui-page-s-len\">" +
        std::to_string(effective) + "/" + std::to_string(lastPage) + "</b></p>\r\n</div>\r\n";
    // The Tmall form uses the item5line1 grid and the plain form uses item4line1.
    html += "<div class=\"J_TItems\">\r\n<div class=\"item" + std::string(tmall ? "5line1" : "4line1") +
            "\">\r\n";
    if (items.empty())
        html += "<p class=\"item-not-found\">很抱歉，搜索结果为空</p>\r\n";
    for (std::size_t i = 0; i < items.size(); ++i)
        html += itemBlock(items[i], tmall, domain, i == 0 ? invalidBytes : std::string());
    html += "</div>\r\n" + pagination(shopId, tmall, effective, lastPage, domain) + "</div>\r\n</div>\r\n";
    // Only double quotes are escaped, so the HTML can sit inside the JavaScript string. For
    // example, class="item" becomes class=\"item\". An extra eighth of the size is reserved for
    // the added backslashes.
    std::string escaped;
    escaped.reserve(html.size() + html.size() / 8);
    for (char c : html) {
        if (c == '"')
            escaped += '\\';
        escaped += c;
    }
    // callback is placed before the parenthesis exactly as the caller passed it.
    return callback + "(\"" + escaped + "\")";
}

} // namespace velmora::market
