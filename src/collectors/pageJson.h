#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace velmora {

/// The JSON value of a text that carries a page's texts; a discarded value when it is no JSON. A page's
/// text may hold an escaped UTF-16 unit that is half of no pair (a title cut in the middle of an emoji),
/// which a JSON reader refuses: such a unit is read as U+FFFD.
nlohmann::json parsePageJson(std::string_view text);

} // namespace velmora
