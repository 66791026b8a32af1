#include "store/SqlConnection.h"

#include <libpq-fe.h>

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

    SqlDialect dialect() const override { return SqlDialect::Postgres; }

    SqlRows query(std::string_view sql, const std::vector<SqlValue>& params) override {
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
        const std::string statement(sql);
        const ResultHandle result(PQexecParams(connection_.get(), statement.c_str(), int(values.size()),
                                               nullptr, values.data(), nullptr, nullptr, 0));
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            return trimmed(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection_.get()));
        }
        std::vector<SqlRow> rows;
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
        return rows;
    }

    std::optional<std::string> execute(std::string_view sql) override {
        const std::string statements(sql);
        const ResultHandle result(PQexec(connection_.get(), statements.c_str()));
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            return trimmed(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection_.get()));
        }
        return std::nullopt;
    }

private:
    ConnectionHandle connection_;
};

} // namespace

std::variant<std::unique_ptr<SqlConnection>, std::string> openPostgres(const std::string& uri) {
    ConnectionHandle connection(PQconnectdb(uri.c_str()));
    if (!connection) {
        return std::string("PostgreSQL: out of memory");
    }
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        return trimmed(PQerrorMessage(connection.get()));
    }
    PQsetNoticeProcessor(connection.get(), ignoreNotice, nullptr);
    return std::unique_ptr<SqlConnection>(std::make_unique<PostgresConnection>(std::move(connection)));
}

} // namespace velmora
