#include "store/SqlConnection.h"

#include <sqlite3.h>

#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace velmora {

namespace {

/// How long a writer waits for another process's transaction before giving up.
constexpr int kBusyTimeoutMs = 30000;

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
/// Makes a cached statement ready for its next use, whatever way this one ends.
struct StatementResetter {
    void operator()(sqlite3_stmt* statement) const {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

class SqliteConnection : public SqlConnection {
public:
    explicit SqliteConnection(SqliteHandle db) : db_(std::move(db)) {}

    SqlDialect dialect() const override { return SqlDialect::Sqlite; }

    SqlRows query(std::string_view sql, const std::vector<SqlValue>& params) override {
        // A run records every row with the same statement: it is compiled once per connection.
        auto cached = statements_.find(sql);
        if (cached == statements_.end()) {
            sqlite3_stmt* compiled = nullptr;
            if (sqlite3_prepare_v3(db_.get(), sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                   &compiled, nullptr) != SQLITE_OK) {
                return Failure(message());
            }
            cached = statements_.emplace(std::string(sql), StatementHandle(compiled)).first;
        }
        sqlite3_stmt* raw = cached->second.get();
        const std::unique_ptr<sqlite3_stmt, StatementResetter> inUse(raw);
        // "$N" names are numbered by first appearance, so each is looked up by its name.
        for (std::size_t at = 0; at < params.size(); ++at) {
            const std::string name = "$" + std::to_string(at + 1);
            const int index = sqlite3_bind_parameter_index(raw, name.c_str());
            if (index == 0) {
                continue;
            }
            const SqlValue& value = params[at];
            int result = SQLITE_OK;
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                result = sqlite3_bind_int64(raw, index, *number);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                result = sqlite3_bind_text(raw, index, text->data(), int(text->size()), SQLITE_TRANSIENT);
            } else {
                result = sqlite3_bind_null(raw, index);
            }
            if (result != SQLITE_OK) {
                return Failure(message());
            }
        }
        std::vector<SqlRow> rows;
        for (;;) {
            const int step = sqlite3_step(raw);
            if (step == SQLITE_DONE) {
                return rows;
            }
            if (step != SQLITE_ROW) {
                return Failure(message());
            }
            SqlRow row;
            const int columns = sqlite3_column_count(raw);
            for (int column = 0; column < columns; ++column) {
                if (sqlite3_column_type(raw, column) == SQLITE_NULL) {
                    row.emplace_back();
                    continue;
                }
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
                row.emplace_back(std::string(text, std::size_t(sqlite3_column_bytes(raw, column))));
            }
            rows.push_back(std::move(row));
        }
    }

    Expected<void> send(std::string_view sql, const std::vector<SqlValue>& params) override {
        const SqlRows result = query(sql, params);
        if (!result) {
            return Failure(result.error());
        }
        return {};
    }

    Expected<void> execute(std::string_view sql) override {
        const std::string text(sql);
        if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            return Failure(message());
        }
        return {};
    }

private:
    std::string message() const { return std::string("SQLite: ") + sqlite3_errmsg(db_.get()); }

    SqliteHandle db_;
    // Declared after the handle: statements are finalized before the connection closes.
    std::map<std::string, StatementHandle, std::less<>> statements_;
};

} // namespace

Expected<std::unique_ptr<SqlConnection>> openSqlite(const std::string& path) {
    // A store holds every search its user made: a new one is theirs alone. SQLite would make it with
    // the umask's bits, and its journal files take the store's own bits, so an empty file made first
    // (an empty file is an empty database) decides them all. A file that exists keeps its bits.
    const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0) {
        ::close(made);
    }
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(
        path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteHandle db(raw);
    if (opened != SQLITE_OK) {
        return Failure("cannot open " + path + ": " + (db ? sqlite3_errmsg(db.get()) : "out of memory"));
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    auto connection = std::make_unique<SqliteConnection>(std::move(db));
    // WAL lets readers and one writer work at once; NORMAL still keeps every commit through a crash of
    // the process, which is what losing at most the row in flight asks for.
    if (auto set = connection->execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                                       "PRAGMA foreign_keys=ON");
        !set) {
        return Failure("cannot open " + path + ": " + set.error());
    }
    return std::unique_ptr<SqlConnection>(std::move(connection));
}

} // namespace velmora
