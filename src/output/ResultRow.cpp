/*
 * Maps column indexes and Field values to a ResultRow's members. Each non-const accessor calls its
 * const twin through std::as_const and strips const from the result, so each mapping is written
 * once.
 */
#include "output/ResultRow.h"

#include <utility>

namespace velmora {

Text& ResultRow::operator[](std::size_t column) {
    return const_cast<Text&>(std::as_const(*this)[column]);
}

const Text& ResultRow::operator[](std::size_t column) const {
    switch (column) {
    case 0:
        return number;
    case 1:
        return address;
    case 2:
        return title;
    case 3:
        return seller;
    // Every column other than 0 to 3 falls through to monthlySales, out-of-range ones included;
    // setColumn checks the range before it calls this.
    default:
        break;
    }
    return monthlySales;
}

std::optional<Text>& ResultRow::field(Field field) {
    return const_cast<std::optional<Text>&>(std::as_const(*this).field(field));
}

const std::optional<Text>& ResultRow::field(Field field) const {
    switch (field) {
    case Field::Price:
        return price;
    case Field::Paid:
        return paid;
    case Field::Location:
        return location;
    case Field::ShopType:
        return shopType;
    case Field::Picture:
        return picture;
    case Field::ShopLink:
        break;
    }
    return shopLink;
}

bool ResultRow::setColumn(int column, Text text) {
    // Columns 5 to 10 are tried first. Assigning makes the optional present, even where the run
    // left that field out.
    if (const auto optional = columnField(column)) {
        field(*optional) = std::move(text);
        return true;
    }
    if (column < 0 || column >= int(kBaseColumnCount)) {
        return false;
    }
    (*this)[std::size_t(column)] = std::move(text);
    return true;
}

} // namespace velmora
