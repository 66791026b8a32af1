#pragma once

#include "text/Expected.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

/// The SQL dialects the store speaks.
enum class SqlDialect { Sqlite, Postgres };

/// A statement parameter: NULL, an integer or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;

/// A result row, each column as text (std::nullopt for NULL).
using SqlRow = std::vector<std::optional<std::string>>;

/// The rows of a statement, or what went wrong.
using SqlRows = Expected<std::vector<SqlRow>>;

/// One open database connection. Parameters are written $1, $2, ... in both dialects. Not shared
/// between threads: each thread opens its own.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;

    /// Which dialect the statements must be written in.
    virtual SqlDialect dialect() const = 0;

    /// Runs one statement with its parameters; its rows, or the database's message.
    virtual SqlRows query(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;

    /// Runs a statement whose rows are not wanted. A back end may return once the statement is on its
    /// way to the server and report a failure with the next call instead.
    virtual Expected<void> send(std::string_view sql, const std::vector<SqlValue>& params) = 0;

    /// Runs statements separated by semicolons, without parameters.
    virtual Expected<void> execute(std::string_view sql) = 0;
};

/// Opens a SQLite file (created when missing) in WAL mode with a busy time-out, so that several
/// processes can write it at once; the connection or what went wrong.
Expected<std::unique_ptr<SqlConnection>> openSqlite(const std::string& path);

/// Connects to PostgreSQL with a connection URI ("postgresql://user@host:port/db"); the connection
/// or what went wrong.
Expected<std::unique_ptr<SqlConnection>> openPostgres(const std::string& uri);

} // namespace velmora
