#pragma once

#include "store/SqlConnection.h"
#include "store/StoreRecords.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// How many seconds the queue's clock is set ahead of the database's: tests move it to reach a time
/// without waiting for it. Shared, so that it may move while a worker runs; none: the database's clock.
using ClockShift = std::shared_ptr<const std::atomic<std::int64_t>>;

/// The history store: runs and their rows, and the shared job queue, over either back end. Every
/// write has reached the database when the call returns and is committed on its own; a row's failure
/// may be reported by the next call instead (PostgreSQL does not wait for its answer). One Store
/// belongs to one thread; other threads and processes open their own on the same database.
class Store {
public:
    explicit Store(std::unique_ptr<SqlConnection> connection, ClockShift clockShift = nullptr);

    /// Opens a SQLite file or, for "postgresql://..." and "postgres://...", a PostgreSQL database, and
    /// migrates its schema; the store or what went wrong.
    static Expected<std::unique_ptr<Store>> open(const std::string& location,
                                                 ClockShift clockShift = nullptr);

    /// Records the start of a run; its id.
    Expected<std::int64_t> beginRun(const RunStart& start);
    /// Records one row of a run; its failure may come back from the next call.
    Expected<void> addObservation(std::int64_t runId, const Observation& observation);
    /// Records the end of a run.
    Expected<void> endRun(std::int64_t runId, const StoredRunEnd& end);
    /// Every run, oldest first.
    Expected<std::vector<RunRecord>> runs();
    /// The observations of the runs the filter matches, in the order they were made.
    Expected<std::vector<ObservedRow>> observations(const HistoryFilter& filter);

    // The queue keeps its times on the database's clock, so that workers whose clocks differ agree on
    // when a lease lapses or a back-off ends.

    /// Adds a queued job with its arguments, claimable at once, repeating `every` so long when given;
    /// its id.
    Expected<std::int64_t> addJob(const std::string& target, const std::vector<std::string>& args,
                                  std::optional<std::chrono::seconds> every = std::nullopt);
    /// Every job, oldest first.
    Expected<std::vector<Job>> jobs();
    /// Takes the oldest job that may run now (queued, or held and past its back-off, or running with
    /// a lapsed lease) for `claim`, leased for `lease`; std::nullopt when there is none. Two claims
    /// never take the same job while its lease holds.
    Expected<std::optional<Job>> claimJob(const std::string& claim, std::chrono::seconds lease);
    /// Extends the lease of a job to `lease` from now when the claim still holds it; whether it did.
    Expected<bool> renewLease(std::int64_t jobId, const std::string& claim, std::chrono::seconds lease);
    /// Sets what becomes of a job the claim still holds (JobNext); the job as it now stands, or an
    /// error when the claim no longer holds it.
    Expected<Job> finishJob(std::int64_t jobId, const std::string& claim, const JobNext& next,
                            int exitStatus);
    /// Takes a job out of the queue, which ends a repeating one: any job but one that runs under a
    /// lease that still holds.
    Expected<JobRemoval> removeJob(std::int64_t jobId);

private:
    /// The queue's clock, `seconds` (a parameter or column) ahead when given, as a utcText()-shaped SQL
    /// expression.
    std::string clockText(std::string_view seconds = {}) const;

    std::unique_ptr<SqlConnection> connection_;
    ClockShift clockShift_;
};

} // namespace velmora
