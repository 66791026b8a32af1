#pragma once

#include "text/Expected.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// The optional columns of a row, in the order they follow the five. Each comes from the page that
/// lists the item, so none costs a request of its own.
enum class Field : std::uint8_t {
    Price,    ///< 价格: view_price as written; on a shop walk, the price in the item's own block
    Paid,     ///< 付款人数: the listing's payer text as shown, "2.0万+人付款"
    Location, ///< 发货地: item_loc
    ShopType, ///< 店铺类型: 天猫 or 淘宝, from isTmall
    Picture,  ///< 图片链接: pic_url, "http:" before an address without a scheme
    ShopLink, ///< 店铺链接: shopLink, the same rule
};

inline constexpr std::size_t kFieldCount = 6;

/// The fields in column order.
inline constexpr std::array<Field, kFieldCount> kFields{Field::Price,    Field::Paid,    Field::Location,
                                                        Field::ShopType, Field::Picture, Field::ShopLink};

/// The names of the fields, in column order: the names --fields takes and the JSON keys.
inline constexpr std::array<std::string_view, kFieldCount> kFieldNames{"price",    "paid",    "location",
                                                                       "shopType", "picture", "shopLink"};

/// The column titles of the fields, in UTF-8, in column order.
inline constexpr std::array<std::string_view, kFieldCount> kFieldTitles{"价格",     "付款人数", "发货地",
                                                                        "店铺类型", "图片链接", "店铺链接"};

/// The name of a field ("price").
inline constexpr std::string_view fieldName(Field field) {
    return kFieldNames[std::size_t(field)];
}

/// The column title of a field ("价格"), UTF-8.
inline constexpr std::string_view fieldTitle(Field field) {
    return kFieldTitles[std::size_t(field)];
}

/// A choice of optional fields; empty: the five columns alone.
class FieldSet {
public:
    constexpr FieldSet() = default;

    /// Every field.
    static constexpr FieldSet all() {
        FieldSet set;
        set.bits_ = (1u << kFieldCount) - 1;
        return set;
    }

    constexpr bool contains(Field field) const { return (bits_ & bitOf(field)) != 0; }
    constexpr void insert(Field field) { bits_ |= bitOf(field); }
    constexpr void erase(Field field) { bits_ &= std::uint8_t(~bitOf(field)); }
    constexpr bool empty() const { return bits_ == 0; }

    /// The chosen fields in column order.
    std::vector<Field> fields() const;

    constexpr bool operator==(const FieldSet&) const = default;

private:
    static constexpr std::uint8_t bitOf(Field field) { return std::uint8_t(1u << unsigned(field)); }

    std::uint8_t bits_ = 0;
};

/// The fields of a comma-separated list of names ("price,location") or of "all"; what is wrong with
/// the list otherwise, naming the valid names.
Expected<FieldSet> parseFieldList(std::string_view list);

/// The names of the chosen fields joined by commas, in column order; "" for none.
std::string fieldListText(const FieldSet& fields);

} // namespace velmora
