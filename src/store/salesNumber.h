#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

/// The number a monthly sales text stands for: "1234" is 1234 and "1.2万" is 12000 (万 in UTF-8);
/// std::nullopt for a text that is not a figure (empty, "暂无", "12+").
std::optional<std::int64_t> salesNumber(std::string_view text);

} // namespace velmora
