/*
 * Builds the HTML shell of the modern search page and the script it runs, filling the script's
 * __NAMES__ placeholders from the data API constants, the domain, the page size and the layout
 * settings. The page arrives with only a search bar, empty pager slots, a skeleton of placeholder
 * cards and an empty grid. Once the load event fires, the script makes a signed JSONP call for the
 * listings and builds every card, pager and extra cell with DOM calls. modernClasses supplies the
 * hashed class names to the script's cls object, and the stylesheet matches them by their
 * prefixes. The script finds its slots by element id, so the ids written by modernSearchPage and
 * the ones the script looks up must stay in step.
 */
#include "market/ModernSearchPage.h"

#include "market/Escaping.h"
#include "market/KeywordCatalogue.h"
#include "market/ModernSearch.h"

#include <algorithm>

namespace velmora::market {

namespace {

// The page's script. MD5 over the UTF-8 bytes signs each data API call, as the marketplace's own request
// library does; the __NAMES__ are filled in below. Every element is made by DOM calls: the card link holds
// the shop and chat links, a nesting that an HTML parser would undo, as the marketplace's own page does.
constexpr std::string_view pageScript = R"js((function () {
  'use strict';
  var cls = __CLASSES__;
  var apiBase = '//h5api.m.__DOMAIN__' + '__API_PATH__';
  var appKey = '__APP_KEY__', apiName = '__API_NAME__';
  var pageSize = __PAGE_SIZE__, batchGap = __BATCH_GAP__;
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
  function link(className, href) {
    var a = el('a', className);
    a.setAttribute('href', href);
    a.target = '_blank';
    return a;
  }
  var query = new URLSearchParams(location.search);
  var page = Math.max(1, parseInt(query.get('page') || '1', 10) || 1);
  var grid = document.getElementById('content_items_wrapper');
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
      // A failed call leaves the skeleton in place: the page never got its listings.
      if (ret.indexOf('SUCCESS') !== 0) return;
      render(answer.data);
    };
    script.onerror = function () { script.remove(); };
    script.src = apiBase + '?jsv=2.6.1&appKey=' + appKey + '&t=' + t + '&sign=' +
      md5(token + '&' + t + '&' + appKey + '&' + data) + '&api=' + apiName +
      '&v=2.0&type=jsonp&dataType=jsonp&callback=' + callback + '&data=' + encodeURIComponent(data);
    document.head.appendChild(script);
  }
  var entities = {'&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'", '&amp;': '&'};
  function unescapeHtml(text) {
    return text.replace(/&(?:lt|gt|quot|#39|amp);/g, function (entity) { return entities[entity]; });
  }
  // The data API marks the searched words with <span class=H>; every run of the title becomes a span.
  function titleRuns(html) {
    var runs = [], marked = /<span class=H>([\s\S]*?)<\/span>/g, last = 0, found;
    while ((found = marked.exec(html))) {
      if (found.index > last) runs.push({text: unescapeHtml(html.slice(last, found.index))});
      runs.push({text: unescapeHtml(found[1]), hit: true});
      last = marked.lastIndex;
    }
    if (last < html.length) runs.push({text: unescapeHtml(html.slice(last))});
    return runs;
  }
  function picture(item, index) {
    var wrapper = el('div', cls.picWrapper), img = el('img', cls.mainImg);
    if (item.pic_path) img.setAttribute('src', item.pic_path);
    // The first ten pictures are drawn at once, the rest as they scroll into view.
    if (index < 10) {
      var drawn = el('div', cls.mainPic);
      drawn.appendChild(img);
      wrapper.appendChild(drawn);
    } else {
      wrapper.appendChild(img);
    }
    return wrapper;
  }
  function title(item) {
    var box = el('div', cls.title), runs = titleRuns(item.title);
    box.setAttribute('title', runs.map(function (run) { return run.text; }).join(''));
    if (item.iconPic) {
      var badge = el('img', cls.iconPic);
      badge.setAttribute('src', item.iconPic.url);
      badge.setAttribute('width', String(item.iconPic.width));
      badge.setAttribute('height', String(item.iconPic.height));
      box.appendChild(badge);
    }
    runs.forEach(function (run) {
      var span = el('span', '', run.text);
      if (run.hit) span.style.color = '#ff5000';
      box.appendChild(span);
    });
    return box;
  }
  function price(item) {
    var row = el('div', cls.priceWrapper), dot = item.price.indexOf('.');
    var decimals = dot < 0 ? '' : item.price.slice(dot);
    row.appendChild(el('span', cls.unit, '¥'));
    row.appendChild(el('div', cls.priceInt, dot < 0 ? item.price : item.price.slice(0, dot)));
    row.appendChild(el('div', cls.priceFloat, /^\.0*$/.test(decimals) ? '' : decimals));
    if (item.realSales) row.appendChild(el('span', cls.realSales, item.realSales));
    (item.procity || '').split(' ').forEach(function (part) {
      if (!part) return;
      var place = el('div', cls.procity);
      place.appendChild(el('span', '', part));
      row.appendChild(place);
    });
    return row;
  }
  function shop(item) {
    var row = el('div', cls.shopInfo);
    var name = link(cls.shopName, item.shopInfo.url), text = el('div', cls.shopTextWrapper);
    if (item.shopTag) text.appendChild(el('span', cls.shopTagText, item.shopTag));
    text.appendChild(el('span', cls.shopNameText, item.shopInfo.title));
    name.appendChild(text);
    row.appendChild(name);
    var chat = link('ww-inline ww-online', 'https://amos.alicdn.__DOMAIN__/getcid.aw?v=3&groupid=0&s=1&' +
      'charset=utf-8&uid=' + encodeURIComponent(item.nick) + '&site=cntaobao&fromid=cntaobao');
    var light = el('span', 'ww-light ww-small');
    light.setAttribute('data-nick', item.nick);
    light.setAttribute('data-item', item.item_id);
    chat.appendChild(light);
    row.appendChild(chat);
    return row;
  }
  function cell(content) {
    var column = el('div', 'tbpc-col search-content-col');
    column.appendChild(content);
    return column;
  }
  function card(item, index) {
    var a = link(cls.card, item.auctionURL);
    a.id = 'item_id_' + item.item_id;
    a.setAttribute('data-spm', String(index + 1));
    var body = el('div', cls.cardContainer);
    body.appendChild(picture(item, index));
    body.appendChild(title(item));
    body.appendChild(price(item));
    body.appendChild(shop(item));
    a.appendChild(body);
    return cell(a);
  }
  function surveyCell() {
    var box = el('div', cls.surveyCard);
    box.appendChild(el('div', cls.surveyTitle, '您对当前的搜索结果满意吗？'));
    ['满意', '一般', '不满意'].forEach(function (answer) { box.appendChild(el('button', cls.surveyOption, answer)); });
    return cell(box);
  }
  function suggestCell() {
    var box = el('div', cls.suggestItemCard), keyword = query.get('q') || '';
    box.appendChild(el('div', cls.suggestTitle, '大家都在搜'));
    [' 新款', ' 2026', ' 旗舰店', ' 官方正品'].forEach(function (tail) {
      var words = keyword + tail;
      box.appendChild(link(cls.suggestWord, '//s.__DOMAIN__/search?page=1&q=' + encodeURIComponent(words)));
      box.lastChild.textContent = words;
    });
    return cell(box);
  }
  function go(number) {
    query.set('page', String(number));
    location.search = query.toString();
  }
  // The page numbers a pager shows: the first, the last and two on either side of the current; 0 for a gap.
  function pageNumbers(current, total) {
    var numbers = [];
    for (var n = 1; n <= total; n++) {
      if (n === 1 || n === total || Math.abs(n - current) <= 2) numbers.push(n);
      else if (numbers[numbers.length - 1] !== 0) numbers.push(0);
    }
    return numbers;
  }
  function button(className, label, target, enabled) {
    var b = el('button', 'next-btn next-medium next-btn-normal next-pagination-item ' + className);
    b.type = 'button';
    if (label) b.setAttribute('aria-label', label);
    if (enabled) b.addEventListener('click', function () { go(target); });
    else b.setAttribute('disabled', '');
    return b;
  }
  function pager(info) {
    var current = info.page, total = info.totalPage;
    var box = el('div', 'next-pagination next-medium next-normal'), pages = el('div', 'next-pagination-pages');
    var previous = button('next-prev', '', current - 1, current > 1);
    previous.appendChild(el('span', 'next-btn-helper', '上一页'));
    pages.appendChild(previous);
    var list = el('div', 'next-pagination-list');
    pageNumbers(current, total).forEach(function (n) {
      if (!n) { list.appendChild(el('span', 'next-pagination-ellipsis', '...')); return; }
      var number = button(n === current ? 'next-current' : '', '第' + n + '页，共' + total + '页', n, true);
      number.textContent = String(n);
      list.appendChild(number);
    });
    pages.appendChild(list);
    var next = button('next-next', '下一页，当前第' + current + '页', current + 1, current < total);
    next.appendChild(el('span', 'next-btn-helper', '下一页'));
    pages.appendChild(next);
    box.appendChild(pages);
    var display = el('span', 'next-pagination-display');
    display.appendChild(el('em', '', String(current)));
    display.appendChild(document.createTextNode('/' + total));
    box.appendChild(display);
    return box;
  }
  // The survey follows the eighth card and the suggestions the 32nd, when the page has more.
  function addCards(items, from, to) {
    var cells = document.createDocumentFragment();
    for (var i = from; i < to; i++) {
      cells.appendChild(card(items[i], i));
      if (i === 7 && items.length > 8) cells.appendChild(surveyCell());
      if (i === 31 && items.length > 32) cells.appendChild(suggestCell());
    }
    grid.appendChild(cells);
  }
  function render(data) {
    var items = data.itemsArray || [], info = data.mainInfo || {};
    var skeleton = document.getElementById('skeleton');
    if (skeleton) skeleton.remove();
    if (!items.length) {
      grid.appendChild(el('div', cls.noResult, '没有找到相关的宝贝'));
      return;
    }
    document.getElementById('pagerTop').appendChild(pager(info));
    document.getElementById('pagerBottom').appendChild(pager(info));
    // As on the marketplace, the cards come in two tasks: the first half with the data, the rest after.
    var half = Math.ceil(items.length / 2);
    addCards(items, 0, half);
    if (half < items.length) setTimeout(function () { addCards(items, half, items.length); }, batchGap);
  }
  // As on the marketplace, the listings are asked for once the page itself has loaded.
  window.addEventListener('load', function () {
    var params = {page: page, n: pageSize, q: query.get('q') || '', tab: query.get('tab') || 'all',
                  sort: query.get('sort') || '_coefp', filter: query.get('filter') || ''};
    call(JSON.stringify({appId: '34385', params: JSON.stringify(params)}), false);
  });
})();
)js";

// Hashed classes are matched by substring on their prefix, with [class*=priceWrapper--] next to
// the drifted [class*=priceRow--], so one sheet styles any build hash and both prefix sets of
// modernClasses. Renaming a prefix there needs the matching selector here. The price is split at
// its dot: "12.50" shows 12 and .50, while "12.00" and "12" show 12 and an empty cents part.
constexpr std::string_view pageStyle =
    "<style>body{font-family:sans-serif;margin:0;background:#f5f5f5;font-size:13px}"
    ".searchbar{background:#ff5000;padding:10px 16px}.searchbar input{width:320px;padding:4px}"
    "#content_items_wrapper,.boneClass_wrapper{display:flex;flex-wrap:wrap;gap:10px;padding:12px 16px}"
    ".search-content-col{width:190px;background:#fff;border-radius:6px;padding:8px;box-sizing:border-box}"
    ".search-content-col>a{display:block;color:#333;text-decoration:none}"
    ".search-content-col img{display:block;max-width:100%;min-height:80px;background:#f0e6e0}"
    ".search-content-col a a{color:#666}.ww-light{display:inline-block;width:14px;height:14px;"
    "background:#39f;border-radius:7px;vertical-align:middle}"
    ".boneClass_card{width:190px;height:220px;background:#fff;border-radius:6px;padding:8px;"
    "box-sizing:border-box}.boneClass_pic{height:120px;background:#eee}.boneClass_line{height:12px;"
    "margin-top:10px;background:#eee}.boneClass_short{width:60%}"
    ".next-pagination{padding:8px 16px}.next-pagination button{margin:0 3px}"
    ".next-pagination-pages,.next-pagination-list{display:inline}"
    // The price's parts, its sales and its place stand on one line, the title's badge before its words.
    ".search-content-col [class*=priceWrapper--],.search-content-col [class*=priceRow--]{display:flex;"
    "flex-wrap:wrap;align-items:baseline;gap:0 4px;color:#ff5000;margin:4px 0}"
    ".search-content-col [class*=realSales--],.search-content-col [class*=dealCount--],"
    ".search-content-col [class*=procity--],.search-content-col [class*=shipFrom--]{color:#999}"
    ".search-content-col img[class*=iconPic--],.search-content-col img[class*=mallBadge--]{display:inline;"
    "min-height:0;height:14px;width:auto;vertical-align:middle;margin-right:4px}</style>\n";

// The placeholders the page shows until its listings come.
std::string skeleton() {
    // Eight grey cards, each a picture block and two lines, the second one cut to 60% width by
    // boneClass_short.
    std::string cards;
    for (int i = 0; i < 8; ++i)
        cards +=
            "<div class=\"boneClass_card\"><div class=\"boneClass_pic\"></div><div class=\"boneClass_line\">"
            "</div><div class=\"boneClass_line boneClass_short\"></div></div>\n";
    // render() in the script removes the element with the id skeleton when an answer succeeds, so
    // a failed or unanswered call leaves these placeholders on screen. The wrapper shares the
    // grid's flex rule through .boneClass_wrapper.
    return "<div id=\"skeleton\" class=\"boneClass_wrapper\">\n" + cards + "</div>\n";
}

// Replaces every occurrence of `from` in place. The next search starts just after the inserted
// text, so a replacement that itself contains `from` is not scanned again. No match leaves `text`
// unchanged.
void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

// The table is a function-local static, built on the first call and returned as the same vector
// afterwards. Its string_views point at literals, so the entries stay valid for the whole run.
const std::vector<ModernClass>& modernClasses() {
    // Each key must match a cls.<key> that the script reads. el() sets no class when it gets
    // undefined, so a renamed key leaves its element without a class and without style rather than
    // failing. The second column is today's prefix and the third is the one used under
    // layoutDrift.
    static const std::vector<ModernClass> classes = {
        {"card", "doubleCardWrapperAdapt--", "itemCardAdapt--"},
        {"cardContainer", "cardContainer--", "cardBody--"},
        {"picWrapper", "mainPicAdaptWrapper--", "coverWrapper--"},
        {"mainPic", "mainPic--", "coverImage--"},
        {"mainImg", "mainImg--", "coverPhoto--"},
        {"title", "title--", "cardTitle--"},
        {"iconPic", "iconPic--", "mallBadge--"},
        {"priceWrapper", "priceWrapper--", "priceRow--"},
        {"unit", "unit--", "currency--"},
        {"priceInt", "priceInt--", "priceWhole--"},
        {"priceFloat", "priceFloat--", "priceCents--"},
        {"realSales", "realSales--", "dealCount--"},
        {"procity", "procity--", "shipFrom--"},
        {"shopInfo", "shopInfo--", "storeRow--"},
        {"shopName", "shopName--", "storeName--"},
        {"shopTextWrapper", "shopTextWrapper--", "storeText--"},
        {"shopTagText", "shopTagText--", "storeTag--"},
        {"shopNameText", "shopNameText--", "storeTitle--"},
        {"surveyCard", "surveyCard--", "feedbackCard--"},
        {"surveyTitle", "surveyTitle--", "feedbackTitle--"},
        {"surveyOption", "surveyOption--", "feedbackOption--"},
        {"suggestItemCard", "suggestItemCard--", "relatedSearch--"},
        {"suggestTitle", "suggestTitle--", "relatedTitle--"},
        {"suggestWord", "suggestWord--", "relatedWord--"},
        {"noResult", "noResult--", "emptyResult--"},
    };
    return classes;
}

std::string modernSearchPage(const std::string& domain, const std::string& keyword,
                             const ModernSettings& layout) {
    // The class map is written as a JSON object, which the script takes as the literal for cls.
    // With layoutHash "ab12" and no drift it begins
    // {"card":"doubleCardWrapperAdapt--ab12","cardContainer":"cardContainer--ab12",…}. With
    // layoutDrift the same keys get itemCardAdapt--ab12, cardBody--ab12 and so on.
    std::string classes = "{";
    for (const ModernClass& entry : modernClasses()) {
        // The comma goes before every entry but the first, since only then has classes grown past
        // its opening brace. Only the hash is JSON-escaped; keys and prefixes are literals from
        // modernClasses.
        classes += std::string(classes.size() > 1 ? "," : "") + "\"" + std::string(entry.key) + "\":\"" +
                   std::string(layout.layoutDrift ? entry.drifted : entry.prefix) +
                   jsonEscape(layout.layoutHash) + "\"";
    }
    classes += "}";
    // The substitutions work on a copy, and each placeholder is replaced wherever it occurs.
    // __DOMAIN__ appears in the data API base, the chat link and the suggestion links.
    std::string script(pageScript);
    replaceAll(script, "__CLASSES__", classes);
    replaceAll(script, "__API_PATH__", std::string(dataApiPath));
    // The app key and API name go into both the query string and the signature. The script signs
    // the MD5 of token&t&appKey&data, where the token is the _m_h5_tk cookie up to its first
    // underscore, so a missing cookie signs over an empty token. FAIL_SYS_TOKEN_EXOIRED is retried
    // once with retried set, which blocks a second retry, and FAIL_SYS_USER_VALIDATE sends the
    // page to answer.data.url.
    replaceAll(script, "__APP_KEY__", std::string(dataApiAppKey));
    replaceAll(script, "__API_NAME__", std::string(dataApiName));
    // Sent as n in the call's params, next to page (read from the address, at least 1), q, tab
    // (default all), sort (default _coefp) and filter. The params are wrapped as a JSON string
    // under params, beside appId.
    replaceAll(script, "__PAGE_SIZE__", std::to_string(modernPageSize));
    // Negative gaps are clamped to 0. render() shows the first ceil(n/2) cards at once and the
    // rest after this many milliseconds: 44 items give 22 and 22, 5 items give 3 then 2, and one
    // item gives a single batch with no timer. The survey cell follows index 7 and the suggestion
    // cell index 31, only when more cards follow them.
    replaceAll(script, "__BATCH_GAP__", std::to_string(std::max(layout.cardBatchGapMs, 0)));
    replaceAll(script, "__DOMAIN__", domain);
    // pagerTop, skeleton, content_items_wrapper and pagerBottom are the ids the script looks up.
    // Both pagers are built from the answer's mainInfo and show the first page, the last and two
    // on either side of the current, with an ellipsis for each gap: page 5 of 10 lists 1 … 3 4 5 6
    // 7 … 10. The keyword is HTML-escaped for the title and the search box, while the script reads
    // q from the address instead.
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           // The data API is told which page called it: a solved slider returns there.
           "<meta name=\"referrer\" content=\"no-referrer-when-downgrade\">\n<title>" +
           htmlEscape(keyword) + "_淘宝搜索</title>\n" + std::string(pageStyle) +
           "</head>\n<body>\n<div id=\"root\">\n<div class=\"searchbar\"><form action=\"//s." + domain +
           "/search\"><input name=\"q\" value=\"" + htmlEscape(keyword) +
           "\"> <button type=\"submit\">搜索</button></form></div>\n<div id=\"pageContent\">\n"
           "<div id=\"pagerTop\"></div>\n" +
           skeleton() +
           "<div id=\"content_items_wrapper\" class=\"tbpc-row\"></div>\n<div id=\"pagerBottom\"></div>\n"
           "</div>\n</div>\n<script>\n" +
           script + "</script>\n</body>\n</html>\n";
}

} // namespace velmora::market
