#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// Arguments as a JSON array of strings, the form a job keeps them in.
std::string argsToText(const std::vector<std::string>& args);

/// The arguments of a JSON array of strings, as argsToText writes it; std::nullopt for anything else.
std::optional<std::vector<std::string>> argsFromText(std::string_view text);

} // namespace velmora
