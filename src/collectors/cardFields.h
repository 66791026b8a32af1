#pragma once

#include "collectors/BrowserPane.h"
#include "collectors/PageMap.h"
#include "output/Fields.h"
#include "text/Text.h"

#include <string_view>

namespace velmora {

/// A field of a listing card as a code page 936 text, spaces around it dropped; "" when the card lacks it.
Text cardText(const CardReading& card, std::string_view name);

/// An optional field as a listing card shows it, read through the page map's fields: the price
/// from its integer and decimal parts joined, the payers as the whole sales text, the location,
/// 天猫 or 淘宝 by the map's Tmall mark (none without one in the map), the picture and shop addresses
/// with "http:" before one without a scheme; "" when the card does not show it.
Text cardField(const CardReading& card, const PageMap& map, Field field);

} // namespace velmora
