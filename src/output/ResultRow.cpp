#include "output/ResultRow.h"

#include <utility>

namespace velmora {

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

} // namespace velmora
