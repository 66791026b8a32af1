#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// The price a text writes, in fen (hundredths of a yuan): "39.90" is 3990, "5" is 500; std::nullopt for
/// a text that is not one price with at most two decimals ("", "39.00-59.00", "1.234").
std::optional<std::int64_t> priceInFen(std::string_view text);

/// An amount of fen written with two decimals: 3990 is "39.90", -50 is "-0.50".
std::string fenText(std::int64_t fen);

} // namespace velmora
