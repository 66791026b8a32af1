/*
 * Stores runs, their observations and the shared job queue in SQLite or PostgreSQL through one
 * SqlConnection, binding values as $n parameters and reading each column back as optional text
 * that the helpers here turn into numbers or empty strings. open picks the back end from the
 * location and migrates the schema before it builds the Store. The queue statements take their
 * times from clockText, a SQL expression on the database's clock plus the shared ClockShift, so
 * claimJob, renewLease, finishJob and removeJob all compare leases and back-offs in one time. Each
 * queue change is a single UPDATE or DELETE guarded by id, claim or status, and its RETURNING rows
 * tell whether it took effect.
 */
#include "store/Store.h"

#include "store/argsText.h"
#include "store/schema.h"
#include "store/storeLocation.h"

namespace velmora {

namespace {

// A missing figure is bound as SQL NULL rather than 0, so a row without a sales number reads back
// as std::nullopt.
SqlValue numberOrNull(const std::optional<std::int64_t>& number) {
    return number ? SqlValue(*number) : SqlValue();
}

// Keeps an uncollected field (NULL) apart from one that was collected but empty (""), and
// observations reads both back unchanged.
SqlValue textOrNull(const std::optional<std::string>& text) {
    return text ? SqlValue(*text) : SqlValue();
}

// A NULL column reads as "", so callers that must tell NULL apart test row[column] themselves, as
// jobOf does for exit_status and every_seconds.
std::string text(const SqlRow& row, std::size_t column) {
    return row[column].value_or("");
}

// A NULL column reads as 0.
int integer(const SqlRow& row, std::size_t column) {
    return row[column] ? std::stoi(*row[column]) : 0;
}

// jobOf reads these columns by index, and claimJob and finishJob return the same list, so a column
// added here must be read in jobOf at the same position.
constexpr std::string_view kJobColumns = "id, created_at, target, args, status, tries, not_before, "
                                         "claimed_by, lease_until, exit_status, runs, every_seconds";

// Builds a Job from a row in kJobColumns order; args are kept as JSON array text, and a row whose
// text argsFromText rejects yields a Failure naming the job id rather than a job with wrong
// arguments.
Expected<Job> jobOf(const SqlRow& row) {
    auto args = argsFromText(text(row, 3));
    if (!args) {
        return Failure("job " + text(row, 0) + " has unreadable arguments");
    }
    // exitStatus (column 9) and every (column 11) start as std::nullopt and are set below only
    // when their columns are not NULL, because text() would turn NULL into "".
    Job job{std::stoll(text(row, 0)), text(row, 1), text(row, 2), std::move(*args), text(row, 4),
            integer(row, 5),          text(row, 6), text(row, 7), text(row, 8),     std::nullopt,
            integer(row, 10),         std::nullopt};
    if (row[9]) {
        job.exitStatus = std::stoi(*row[9]);
    }
    if (row[11]) {
        // every_seconds holds a count of seconds, so 3600 becomes std::chrono::seconds(3600).
        job.every = std::chrono::seconds(std::stoll(*row[11]));
    }
    return job;
}

} // namespace

Store::Store(std::unique_ptr<SqlConnection> connection, ClockShift clockShift)
    : connection_(std::move(connection)), clockShift_(std::move(clockShift)) {}

Expected<std::unique_ptr<Store>> Store::open(const std::string& location, ClockShift clockShift) {
    // libpq quotes the address it could not use, password and all: no message carries it further.
    auto opened = isPostgresLocation(location) ? openPostgres(location) : openSqlite(location);
    if (!opened) {
        return Failure(withoutSecrets(opened.error(), location));
    }
    std::unique_ptr<SqlConnection> connection = std::move(*opened);
    // The Store is built only after migrateSchema succeeds, and a migration failure is cleaned
    // with the same location as an open failure.
    if (auto migrated = migrateSchema(*connection); !migrated) {
        return Failure(withoutSecrets(migrated.error(), location));
    }
    return std::make_unique<Store>(std::move(connection), std::move(clockShift));
}

Expected<std::int64_t> Store::beginRun(const RunStart& start) {
    // RETURNING id hands back the new run's id in the same round trip, read as the first column of
    // the first row.
    const SqlRows result = connection_->query(
        "INSERT INTO runs (started_at, mode, target, inputs) VALUES ($1, $2, $3, $4) RETURNING id",
        {start.startedAt, start.mode, start.target, start.inputs});
    if (!result) {
        return Failure(result.error());
    }
    return std::stoll(text(result->at(0), 0));
}

Expected<void> Store::addObservation(std::int64_t runId, const Observation& o) {
    // Sent rather than queried, so a failure of this insert may only surface on the next call;
    // optional cells go in as NULL when the run did not collect them, and page and position are
    // widened to int64 for binding.
    return connection_->send(
        "INSERT INTO observations (run_id, item_id, link, title, seller, sales_text, sales_number, page, "
        "position, observed_at, price, paid, location, shop_type, picture, shop_link) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)",
        {runId, o.itemId, o.link, o.title, o.seller, o.salesText, numberOrNull(o.salesNumber),
         o.page ? SqlValue(std::int64_t(*o.page)) : SqlValue(), std::int64_t(o.position), o.observedAt,
         textOrNull(o.price), textOrNull(o.paid), textOrNull(o.location), textOrNull(o.shopType),
         textOrNull(o.picture), textOrNull(o.shopLink)});
}

Expected<void> Store::endRun(std::int64_t runId, const StoredRunEnd& end) {
    // RETURNING id makes an update that matched no run visible: an empty result becomes a Failure
    // instead of a silent success.
    const SqlRows result = connection_->query(
        "UPDATE runs SET ended_at = $2, outcome = $3, exit_status = $4, row_count = $5, gaps = $6 "
        "WHERE id = $1 RETURNING id",
        {runId, end.endedAt, end.outcome, std::int64_t(end.exitStatus), std::int64_t(end.rowCount),
         std::int64_t(end.gaps)});
    if (!result) {
        return Failure(result.error());
    }
    if (result->empty()) {
        return Failure("no run " + std::to_string(runId));
    }
    return {};
}

Expected<std::vector<RunRecord>> Store::runs() {
    const SqlRows result =
        connection_->query("SELECT id, started_at, mode, target, inputs, ended_at, outcome, "
                           "exit_status, row_count, gaps FROM runs ORDER BY id");
    if (!result) {
        return Failure(result.error());
    }
    std::vector<RunRecord> runs;
    for (const SqlRow& row : *result) {
        RunRecord run{std::stoll(text(row, 0)), {text(row, 1), text(row, 2), text(row, 3), text(row, 4)}, {}};
        // A non-NULL ended_at (column 5) marks a run that reached endRun; without it end stays
        // std::nullopt.
        if (row[5]) {
            run.end =
                StoredRunEnd{text(row, 5), text(row, 6), integer(row, 7), integer(row, 8), integer(row, 9)};
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

Expected<std::vector<ObservedRow>> Store::observations(const HistoryFilter& filter) {
    // WHERE 1 = 1 lets each filter append " AND ..." without tracking whether it is the first
    // condition.
    std::string sql =
        "SELECT o.run_id, o.item_id, o.link, o.title, o.seller, o.sales_text, o.sales_number, "
        "o.page, o.position, o.observed_at, o.price, o.paid, o.location, o.shop_type, o.picture, "
        "o.shop_link FROM observations o JOIN runs r ON r.id = o.run_id "
        "WHERE 1 = 1";
    std::vector<SqlValue> params;
    // Appends the value as the next parameter and numbers its placeholder by the parameter count,
    // so placeholders stay in step with params; keyword then since give " AND r.target = $1" and "
    // AND o.observed_at >= $2".
    const auto narrow = [&](std::string_view condition, const std::string& value) {
        params.emplace_back(value);
        sql += " AND " + std::string(condition) + " $" + std::to_string(params.size());
    };
    // Keyword and shop each fix r.mode as well as r.target, so a keyword never matches a shop run
    // with the same text; given both, the two mode conditions cannot both hold and no row matches.
    if (filter.keyword) {
        sql += " AND r.mode = 'keyword'";
        narrow("r.target =", *filter.keyword);
    }
    if (filter.shop) {
        sql += " AND r.mode = 'shop'";
        narrow("r.target =", *filter.shop);
    }
    // since is compared as text; a "YYYY-MM-DD" date is a prefix of every utcText of that day and
    // sorts before them, so that whole day is included.
    if (filter.since) {
        narrow("o.observed_at >=", *filter.since);
    }
    // Rows of one millisecond keep the order they were written in.
    sql += " ORDER BY o.observed_at, o.id";
    const SqlRows result = connection_->query(sql, params);
    if (!result) {
        return Failure(result.error());
    }
    std::vector<ObservedRow> rows;
    for (const SqlRow& row : *result) {
        // The positional initializer follows Observation's field order; sales number and page
        // start as std::nullopt and are filled below only when their columns are not NULL, where
        // integer() would have given 0.
        ObservedRow observed{std::stoll(text(row, 0)),
                             {text(row, 1), text(row, 2), text(row, 3), text(row, 4), text(row, 5),
                              std::nullopt, std::nullopt, integer(row, 8), text(row, 9)}};
        if (row[6]) {
            observed.observation.salesNumber = std::stoll(*row[6]);
        }
        if (row[7]) {
            observed.observation.page = std::stoi(*row[7]);
        }
        Observation& o = observed.observation;
        // The optional fields take the row's optional text as is, so NULL stays std::nullopt and
        // "" stays "".
        o.price = row[10];
        o.paid = row[11];
        o.location = row[12];
        o.shopType = row[13];
        o.picture = row[14];
        o.shopLink = row[15];
        rows.push_back(std::move(observed));
    }
    return rows;
}

Expected<std::int64_t> Store::addJob(const std::string& target, const std::vector<std::string>& args,
                                     std::optional<std::chrono::seconds> every) {
    // The same clock expression is spliced into both created_at and not_before, so a new job is
    // claimable as soon as it exists.
    const std::string now = clockText();
    const SqlRows result = connection_->query(
        "INSERT INTO jobs (created_at, target, args, status, not_before, every_seconds) VALUES (" + now +
            ", $1, $2, 'queued', " + now + ", $3) RETURNING id",
        {target, argsToText(args), every ? SqlValue(std::int64_t(every->count())) : SqlValue()});
    if (!result) {
        return Failure(result.error());
    }
    return std::stoll(text(result->at(0), 0));
}

Expected<std::vector<Job>> Store::jobs() {
    const SqlRows result =
        connection_->query("SELECT " + std::string(kJobColumns) + " FROM jobs ORDER BY id");
    if (!result) {
        return Failure(result.error());
    }
    std::vector<Job> jobs;
    for (const SqlRow& row : *result) {
        // One unreadable job fails the whole listing rather than being skipped.
        auto job = jobOf(row);
        if (!job) {
            return Failure(job.error());
        }
        jobs.push_back(std::move(*job));
    }
    return jobs;
}

Expected<std::optional<Job>> Store::claimJob(const std::string& claim, std::chrono::seconds lease) {
    // One statement picks and takes the job. PostgreSQL locks the picked row and lets other workers
    // skip it rather than wait, and re-checks the condition on the row's newest version; SQLite runs
    // one writing statement at a time anyway.
    const std::string now = clockText();
    // The lock clause goes inside the subquery and only for PostgreSQL; SQLite gets none.
    const std::string lock = connection_->dialect() == SqlDialect::Postgres ? " FOR UPDATE SKIP LOCKED" : "";
    // The subquery picks the lowest id among queued or held jobs whose not_before has passed and
    // running jobs whose lease_until lies before now; the UPDATE takes that job, sets the lease to
    // now plus the lease seconds through clockText("$2") and adds one to runs. Times are compared
    // as text, which works because both dialects write one shape.
    const SqlRows result = connection_->query(
        "UPDATE jobs SET status = 'running', claimed_by = $1, lease_until = " + clockText("$2") +
            ", started_at = " + now +
            ", runs = runs + 1 WHERE id = (SELECT id FROM jobs WHERE (status IN ('queued', 'held') AND "
            "not_before <= " +
            now + ") OR (status = 'running' AND lease_until < " + now + ") ORDER BY id LIMIT 1" + lock +
            ") RETURNING " + std::string(kJobColumns),
        {claim, std::int64_t(lease.count())});
    if (!result) {
        return Failure(result.error());
    }
    const auto& rows = *result;
    // No row means nothing could be claimed now, which is reported as an empty optional, not as an
    // error.
    if (rows.empty()) {
        return std::optional<Job>();
    }
    auto job = jobOf(rows.front());
    if (!job) {
        return Failure(job.error());
    }
    return std::optional<Job>(std::move(*job));
}

Expected<bool> Store::renewLease(std::int64_t jobId, const std::string& claim, std::chrono::seconds lease) {
    // Matches only while the job still runs under this claim, so a worker whose job was claimed
    // again after a lapsed lease gets false instead of extending the other worker's lease.
    const SqlRows result = connection_->query("UPDATE jobs SET lease_until = " + clockText("$3") +
                                                  " WHERE id = $1 AND claimed_by = $2 "
                                                  "AND status = 'running' RETURNING id",
                                              {jobId, claim, std::int64_t(lease.count())});
    if (!result) {
        return Failure(result.error());
    }
    return !result->empty();
}

Expected<Job> Store::finishJob(std::int64_t jobId, const std::string& claim, const JobNext& next,
                               int exitStatus) {
    // A repeating job that ends comes back as a new job would, queued with no tries, its interval
    // from now; held or put back, it keeps its back-off as any job does.
    const bool ends = next.status == kJobDone || next.status == kJobFailed;
    // For a one-off job, and for any job held or put back, status, tries and not_before come from
    // next, with $5 being next.wait in seconds (900 for a 15-minute hold); a repeating job that
    // ends is queued again with tries 0 and not_before at now plus every_seconds, so with
    // every_seconds 3600 a run ending at noon comes back at one.
    const std::string settled = ends ? "status = CASE WHEN every_seconds IS NULL THEN $3 ELSE 'queued' END, "
                                       "tries = CASE WHEN every_seconds IS NULL THEN $4 ELSE 0 END, "
                                       "not_before = CASE WHEN every_seconds IS NULL THEN " +
                                           clockText("$5") + " ELSE " + clockText("every_seconds") + " END"
                                     : "status = $3, tries = $4, not_before = " + clockText("$5");
    // Guarded by claim and running status, so a worker that lost the job changes nothing;
    // lease_until is cleared because no worker holds the job any more.
    const SqlRows result = connection_->query(
        "UPDATE jobs SET " + settled + ", exit_status = $6, ended_at = " + clockText() +
            ", lease_until = NULL WHERE id = $1 AND claimed_by = $2 AND status = 'running' RETURNING " +
            std::string(kJobColumns),
        {jobId, claim, next.status, std::int64_t(next.tries), std::int64_t(next.wait.count()),
         std::int64_t(exitStatus)});
    if (!result) {
        return Failure(result.error());
    }
    const auto& rows = *result;
    if (rows.empty()) {
        // An empty result means the job no longer runs under this claim, for example because its
        // lease lapsed and another worker claimed it.
        return Failure("job " + std::to_string(jobId) + " was taken by another worker");
    }
    return jobOf(rows.front());
}

Expected<JobRemoval> Store::removeJob(std::int64_t jobId) {
    // A running job stays: its worker would otherwise lose its claim and stop it half done. Once its
    // lease has lapsed on the queue's clock no worker holds it (the one that did has died, or stops
    // itself before its lease lapses), and any worker could take it again as claimJob does.
    const SqlRows removed = connection_->query("DELETE FROM jobs WHERE id = $1 AND (status <> 'running' OR "
                                               "lease_until < " +
                                                   clockText() + ") RETURNING id",
                                               {jobId});
    if (!removed) {
        return Failure(removed.error());
    }
    // When nothing was deleted, a second query tells a job that still exists, and so runs under a
    // live lease, from one that is not there.
    if (!removed->empty()) {
        return JobRemoval::Removed;
    }
    const SqlRows left = connection_->query("SELECT id FROM jobs WHERE id = $1", {jobId});
    if (!left) {
        return Failure(left.error());
    }
    return left->empty() ? JobRemoval::Missing : JobRemoval::Running;
}

std::string Store::clockText(std::string_view seconds) const {
    // Without a ClockShift the shift is 0 and no shift term is added.
    const std::int64_t shift = clockShift_ ? clockShift_->load() : 0;
    // For shift 60 and seconds "$2" this gives strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '60 seconds',
    // $2 || ' seconds'), where %f writes seconds with milliseconds.
    if (connection_->dialect() == SqlDialect::Sqlite) {
        std::string modifiers;
        if (shift != 0) {
            modifiers += ", '" + std::to_string(shift) + " seconds'";
        }
        if (!seconds.empty()) {
            modifiers += ", " + std::string(seconds) + " || ' seconds'";
        }
        return "strftime('%Y-%m-%dT%H:%M:%fZ', 'now'" + modifiers + ")";
    }
    // now() plus one-second intervals, with the parameter or column cast to bigint before scaling,
    // is converted to UTC and written in the same shape as the SQLite branch, so stored times
    // compare the same way on both back ends.
    std::string time = "now()";
    if (shift != 0) {
        time += " + " + std::to_string(shift) + " * interval '1 second'";
    }
    if (!seconds.empty()) {
        time += " + " + std::string(seconds) + "::bigint * interval '1 second'";
    }
    return "to_char((" + time + ") AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
}

} // namespace velmora
