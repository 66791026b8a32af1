/*
 * Derives an item's or shop's marketplace facts (shop, sales, price, names, tags, store token,
 * title) from a hash of its id alone, so every page that asks about the same id gets the same
 * answer. Item ids either embed their shop (built by shopItemId, read back by shopOfItem and
 * itemTitle) or get a shop derived from their hash. A shop id's last digit decides Tmall status,
 * which steers defaultShopSettings and shopDisplayName. Store tokens spell a shop id in letters
 * plus a hash tail, and shopOfAppUid accepts a token only if re-encoding reproduces it exactly.
 */
#include "market/ItemFacts.h"

#include "market/Random.h"

#include <algorithm>
#include <cstdio>

namespace velmora::market {

namespace {

const char* const locations[] = {"浙江 杭州", "广东 广州", "广东 深圳", "上海",      "北京",     "江苏 苏州",
                                 "福建 泉州", "山东 青岛", "浙江 义乌", "湖北 武汉", "四川 成都"};

const char* const tmallBrands[] = {"森屿", "北极绒", "南山",   "云朵", "初木",
                                   "鹿角", "知音",   "百草园", "禾木", "优品"};
const char* const tmallSuffixes[] = {"官方旗舰店", "旗舰店", "专营店", "家居旗舰店", "服饰旗舰店"};
// Some handles and titles hold characters code page 936 lacks: Hangul and emoji.
const char* const plainHeads[] = {"小鱼", "小鹿", "米粒", "兔子", "阿狸", "糖果",
                                  "木子", "青禾", "豆豆", "橙子", "서울"};
const char* const plainTails[] = {"的小店", "家", "杂货铺", "精品屋", "工作室", "优选", "生活馆", "🌸小铺"};
// Plain shops' own names, from words no handle uses.
const char* const shopNameHeads[] = {"星语", "云端", "拾光", "晨曦", "蓝海",
                                     "悦享", "木槿", "青柠", "花间", "锦程"};
const char* const shopNameTails[] = {"科技馆", "生活馆", "数码专营", "家居馆", "服饰店", "优品店", "精品馆"};
const char* const shopTags[] = {"回头客5万", "7年老店",  "回头客1万", "3年老店",
                                "回头客2千", "10年老店", "回头客8千"};
// A store address token: a fixed head, the shop id's digits as these letters, then a tail of its hash.
constexpr std::string_view appUidHead = "RAzN8H";
constexpr std::string_view appUidDigits = "wlhzmjexqn";
const char* const asciiHeads[] = {"lucky", "sunny", "happy", "cool", "tiny", "maple"};
const char* const asciiTails[] = {"shop", "store", "mall", "house"};

struct Category {
    const char* products[5];
    const char* details[5];
};

const Category categories[] = {
    {{"连衣裙", "半身裙", "针织开衫", "衬衫", "阔腿裤"}, {"女", "宽松显瘦", "春秋款", "韩版", "气质"}},
    {{"西湖龙井", "铁观音", "普洱茶饼", "大红袍", "白茶"}, {"礼盒装", "250g", "明前", "浓香型", "散装"}},
    {{"数据线", "充电宝", "蓝牙耳机", "手机壳", "移动电源"}, {"快充", "大容量", "无线", "防摔", "通用"}},
    {{"收纳盒", "抱枕", "四件套", "保温杯", "香薰"}, {"家用", "加厚", "北欧风", "大号", "便携"}},
    {{"坚果礼盒", "牛肉干", "饼干", "果干", "辣条"}, {"零食", "独立包装", "休闲", "整箱", "网红"}},
};

const char* const titleHeads[] = {"2024新款", "正品", "包邮",  "特价",  "官方",
                                  "爆款",     "现货", "🔥热卖", "한정판"};

// Zero-pads to width, and a longer value is written in full: digits(7, 5) gives "00007". The
// 32-byte buffer holds any 64-bit value.
std::string digits(std::uint64_t value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
    return text;
}

// Shop item ids carry their shop: "5", a five-digit index, then the shop id.
bool isShopItemId(std::string_view itemId) {
    // More than six characters are required, so at least one shop-id character follows "5" and the
    // five index digits.
    if (itemId.size() <= 6 || itemId[0] != '5')
        return false;
    for (char c : itemId)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::string shopItemId(std::string_view shopId, int index) {
    // The stored index is 1-based, so index 0 becomes "00001"; reading the shop back relies on
    // index + 1 fitting in five digits. shopItemId("123456780", 0) gives "500001123456780".
    return "5" + digits(index + 1, 5) + std::string(shopId);
}

std::string shopOfItem(std::string_view itemId) {
    if (isShopItemId(itemId))
        return std::string(itemId.substr(6));
    const std::uint64_t h = mixBits(hashText(itemId) ^ 0x5103);
    // About three listings in ten come from Tmall shops, whose ids end in 0.
    const std::uint64_t last = (h >> 40) % 10 < 3 ? 0 : 1 + (h >> 44) % 9;
    // Eight digits from 10000000 to 99999998, then the last digit, giving a nine-digit shop id.
    return digits(10000000 + h % 89999999, 8) + digits(last, 1);
}

bool isTmallShopId(std::string_view shopId) {
    // An empty id is never Tmall.
    return !shopId.empty() && shopId.back() == '0';
}

ItemSales itemSales(std::string_view itemId, int week) {
    const std::uint64_t h = mixBits(hashText(itemId) ^ 0x5a1e);
    // The tiers come from h % 100: 0-7 sell nothing, 8-59 sell 1-999, 60-92 sell 1000-9999, and
    // 93-99 sell 10000-99999.
    const std::uint64_t tier = h % 100;
    const std::uint64_t spread = h >> 16;
    ItemSales result;
    if (tier < 8)
        result.sales = 0;
    else if (tier < 60)
        result.sales = static_cast<int>(1 + spread % 999);
    else if (tier < 93)
        result.sales = static_cast<int>(1000 + spread % 9000);
    else
        result.sales = static_cast<int>(10000 + spread % 90000);
    for (int later = 1; later <= week; ++later) {
        // Each week adds (move % 101 - 40) percent, truncated by integer division, and never goes
        // below 0, so a zero figure stays zero. For example, 5000 with move % 101 = 90 gains 50 %
        // and becomes 7500.
        const std::uint64_t move = mixBits(hashText(itemId) ^ (0x3eed0000u + std::uint64_t(later)));
        result.sales = std::max(0, result.sales + result.sales * (static_cast<int>(move % 101) - 40) / 100);
    }
    // Some detail answers leave the sold quantity out altogether.
    if ((h >> 48) % 100 < 7)
        return result;
    // Figures from ten thousand on are written in 万, rounded down to tenths or, with a "+", to
    // hundredths; a few smaller ones are rounded down to hundreds with a "+".
    const std::uint64_t form = (h >> 56) % 4;
    // On this early return, soldQuantity and soldFigure keep whatever ItemSales
    // default-constructs.
    if (result.sales >= 10000 && form == 0) {
        // For 123456: hundredths is 1234, decimals is "34", the text is "12.34万+" and the figure
        // is "123400". For 120000 the zeros are trimmed, giving "12万+".
        const int hundredths = result.sales / 100;
        std::string decimals = digits(static_cast<std::uint64_t>(hundredths % 100), 2);
        while (!decimals.empty() && decimals.back() == '0')
            decimals.pop_back();
        result.soldQuantity =
            std::to_string(hundredths / 100) + (decimals.empty() ? "" : "." + decimals) + "万+";
        result.soldFigure = std::to_string(hundredths * 100);
    } else if (result.sales >= 10000) {
        // For 123456: tenths is 123, giving "12.3万" and figure "123000".
        const int tenths = result.sales / 1000;
        result.soldQuantity =
            std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + "万";
        result.soldFigure = std::to_string(tenths * 1000);
    } else if (result.sales >= 100 && form == 1) {
        // For 4567 the text is "4500+" and the figure is "4500", so the figure always matches what
        // the text rounds to.
        result.soldQuantity = std::to_string(result.sales / 100 * 100) + "+";
        result.soldFigure = std::to_string(result.sales / 100 * 100);
    } else {
        result.soldQuantity = std::to_string(result.sales);
        result.soldFigure = result.soldQuantity;
    }
    return result;
}

std::string viewSalesText(int sales) {
    if (sales < 10000)
        return std::to_string(sales) + "人付款";
    // 15678 gives tenths 15 and "1.5万+人付款", while 20000 gives "2万+人付款" because a zero tenth is
    // dropped.
    const int tenths = sales / 1000;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + "万+人付款";
}

std::string itemPrice(std::string_view itemId) {
    const std::uint64_t h = mixBits(hashText(itemId) ^ 0x9121);
    // Because 0 appears twice, ".00" is twice as likely as each other ending.
    static const int cents[] = {0, 0, 90, 99, 80, 50};
    const std::uint64_t tier = h % 10;
    // Half of items fall in 5-99 yuan, four in ten in 100-499, and one in ten in 500-2999.
    const std::uint64_t yuan = tier < 5   ? 5 + (h >> 8) % 95
                               : tier < 9 ? 100 + (h >> 8) % 400
                                          : 500 + (h >> 8) % 2500;
    return std::to_string(yuan) + "." + digits(static_cast<std::uint64_t>(cents[(h >> 32) % 6]), 2);
}

ShopSettings defaultShopSettings(std::string_view shopId) {
    // Fields draw from one Rng in a fixed order, so reordering or adding a draw changes every
    // later field for every shop.
    Rng rng(hashText(shopId) ^ 0x5409);
    ShopSettings settings;
    settings.itemCount = static_cast<int>(20 + rng.below(150));
    settings.pageSize = 24;
    settings.layout = isTmallShopId(shopId) ? ShopLayout::Tmall : ShopLayout::Plain;
    // About one shop in four gets a noSalesEvery of 7; the rest get 0.
    settings.noSalesEvery = rng.below(4) == 0 ? 7 : 0;
    if (isTmallShopId(shopId)) {
        // Only plain shops draw the extra below(10) that chooses between an ASCII handle and a
        // Chinese one.
        settings.nick = std::string(rng.pick(tmallBrands)) + rng.pick(tmallSuffixes);
    } else if (rng.below(10) < 3) {
        // Plain ASCII handles travel without percent escapes.
        settings.nick =
            std::string(rng.pick(asciiHeads)) + "_" + rng.pick(asciiTails) + std::to_string(rng.below(100));
    } else {
        settings.nick = std::string(rng.pick(plainHeads)) + rng.pick(plainTails);
    }
    return settings;
}

std::string sellerUserId(std::string_view shopId) {
    // The result is 2000000000 plus less than 1999999999, so it always has ten digits.
    return std::to_string(2000000000ull + mixBits(hashText(shopId) ^ 0x05e1) % 1999999999ull);
}

std::string shopLocation(std::string_view shopId) {
    Rng rng(hashText(shopId) ^ 0x10c);
    return rng.pick(locations);
}

std::string shopDisplayName(std::string_view shopId, const ShopSettings& settings) {
    // A Tmall shop's name is its handle, while a plain shop's name comes from word lists that no
    // handle uses.
    if (settings.layout != ShopLayout::Plain)
        return settings.nick;
    Rng rng(hashText(shopId) ^ 0x5a0e);
    return std::string(rng.pick(shopNameHeads)) + rng.pick(shopNameTails);
}

std::string shopTag(std::string_view shopId) {
    Rng rng(hashText(shopId) ^ 0x7a6);
    // A draw of 0 out of 7 gives the empty tag.
    if (rng.below(7) == 0)
        return {};
    return rng.pick(shopTags);
}

std::string shopAppUid(std::string_view shopId) {
    std::string token(appUidHead);
    // Each digit d becomes appUidDigits[d]. A non-digit still maps through the unsigned modulo,
    // but ids from shopOfItem are all digits.
    for (const char c : shopId)
        token += appUidDigits[static_cast<std::size_t>(c - '0') % appUidDigits.size()];
    char tail[24];
    // The tail is always sixteen uppercase hex characters, zero-padded.
    std::snprintf(tail, sizeof tail, "%016llX", static_cast<unsigned long long>(mixBits(hashText(shopId))));
    return token + tail;
}

std::string shopOfAppUid(std::string_view appUid) {
    if (!appUid.starts_with(appUidHead))
        return {};
    std::string shopId;
    // The letter alphabet is lowercase and the tail is uppercase hex, so decoding stops where the
    // tail begins; a digit in the tail also stops it.
    for (const char c : appUid.substr(appUidHead.size())) {
        const std::size_t digit = appUidDigits.find(c);
        if (digit == std::string_view::npos)
            break;
        shopId += static_cast<char>('0' + digit);
    }
    // Re-encoding rejects a changed tail, a wrong head or a truncated token; an empty decode gives
    // "".
    return !shopId.empty() && shopAppUid(shopId) == appUid ? shopId : std::string();
}

std::string shopItemTitle(std::string_view shopId, int index) {
    // The category depends on the shop alone, so all of a shop's items share one category.
    const Category& category = categories[hashText(shopId) % (sizeof categories / sizeof categories[0])];
    Rng rng(mixBits(hashText(shopId) + static_cast<std::uint64_t>(index)));
    std::string title = rng.pick(titleHeads);
    title += category.products[rng.below(5)];
    title += category.details[rng.below(5)];
    // A letter plus 100 + index, so index 5 ends in something like "Q105".
    title += " " + std::string(1, static_cast<char>('A' + rng.below(26))) + std::to_string(100 + index);
    return title;
}

std::string itemTitle(std::string_view itemId) {
    const std::string shopId = shopOfItem(itemId);
    // Shop item ids give back their own 0-based index; any other id uses its hash mod 1000 as an
    // index into its derived shop's titles.
    if (isShopItemId(itemId))
        return shopItemTitle(shopId, std::stoi(std::string(itemId.substr(1, 5))) - 1);
    return shopItemTitle(shopId, static_cast<int>(hashText(itemId) % 1000));
}

} // namespace velmora::market
