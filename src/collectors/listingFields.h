#pragma once

#include "output/Fields.h"
#include "text/Text.h"

#include <cstddef>
#include <string_view>

namespace velmora {

/// The part of a search page's data (code page 936) that belongs to the listing whose key "nid"
/// starts at `from`: up to the brace that closes the listing's object, or the end of the text.
std::string_view listingObject(std::string_view pageText, std::size_t from);

/// An optional field as the listing's object gives it: the price, payers and location texts as
/// written (string escapes read), 天猫 or 淘宝 for isTmall, the picture and shop addresses with
/// "http:" before one without a scheme; "" when the object does not give it.
Text listingField(std::string_view listing, Field field);

} // namespace velmora
