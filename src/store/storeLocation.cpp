/*
 * Keeps the passwords of a PostgreSQL --db value out of what is shown or logged. userPart finds
 * the user information, and passwordsIn takes each password from it and from every password
 * parameter. shownLocation drops the user part and blanks the parameter values; withoutSecrets
 * does that to the whole value and then removes each password from the rest of a message;
 * maskedPasswords overwrites each password with stars of the same length. A SQLite file name
 * passes through every function unchanged.
 */
#include "store/storeLocation.h"

#include <optional>
#include <utility>
#include <vector>

namespace velmora {

bool isPostgresLocation(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

namespace {

constexpr std::string_view kPasswordParameter = "password=";

/// Where the user part of a PostgreSQL address lies: from after "://" to its last "@" before the
/// path. A password with an unescaped "/" or "@" is still taken whole, so it cannot leak.
std::optional<std::pair<std::size_t, std::size_t>> userPart(std::string_view location) {
    const std::size_t start = location.find("://");
    // The last "@" before any "?" or "#": searching back from there lets a password hold an
    // unescaped "@".
    const std::size_t at = location.rfind('@', location.find_first_of("?#", start));
    if (start == std::string_view::npos || at == std::string_view::npos || at < start) {
        return std::nullopt;
    }
    return std::pair(start + 3, at + 1);
}

/// The passwords a PostgreSQL address carries: after "user:" and in each password parameter.
std::vector<std::string> passwordsIn(std::string_view location) {
    std::vector<std::string> passwords;
    if (const auto user = userPart(location)) {
        const std::string_view info = location.substr(user->first, user->second - 1 - user->first);
        if (const std::size_t colon = info.find(':');
            colon != std::string_view::npos && colon + 1 < info.size()) {
            passwords.emplace_back(info.substr(colon + 1));
        }
    }
    for (std::size_t at = location.find(kPasswordParameter); at != std::string_view::npos;
         at = location.find(kPasswordParameter, at + 1)) {
        const std::size_t start = at + kPasswordParameter.size();
        // The value runs to the next "&" or "#"; with neither, the count passed to substr is huge,
        // so the value runs to the end.
        const std::string_view value = location.substr(start, location.find_first_of("&#", start) - start);
        if (!value.empty()) {
            passwords.emplace_back(value);
        }
    }
    return passwords;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) {
        return;
    }
    // The search resumes after the inserted text, so a replacement that itself contains `what`
    // cannot make the loop run forever.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

} // namespace

std::string shownLocation(std::string_view location) {
    if (!isPostgresLocation(location)) {
        return std::string(location);
    }
    std::string shown(location);
    if (const auto user = userPart(location)) {
        shown.erase(user->first, user->second - user->first);
    }
    for (const std::string& password : passwordsIn(location)) {
        replaceAll(shown, std::string(kPasswordParameter) + password, std::string(kPasswordParameter) + "…");
    }
    return shown;
}

std::string withoutSecrets(std::string message, std::string_view location) {
    if (!isPostgresLocation(location)) {
        return message;
    }
    // The whole value is replaced first, because it contains the passwords: removing the passwords
    // first would leave no whole value to find.
    replaceAll(message, location, shownLocation(location));
    for (const std::string& password : passwordsIn(location)) {
        replaceAll(message, password, "…");
    }
    return message;
}

std::string maskedPasswords(std::string_view location) {
    std::string masked(location);
    if (isPostgresLocation(location)) {
        for (const std::string& password : passwordsIn(location)) {
            replaceAll(masked, password, std::string(password.size(), '*'));
        }
    }
    return masked;
}

} // namespace velmora
