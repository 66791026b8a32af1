#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// Whether a --db value names a PostgreSQL database ("postgresql://..." or "postgres://...") rather
/// than a SQLite file.
bool isPostgresLocation(std::string_view location);

/// The default store, $XDG_DATA_HOME/velmora/velmora.sqlite, or ~/.local/share/velmora/velmora.sqlite
/// when the variable is unset, empty or not an absolute path; std::nullopt when HOME is unset too.
std::optional<std::string> defaultStorePath();

} // namespace velmora
