#include "collectors/cardFields.h"

#include "collectors/itemAddress.h"
#include "text/codePages.h"
#include "text/spaces.h"

namespace velmora {

namespace {

/// An address as the card writes it, ready to open: "" stays "".
Text address(const Text& written) {
    return written.empty() ? Text() : itemAddress(written);
}

} // namespace

Text cardText(const CardReading& card, std::string_view name) {
    const std::string* value = card.field(name);
    return value == nullptr ? Text() : trimSpaces(utf8ToAnsi(*value));
}

Text cardField(const CardReading& card, const PageMap& map, Field field) {
    switch (field) {
    case Field::Price: {
        // The card writes "18" and ".90" apart, in two sizes; a decimal part alone is no price.
        const Text whole = cardText(card, "priceInt");
        return whole.empty() ? Text() : whole + cardText(card, "priceFloat");
    }
    case Field::Paid:
        return cardText(card, "sales");
    case Field::Location:
        return cardText(card, "location");
    case Field::ShopType:
        // Only Tmall shops carry the mark: its absence says 淘宝 only when the map knows the mark.
        if (map.field("tmall") == nullptr) {
            return {};
        }
        return utf8ToAnsi(card.field("tmall") != nullptr ? "天猫" : "淘宝");
    case Field::Picture:
        return address(cardText(card, "picture"));
    case Field::ShopLink:
        return address(cardText(card, "shopLink"));
    }
    return {};
}

} // namespace velmora
