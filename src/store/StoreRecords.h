#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the store keeps. Texts are UTF-8; times are utcText() texts.

/// A run as it starts.
struct RunStart {
    std::string startedAt;
    std::string mode;   ///< "keyword" or "shop"
    std::string target; ///< the keyword or the shop address
    std::string inputs; ///< every input of the run, a JSON object
};

/// How a run ended.
struct StoredRunEnd {
    std::string endedAt;
    std::string outcome; ///< "finished", "gaps", "ended early", "held", "invalid input", "interrupted"
    int exitStatus = 0;
    int rowCount = 0;
    int gaps = 0; ///< complete rows without a monthly sales figure
};

/// A run as the store holds it.
struct RunRecord {
    std::int64_t id = 0;
    RunStart start;
    std::optional<StoredRunEnd> end; ///< std::nullopt while running, or for a run whose process died
};

/// One row of a run, recorded once its last cell arrived.
struct Observation {
    std::string itemId;
    std::string link;
    std::string title;
    std::string seller;
    std::string salesText;
    std::optional<std::int64_t> salesNumber;
    std::optional<int> page; ///< the result or item page the row came from, when the log named it
    int position = 0;        ///< 1-based within its page (within the run when the page is not known)
    std::string observedAt;
    // The optional fields (see output/Fields.h) as the row had them: std::nullopt where the run did not
    // collect the field, "" where it did and the page gave no value.
    std::optional<std::string> price{};
    std::optional<std::string> paid{};
    std::optional<std::string> location{};
    std::optional<std::string> shopType{};
    std::optional<std::string> picture{};
    std::optional<std::string> shopLink{};
};

/// Which observations history looks at; an empty field does not narrow.
struct HistoryFilter {
    std::optional<std::string> keyword;
    std::optional<std::string> shop;
    std::optional<std::string> since; ///< a utcText() or a "YYYY-MM-DD" date, UTC
};

/// An observation with the run it belongs to, as history reads it.
struct ObservedRow {
    std::int64_t runId = 0;
    Observation observation;
};

/// The statuses of a job.
inline constexpr std::string_view kJobQueued = "queued";
inline constexpr std::string_view kJobRunning = "running";
inline constexpr std::string_view kJobDone = "done";
inline constexpr std::string_view kJobHeld = "held";
inline constexpr std::string_view kJobFailed = "failed";

/// A job of the shared queue: one run of velmora-cli with its arguments.
struct Job {
    std::int64_t id = 0;
    std::string createdAt;
    std::string target;
    std::vector<std::string> args; ///< the run options and the target, as velmora-cli takes them
    std::string status;
    int tries = 0;          ///< how often the marketplace held it up
    std::string notBefore;  ///< not claimed before this time (the database's clock)
    std::string claimedBy;  ///< the claim of the worker that runs or ran it last
    std::string leaseUntil; ///< a running job whose lease lapsed may be claimed again (the database's clock)
    std::optional<int> exitStatus;
    int runs = 0; ///< how often it was claimed
    /// A repeating job comes back into the queue this long after each run ends, whatever its outcome;
    /// std::nullopt for a job that runs once.
    std::optional<std::chrono::seconds> every;
};

/// What `queue remove` found.
enum class JobRemoval {
    Removed, ///< the job is gone from the queue
    Running, ///< the job is running and stays: a worker holds it
    Missing, ///< there is no such job
};

/// What becomes of a job after a run. A repeating job that ends (done or failed) is queued again
/// instead, its interval after now, with no tries.
struct JobNext {
    std::string status;
    int tries = 0;
    std::chrono::seconds wait{0}; ///< not claimed again before this long after now, on the database's clock
};

} // namespace velmora
