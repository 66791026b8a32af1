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

/// A card class: its name in the page's script, its prefix, and the prefix after the redesign.
struct CardClass {
    const char* key;
    const char* prefix;
    const char* drifted;
};

const CardClass cardClasses[] = {
    {"card", "doubleCardWrapper--", "itemCard--"},
    {"mainPic", "mainPic--", "coverImage--"},
    {"title", "title--", "cardTitle--"},
    {"priceInt", "priceInt--", "priceWhole--"},
    {"priceFloat", "priceFloat--", "priceCents--"},
    {"realSales", "realSales--", "dealCount--"},
    {"tmallIcon", "tmallIcon--", "mallBadge--"},
    {"shopName", "shopName--", "storeName--"},
    {"procity", "procity--", "shipFrom--"},
    {"next", "next-next--", "pageNext--"},
    {"noResult", "noResult--", "emptyResult--"},
};

std::string jsonText(std::string_view text) {
    return "\"" + jsonEscape(text) + "\"";
}

// The page's script. MD5 over the UTF-8 bytes signs each data API call, as the marketplace's own
// request library does; CLASSES, DOMAIN and the constants are filled in below.
constexpr std::string_view pageScript = R"js((function () {
  'use strict';
  var cls = CLASSES;
  var apiBase = '//h5api.m.DOMAIN' + 'API_PATH';
  var appKey = 'APP_KEY', apiName = 'API_NAME';
  var K = [-680876936,-389564586,606105819,-1044525330,-176418897,1200080426,-1473231341,-45705983,
    1770035416,-1958414417,-42063,-1990404162,1804603682,-40341101,-1502002290,1236535329,-165796510,
    -1069501632,643717713,-373897302,-701558691,38016083,-660478335,-405537848,568446438,-1019803690,
    -187363961,1163531501,-1444681467,-51403784,1735328473,-1926607734,-378558,-2022574463,1839030562,
    -35309556,-1530992060,1272893353,-155497632,-1094730640,681279174,-358537222,-722521979,76029189,
    -640364487,-421815835,530742520,-995338651,-198630844,1126891415,-1416354905,-57434055,1700485571,
    -1894986606,-1051523,-2054922799,1873313359,-30611744,-1560198380,1309151649,-145523070,
    -1120210379,718787259,-343485551];
  var S = [7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21];
  function md5(text) {
    var bytes = unescape(encodeURIComponent(text)), n = bytes.length, words = [], i;
    var total = (((n + 8) >> 6) + 1) * 16;
    for (i = 0; i < total; i++) words[i] = 0;
    for (i = 0; i < n; i++) words[i >> 2] |= bytes.charCodeAt(i) << ((i % 4) * 8);
    words[n >> 2] |= 0x80 << ((n % 4) * 8);
    words[total - 2] = n * 8;
    var a = 0x67452301, b = -271733879, c = -1732584194, d = 0x10325476;
    for (var block = 0; block < total; block += 16) {
      var A = a, B = b, C = c, D = d;
      for (i = 0; i < 64; i++) {
        var round = i >> 4, f, g;
        if (round === 0) { f = (B & C) | (~B & D); g = i; }
        else if (round === 1) { f = (D & B) | (~D & C); g = (5 * i + 1) % 16; }
        else if (round === 2) { f = B ^ C ^ D; g = (3 * i + 5) % 16; }
        else { f = C ^ (B | ~D); g = (7 * i) % 16; }
        var s = S[round * 4 + (i % 4)], x = (A + f + K[i] + words[block + g]) | 0;
        A = D; D = C; C = B;
        B = (B + ((x << s) | (x >>> (32 - s)))) | 0;
      }
      a = (a + A) | 0; b = (b + B) | 0; c = (c + C) | 0; d = (d + D) | 0;
    }
    var hex = '';
    [a, b, c, d].forEach(function (v) {
      for (var j = 0; j < 4; j++) hex += ('0' + ((v >>> (j * 8)) & 255).toString(16)).slice(-2);
    });
    return hex;
  }
  function cookie(name) {
    var found = document.cookie.match(new RegExp('(?:^|; )' + name + '=([^;]*)'));
    return found ? decodeURIComponent(found[1]) : '';
  }
  function el(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  var query = new URLSearchParams(location.search);
  var page = Math.max(1, parseInt(query.get('page') || '1', 10) || 1);
  var serial = 0;
  function call(data, retried) {
    var token = cookie('_m_h5_tk').split('_')[0];
    var t = String(Date.now());
    var callback = 'mtopjsonp' + (++serial);
    var script = document.createElement('script');
    window[callback] = function (answer) {
      delete window[callback];
      script.remove();
      var ret = (answer.ret && answer.ret[0]) || '';
      if (ret.indexOf('FAIL_SYS_TOKEN_EXOIRED') === 0 && !retried) return call(data, true);
      if (ret.indexOf('FAIL_SYS_USER_VALIDATE') === 0) { location.href = answer.data.url; return; }
      if (ret.indexOf('SUCCESS') !== 0) {
        document.getElementById('content_items_wrapper').appendChild(el('div', 'error', ret));
        return;
      }
      render(answer.data);
    };
    script.src = apiBase + '?jsv=2.6.1&appKey=' + appKey + '&t=' + t + '&sign=' +
      md5(token + '&' + t + '&' + appKey + '&' + data) + '&api=' + apiName +
      '&v=2.0&type=jsonp&dataType=jsonp&callback=' + callback + '&data=' + encodeURIComponent(data);
    document.head.appendChild(script);
  }
  function card(item) {
    var a = el('a', cls.card);
    a.setAttribute('href', item.auctionURL);
    a.target = '_blank';
    var picture = el('div', 'picture');
    var img = el('img', cls.mainPic);
    img.setAttribute('src', item.pic_path);
    picture.appendChild(img);
    a.appendChild(picture);
    var title = el('div', cls.title), words = el('span');
    words.innerHTML = item.title;
    title.appendChild(words);
    a.appendChild(title);
    var price = el('div', 'price'), dot = item.price.indexOf('.');
    price.appendChild(el('span', 'unit', '¥'));
    price.appendChild(el('span', cls.priceInt, dot < 0 ? item.price : item.price.slice(0, dot)));
    price.appendChild(el('span', cls.priceFloat, dot < 0 ? '' : item.price.slice(dot)));
    price.appendChild(el('span', cls.realSales, item.realSales));
    a.appendChild(price);
    var shop = el('div', 'shop');
    if (item.isTmall) {
      var icon = el('img', cls.tmallIcon);
      icon.setAttribute('src', '//img.DOMAIN/tps/tmall-icon.png');
      shop.appendChild(icon);
    }
    var name = el('a', cls.shopName, item.nick);
    name.setAttribute('href', item.shopLink);
    shop.appendChild(name);
    a.appendChild(shop);
    a.appendChild(el('div', cls.procity, item.procity));
    return a;
  }
  function go(number) {
    query.set('page', String(number));
    location.search = query.toString();
  }
  function render(data) {
    var items = data.itemsArray || [], info = data.mainInfo, cards = document.createDocumentFragment();
    if (!items.length) cards.appendChild(el('div', cls.noResult, '没有找到相关的宝贝'));
    items.forEach(function (item) { cards.appendChild(card(item)); });
    var pager = el('div', 'pager');
    var previous = el('button', 'next-prev', '上一页');
    previous.disabled = info.page <= 1;
    previous.addEventListener('click', function () { go(info.page - 1); });
    var next = el('button', cls.next, '下一页');
    next.disabled = info.page >= info.totalPage;
    next.addEventListener('click', function () { go(info.page + 1); });
    pager.appendChild(previous);
    pager.appendChild(el('span', 'current', info.page + ' / ' + info.totalPage));
    pager.appendChild(next);
    document.getElementById('content_items_wrapper').appendChild(cards);
    document.getElementById('pager').appendChild(pager);
  }
  // As on the marketplace, the listings are asked for once the page itself has loaded.
  window.addEventListener('load', function () {
    var params = {page: page, n: 44, q: query.get('q') || '', tab: query.get('tab') || 'all',
                  sort: query.get('sort') || '_coefp', filter: query.get('filter') || ''};
    call(JSON.stringify({appId: '34385', params: JSON.stringify(params)}), false);
  });
})();
)js";

constexpr std::string_view pageStyle =
    "<style>body{font-family:sans-serif;margin:0;background:#f5f5f5;font-size:13px}"
    ".searchbar{background:#ff5000;padding:10px 16px}.searchbar input{width:320px;padding:4px}"
    "#content_items_wrapper{display:flex;flex-wrap:wrap;gap:10px;padding:12px 16px}"
    "#content_items_wrapper>a{display:block;width:150px;background:#fff;color:#333;text-decoration:none;"
    "padding:8px;border-radius:6px}#content_items_wrapper .picture img{display:block;width:100%;height:80px;"
    "background:#f0e6e0}#content_items_wrapper .price{color:#ff5000;margin:4px 0}"
    "#content_items_wrapper .price span:last-child{color:#999;margin-left:6px}"
    "#content_items_wrapper .shop img{width:12px;height:12px;background:#ff0036;margin-right:4px;"
    "vertical-align:middle}#content_items_wrapper .shop a{color:#666}"
    "#pager{padding:8px 16px 24px}#pager button{margin:0 6px}</style>\n";

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

int numberIn(const std::string& text, int fallback) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    return std::atoi(text.c_str());
}

ModernQuery queryFrom(std::string keyword, const std::string& page, const std::string& tab,
                      const std::string& sort, const std::string& filter) {
    ModernQuery query;
    query.keyword = std::move(keyword);
    query.page = std::max(1, numberIn(page, 1));
    query.options.tmallOnly = tab == "mall";
    query.options.bySales = sort.find("sale") != std::string::npos;
    readPriceFilter(filter, query.options);
    return query;
}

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
    const std::size_t at = keyword.empty() ? std::string::npos : title.find(keyword);
    if (at == std::string::npos)
        return htmlEscape(title);
    return htmlEscape(title.substr(0, at)) + "<span class=H>" + htmlEscape(keyword) + "</span>" +
           htmlEscape(title.substr(at + keyword.size()));
}

} // namespace

ModernQuery modernQueryOfAddress(std::string_view query) {
    return queryFrom(percentDecode(queryValue(query, "q"), true), queryValue(query, "page"),
                     queryValue(query, "tab"), percentDecode(queryValue(query, "sort"), true),
                     percentDecode(queryValue(query, "filter"), true));
}

std::optional<ModernQuery> modernQueryOfData(std::string_view data) {
    const nlohmann::json outer = nlohmann::json::parse(data, nullptr, false);
    if (!outer.is_object() || !outer.contains("params") || !outer["params"].is_string())
        return std::nullopt;
    const nlohmann::json params = nlohmann::json::parse(outer["params"].get<std::string>(), nullptr, false);
    if (!params.is_object())
        return std::nullopt;
    return queryFrom(stringField(params, "q"), stringField(params, "page"), stringField(params, "tab"),
                     stringField(params, "sort"), stringField(params, "filter"));
}

std::string modernSearchPage(const std::string& domain, const std::string& keyword,
                             const ModernSettings& layout) {
    std::string classes = "{";
    for (const CardClass& entry : cardClasses) {
        classes += std::string(classes.size() > 1 ? "," : "") + "\"" + entry.key + "\":\"" +
                   (layout.layoutDrift ? entry.drifted : entry.prefix) + jsonEscape(layout.layoutHash) + "\"";
    }
    classes += "}";
    std::string script(pageScript);
    replaceAll(script, "CLASSES", classes);
    replaceAll(script, "API_PATH", std::string(dataApiPath));
    replaceAll(script, "APP_KEY", std::string(dataApiAppKey));
    replaceAll(script, "API_NAME", std::string(dataApiName));
    replaceAll(script, "DOMAIN", domain);
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           // The data API is told which page called it: a solved slider returns there.
           "<meta name=\"referrer\" content=\"no-referrer-when-downgrade\">\n<title>" +
           htmlEscape(keyword) + "_淘宝搜索</title>\n" + std::string(pageStyle) +
           "</head>\n<body>\n<div id=\"root\">\n<div class=\"searchbar\"><form action=\"//s." + domain +
           "/search\"><input name=\"q\" value=\"" + htmlEscape(keyword) +
           "\"> <button type=\"submit\">搜索</button></form></div>\n"
           "<div id=\"content_items_wrapper\"></div>\n<div id=\"pager\"></div>\n</div>\n<script>\n" +
           script + "</script>\n</body>\n</html>\n";
}

std::string dataApiListings(const std::string& callback, const ModernResults& results,
                            const std::string& keyword) {
    std::string items;
    for (const Listing* listing : results.listings) {
        if (!items.empty())
            items += ",";
        items += "{\"item_id\":\"" + listing->nid +
                 "\",\"title\":" + jsonText(highlightedTitle(listing->rawTitle, keyword)) +
                 ",\"auctionURL\":" + jsonText(listing->itemUrl) +
                 ",\"pic_path\":" + jsonText(listing->picUrl) + ",\"price\":\"" + listing->viewPrice +
                 "\",\"realSales\":" + jsonText(modernSalesText(listing->nid, listing->sales)) +
                 ",\"procity\":" + jsonText(listing->location) + ",\"nick\":" + jsonText(listing->nick) +
                 ",\"isTmall\":" + (listing->tmall ? "true" : "false") +
                 ",\"shopLink\":" + jsonText(listing->shopLink) + "}";
    }
    return callback + "({\"api\":\"" + std::string(dataApiName) + "\",\"data\":{\"itemsArray\":[" + items +
           "],\"mainInfo\":{\"page\":" + std::to_string(results.page) +
           ",\"pageSize\":44,\"totalPage\":" + std::to_string(results.totalPage) +
           ",\"totalResults\":" + std::to_string(results.totalCount) + "}},\"ret\":[" +
           jsonText(dataApiSuccess) + "],\"v\":\"2.0\"})";
}

std::string dataApiFailure(const std::string& callback, std::string_view ret) {
    return callback + "({\"api\":\"" + std::string(dataApiName) + "\",\"data\":{},\"ret\":[" + jsonText(ret) +
           "],\"v\":\"2.0\"})";
}

std::string dataApiSlider(const std::string& callback, const std::string& checkAddress) {
    return callback + "({\"api\":\"" + std::string(dataApiName) +
           "\",\"data\":{\"url\":" + jsonText(checkAddress) +
           "},\"ret\":[\"FAIL_SYS_USER_VALIDATE\",\"RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试\"],\"v\":"
           "\"2.0\"})";
}

std::string modernSalesText(std::string_view itemId, int sales) {
    // Cards round the figure down and say "+"; some count deliveries instead of payers.
    std::string figure;
    if (sales < 100)
        figure = std::to_string(sales);
    else if (sales < 1000)
        figure = std::to_string(sales / 100 * 100) + "+";
    else if (sales < 10000)
        figure = std::to_string(sales / 1000 * 1000) + "+";
    else
        figure = std::to_string(sales / 10000) + "万+";
    return figure + (mixBits(hashText(itemId) ^ 0x5a1e5) % 5 == 0 ? "人收货" : "人付款");
}

std::string jsonpCallback(const std::string& requested, const std::string& fallback) {
    const bool plainName = !requested.empty() && requested.size() < 64 &&
                           std::all_of(requested.begin(), requested.end(), [](char c) {
                               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                      (c >= '0' && c <= '9') || c == '_' || c == '.';
                           });
    return plainName ? requested : fallback;
}

} // namespace velmora::market
