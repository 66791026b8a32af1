#include "store/schema.h"

#include <array>
#include <string_view>

namespace velmora {

namespace {

/// One step of the schema, written once; "{id}" stands for the dialect's generated key column.
struct Migration {
    std::string_view statements;
};

// Times are UTC ISO 8601 texts of one fixed width, so comparing them as texts compares the times
// in both dialects alike.
constexpr std::array kMigrations{
    Migration{R"sql(
CREATE TABLE runs (
    id {id},
    started_at TEXT NOT NULL,
    ended_at TEXT,
    mode TEXT NOT NULL,
    target TEXT NOT NULL,
    inputs TEXT NOT NULL,
    outcome TEXT,
    exit_status INTEGER,
    row_count INTEGER NOT NULL DEFAULT 0,
    gaps INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX runs_target ON runs (mode, target);
CREATE TABLE observations (
    id {id},
    run_id BIGINT NOT NULL REFERENCES runs (id),
    item_id TEXT NOT NULL,
    link TEXT NOT NULL,
    title TEXT NOT NULL,
    seller TEXT NOT NULL,
    sales_text TEXT NOT NULL,
    sales_number BIGINT,
    page INTEGER,
    position INTEGER NOT NULL,
    observed_at TEXT NOT NULL
);
CREATE INDEX observations_run ON observations (run_id);
CREATE INDEX observations_item ON observations (item_id);
CREATE TABLE jobs (
    id {id},
    created_at TEXT NOT NULL,
    target TEXT NOT NULL,
    args TEXT NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('queued', 'running', 'done', 'held', 'failed')),
    tries INTEGER NOT NULL DEFAULT 0,
    not_before TEXT NOT NULL,
    claimed_by TEXT,
    lease_until TEXT,
    started_at TEXT,
    ended_at TEXT,
    exit_status INTEGER,
    runs INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX jobs_claimable ON jobs (status, not_before)
)sql"},
    // A repeating job comes back into the queue this many seconds after each run ends; NULL runs once.
    Migration{R"sql(
ALTER TABLE jobs ADD COLUMN every_seconds BIGINT
)sql"},
    // The optional fields a run collected with each row; NULL where it did not collect the field, so the
    // rows of earlier runs keep their meaning.
    Migration{R"sql(
ALTER TABLE observations ADD COLUMN price TEXT;
ALTER TABLE observations ADD COLUMN paid TEXT;
ALTER TABLE observations ADD COLUMN location TEXT;
ALTER TABLE observations ADD COLUMN shop_type TEXT;
ALTER TABLE observations ADD COLUMN picture TEXT;
ALTER TABLE observations ADD COLUMN shop_link TEXT
)sql"},
};

std::string inDialect(std::string_view statements, SqlDialect dialect) {
    const std::string_view id = dialect == SqlDialect::Sqlite
                                    ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                                    : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    std::string text(statements);
    for (std::size_t at = text.find("{id}"); at != std::string::npos; at = text.find("{id}", at)) {
        text.replace(at, 4, id);
    }
    return text;
}

Expected<void> migrateInTransaction(SqlConnection& connection, int target) {
    if (connection.dialect() == SqlDialect::Postgres) {
        // Two processes creating a new store at once would both see no tables; the lock orders them.
        if (auto locked = connection.execute("SELECT pg_advisory_xact_lock(7150015)"); !locked) {
            return locked;
        }
    }
    if (auto made =
            connection.execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        !made) {
        return made;
    }
    const SqlRows found = connection.query("SELECT MAX(version) FROM schema_version");
    if (!found) {
        return Failure(found.error());
    }
    const std::vector<SqlRow>& rows = *found;
    const int version = !rows.empty() && rows[0][0] ? std::stoi(*rows[0][0]) : 0;
    if (version > target) {
        return Failure("the store has schema version " + std::to_string(version) +
                       ", newer than this program's " + std::to_string(target));
    }
    for (int next = version + 1; next <= target; ++next) {
        if (auto migrated =
                connection.execute(inDialect(kMigrations[next - 1].statements, connection.dialect()));
            !migrated) {
            return migrated;
        }
        const SqlRows noted =
            connection.query("INSERT INTO schema_version (version) VALUES ($1)", {std::int64_t(next)});
        if (!noted) {
            return Failure(noted.error());
        }
    }
    return {};
}

} // namespace

const int kSchemaVersion = int(kMigrations.size());

Expected<void> migrateSchema(SqlConnection& connection, int version) {
    // A store that is up to date needs one read, not a locked transaction: every run opens the store.
    const SqlRows current = connection.query("SELECT MAX(version) FROM schema_version");
    if (current && !current->empty() && current->front()[0] && std::stoi(*current->front()[0]) == version) {
        return {};
    }
    // SQLite's IMMEDIATE takes the write lock at once, so a second process waits instead of failing
    // half-way with a busy error.
    const char* begin = connection.dialect() == SqlDialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN";
    if (auto begun = connection.execute(begin); !begun) {
        return begun;
    }
    if (auto migrated = migrateInTransaction(connection, version); !migrated) {
        connection.execute("ROLLBACK");
        return migrated;
    }
    return connection.execute("COMMIT");
}

} // namespace velmora
