#pragma once

#include <string>
#include <string_view>

namespace velmora {

/// Whether a --db value names a PostgreSQL database ("postgresql://..." or "postgres://...") rather
/// than a SQLite file.
bool isPostgresLocation(std::string_view location);

/// A --db value as it may be shown: a PostgreSQL address without its user part ("user:password@")
/// and with the value of a password parameter taken out; a SQLite file name as it is.
std::string shownLocation(std::string_view location);

/// The message with every secret of the --db value taken out: the whole value where it appears,
/// shown as shownLocation shows it, and the password wherever else it appears.
std::string withoutSecrets(std::string message, std::string_view location);

/// The --db value with every character of its passwords made "*": of the same length, to overwrite
/// the program's own arguments, which `ps` shows to every user of the machine.
std::string maskedPasswords(std::string_view location);

} // namespace velmora
