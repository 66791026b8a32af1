#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// Velmora's folder in one of the user's base directories: $VARIABLE/velmora when the variable holds an
/// absolute path, otherwise ~/FALLBACK/velmora ("XDG_CONFIG_HOME" and ".config", say); none without
/// either.
std::optional<std::filesystem::path> velmoraDirectory(const char* variable, std::string_view fallback);

/// The default store, $XDG_DATA_HOME/velmora/velmora.sqlite, or ~/.local/share/velmora/velmora.sqlite
/// when the variable is unset, empty or not an absolute path; std::nullopt when HOME is unset too.
std::optional<std::string> defaultStorePath();

} // namespace velmora
