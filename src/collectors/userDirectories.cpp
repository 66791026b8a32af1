/*
 * Finds velmora's directories from an XDG-style variable or HOME, and builds the default SQLite
 * store path from the data directory.
 */
#include "collectors/userDirectories.h"

#include <cstdlib>

namespace velmora {

std::optional<std::filesystem::path> velmoraDirectory(const char* variable, std::string_view fallback) {
    const char* base = std::getenv(variable);
    // An empty or relative value is ignored and HOME is used instead.
    if (base != nullptr && base[0] == '/') {
        return std::filesystem::path(base) / "velmora";
    }
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset.
    if (home == nullptr || home[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(home) / fallback / "velmora";
}

std::optional<std::string> defaultStorePath() {
    const auto directory = velmoraDirectory("XDG_DATA_HOME", ".local/share");
    return directory ? std::optional((*directory / "velmora.sqlite").string()) : std::nullopt;
}

} // namespace velmora
