#pragma once

#include "output/Fields.h"
#include "text/Text.h"

#include <array>
#include <optional>
#include <string_view>

namespace velmora {

/// The columns every row has: 序号, 宝贝链接, 宝贝名称, 卖家旺旺, 月销量.
inline constexpr std::size_t kBaseColumnCount = 5;

/// Every column a row can have: the five, then the optional fields.
inline constexpr std::size_t kColumnCount = kBaseColumnCount + kFieldCount;

/// The column titles of the result table, in UTF-8.
inline constexpr std::array<std::string_view, kBaseColumnCount> kColumnTitles{"序号", "宝贝链接", "宝贝名称",
                                                                              "卖家旺旺", "月销量"};

/// The keys that name the cells of a row in JSON, in column order.
inline constexpr std::array<std::string_view, kBaseColumnCount> kColumnKeys{"number", "link", "title",
                                                                            "seller", "monthlySales"};

/// The column an optional field takes after the five, in the window's table and in the saved files.
inline constexpr int fieldColumn(Field field) {
    return int(kBaseColumnCount) + int(field);
}

/// The field of a column after the five; std::nullopt for the five and for no column.
inline constexpr std::optional<Field> columnField(int column) {
    if (column < int(kBaseColumnCount) || column >= int(kColumnCount)) {
        return std::nullopt;
    }
    return kFields[std::size_t(column) - kBaseColumnCount];
}

/// The title of any column, in UTF-8; "" for no column.
inline constexpr std::string_view columnTitle(int column) {
    if (column >= 0 && column < int(kBaseColumnCount)) {
        return kColumnTitles[std::size_t(column)];
    }
    const auto field = columnField(column);
    return field ? fieldTitle(*field) : std::string_view();
}

/// One row of the result table: the five cells, each a code page 936 text, and the optional fields,
/// each present when the run collected it ("" when the page gave no value).
struct ResultRow {
    Text number{};       ///< 序号, from 1
    Text address{};      ///< 宝贝链接
    Text title{};        ///< 宝贝名称
    Text seller{};       ///< 卖家旺旺
    Text monthlySales{}; ///< 月销量; "" until the run knows it, and where it could not learn it
    std::optional<Text> price{};
    std::optional<Text> paid{};
    std::optional<Text> location{};
    std::optional<Text> shopType{};
    std::optional<Text> picture{};
    std::optional<Text> shopLink{};

    /// One of the five cells, by column, for those who walk a row as the table's columns.
    Text& operator[](std::size_t column);
    const Text& operator[](std::size_t column) const;
    /// The number of cells every row has.
    static constexpr std::size_t size() { return kBaseColumnCount; }

    /// An optional field's cell.
    std::optional<Text>& field(Field field);
    const std::optional<Text>& field(Field field) const;

    /// Sets the cell of a column: one of the five, or after them an optional field's; false for a
    /// column that does not exist.
    bool setColumn(int column, Text text);
};

} // namespace velmora
