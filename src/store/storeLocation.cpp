#include "store/storeLocation.h"

#include <cstdlib>

namespace velmora {

bool isPostgresLocation(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::optional<std::string> defaultStorePath() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        return std::string(dataHome) + "/velmora/velmora.sqlite";
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        return std::nullopt;
    }
    return std::string(home) + "/.local/share/velmora/velmora.sqlite";
}

} // namespace velmora
