#include "store/SqlConnection.h"

#include <libpq-fe.h>

#include <map>

namespace velmora {

namespace {

struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ConnectionHandle = std::unique_ptr<PGconn, ConnectionCloser>;
using ResultHandle = std::unique_ptr<PGresult, ResultClearer>;

/// libpq's messages end with a line feed; ours are single lines.
std::string trimmed(const char* text) {
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return "PostgreSQL: " + message;
}

/// Notices ("relation already exists, skipping") are not the user's business.
void ignoreNotice(void*, const char*) {}

class PostgresConnection : public SqlConnection {
public:
    explicit PostgresConnection(ConnectionHandle connection) : connection_(std::move(connection)) {}

    // A row sent last is committed, and visible to others, once the connection is gone.
    ~PostgresConnection() override { collectPending(); }
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    SqlDialect dialect() const override { return SqlDialect::Postgres; }

    SqlRows query(std::string_view sql, const std::vector<SqlValue>& params) override {
        if (auto started = start(sql, params); !started) {
            return Failure(started.error());
        }
        std::vector<SqlRow> rows;
        for (ResultHandle result(PQgetResult(connection_.get())); result;
             result.reset(PQgetResult(connection_.get()))) {
            if (auto answered = outcomeOf(result.get()); !answered) {
                drain();
                return Failure(answered.error());
            }
            const int rowCount = PQntuples(result.get());
            const int columns = PQnfields(result.get());
            for (int row = 0; row < rowCount; ++row) {
                SqlRow cells;
                for (int column = 0; column < columns; ++column) {
                    if (PQgetisnull(result.get(), row, column)) {
                        cells.emplace_back();
                    } else {
                        cells.emplace_back(std::string(PQgetvalue(result.get(), row, column),
                                                       std::size_t(PQgetlength(result.get(), row, column))));
                    }
                }
                rows.push_back(std::move(cells));
            }
        }
        return rows;
    }

    Expected<void> send(std::string_view sql, const std::vector<SqlValue>& params) override {
        // The answer is read with the next call: meanwhile the caller goes on with its run instead of
        // waiting a round trip per row. The statement has reached the server when this returns.
        if (auto started = start(sql, params); !started) {
            return started;
        }
        pending_ = true;
        return {};
    }

    Expected<void> execute(std::string_view sql) override {
        if (auto collected = collectPending(); !collected) {
            return collected;
        }
        const std::string statements(sql);
        const ResultHandle result(PQexec(connection_.get(), statements.c_str()));
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            return Failure(
                trimmed(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection_.get())));
        }
        return {};
    }

private:
    /// Sends a statement, prepared once per connection, after collecting the answer of a sent one.
    Expected<void> start(std::string_view sql, const std::vector<SqlValue>& params) {
        if (auto collected = collectPending(); !collected) {
            return collected;
        }
        // Every parameter travels as text; the server infers its type from where it stands.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t at = 0; at < params.size(); ++at) {
            if (const auto* number = std::get_if<std::int64_t>(&params[at])) {
                texts[at] = std::to_string(*number);
                values[at] = texts[at].c_str();
            } else if (const auto* text = std::get_if<std::string>(&params[at])) {
                values[at] = text->c_str();
            }
        }
        // A run records every row with the same statement: the server plans it once per connection.
        auto prepared = prepared_.find(sql);
        if (prepared == prepared_.end()) {
            const std::string name = "velmora_" + std::to_string(prepared_.size());
            const std::string statement(sql);
            const ResultHandle preparing(
                PQprepare(connection_.get(), name.c_str(), statement.c_str(), int(values.size()), nullptr));
            if (auto answered = outcomeOf(preparing.get()); !answered) {
                return answered;
            }
            prepared = prepared_.emplace(statement, name).first;
        }
        if (!PQsendQueryPrepared(connection_.get(), prepared->second.c_str(), int(values.size()),
                                 values.data(), nullptr, nullptr, 0)) {
            return Failure(trimmed(PQerrorMessage(connection_.get())));
        }
        return {};
    }

    /// Reads the answer of a sent statement that was not read yet; its failure, if it failed.
    Expected<void> collectPending() {
        if (!pending_) {
            return {};
        }
        pending_ = false;
        Expected<void> outcome;
        for (ResultHandle result(PQgetResult(connection_.get())); result;
             result.reset(PQgetResult(connection_.get()))) {
            if (outcome) {
                outcome = outcomeOf(result.get());
            }
        }
        return outcome;
    }

    /// Reads the rest of an answer, so that the connection can take the next statement.
    void drain() {
        for (ResultHandle result(PQgetResult(connection_.get())); result;
             result.reset(PQgetResult(connection_.get()))) {
        }
    }

    /// Whether a statement's answer says it succeeded.
    Expected<void> outcomeOf(const PGresult* result) const {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            return {};
        }
        return Failure(trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(connection_.get())));
    }

    ConnectionHandle connection_;
    bool pending_ = false;
    std::map<std::string, std::string, std::less<>> prepared_; ///< statement text to its prepared name
};

} // namespace

Expected<std::unique_ptr<SqlConnection>> openPostgres(const std::string& uri) {
    ConnectionHandle connection(PQconnectdb(uri.c_str()));
    if (!connection) {
        return Failure("PostgreSQL: out of memory");
    }
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        return Failure(trimmed(PQerrorMessage(connection.get())));
    }
    PQsetNoticeProcessor(connection.get(), ignoreNotice, nullptr);
    return std::unique_ptr<SqlConnection>(std::make_unique<PostgresConnection>(std::move(connection)));
}

} // namespace velmora
