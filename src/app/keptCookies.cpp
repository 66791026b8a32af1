// Reads the browser engine's own cookie database. Qt WebEngine loads the cookies it kept without
// announcing them (QWebEngineCookieStore::cookieAdded tells of changes only) and has no call that
// lists them, yet the runs' requests need them before the first one goes out; the database, read
// through SQLite and never written, is the one place to learn them from.
#include "app/keptCookies.h"

#include <QFile>

#include <sqlite3.h>

#include <chrono>
#include <memory>

namespace velmora {

namespace {

// The engine stores times as microseconds since 1601-01-01 UTC.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

// How long a read waits for the engine's own commit in another program on the same folder.
constexpr int kBusyTimeoutMs = 2000;

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

Text columnBytes(sqlite3_stmt* statement, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return bytes == nullptr ? Text()
                            : Text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// A value the engine encrypted is not readable here; a session cookie left behind is dropped by
// the engine at its next start, so neither is a kept cookie.
constexpr const char* kQuery =
    "SELECT host_key, name, value, path, expires_utc, is_secure, is_httponly FROM cookies"
    " WHERE is_persistent = 1 AND length(encrypted_value) = 0";

} // namespace

std::vector<Cookie> keptCookies(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/Cookies"));
    if (!QFile::exists(QFile::decodeName(path))) {
        return {};
    }
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::unique_ptr<sqlite3, SqliteCloser> db(raw);
    if (opened != SQLITE_OK) {
        return {};
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    sqlite3_stmt* compiled = nullptr;
    if (sqlite3_prepare_v2(db.get(), kQuery, -1, &compiled, nullptr) != SQLITE_OK) {
        return {};
    }
    const std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(compiled);

    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::vector<Cookie> cookies;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        Cookie cookie;
        const Text host = columnBytes(statement.get(), 0);
        cookie.includeSubdomains = host.starts_with('.');
        cookie.domain = cookie.includeSubdomains ? host.substr(1) : host;
        cookie.name = columnBytes(statement.get(), 1);
        cookie.value = columnBytes(statement.get(), 2);
        cookie.path = columnBytes(statement.get(), 3);
        cookie.expires = sqlite3_column_int64(statement.get(), 4) / 1000000 - kSecondsFrom1601To1970;
        cookie.secure = sqlite3_column_int(statement.get(), 5) != 0;
        cookie.httpOnly = sqlite3_column_int(statement.get(), 6) != 0;
        if (cookie.expires > now) {
            cookies.push_back(std::move(cookie));
        }
    }
    return cookies;
}

} // namespace velmora
