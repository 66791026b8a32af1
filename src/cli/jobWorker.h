#pragma once

#include "cli/runCli.h"
#include "store/Store.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

/// Runs a job's arguments as velmora-cli would and returns the exit status; runCli itself, or a
/// stand-in in tests.
using JobRunner = std::function<int(const std::vector<std::string>& args, const CliEnvironment& env)>;

/// How a worker works.
struct WorkerSettings {
    std::string db; ///< the store that holds the queue and takes the runs
    /// The worker's own options for every job (--cookies, --delay, --market-domain), after the job's.
    std::vector<std::string> runOptions;
    bool untilEmpty = false;                   ///< end once no job can be claimed
    std::chrono::seconds lease{600};           ///< how long a claim holds without a heartbeat
    std::chrono::milliseconds idlePoll{10000}; ///< the wait before looking again at an empty queue
    std::string name;                          ///< names this worker's claims; host and process id when empty
    ClockShift clockShift;                     ///< sets the queue's clock ahead (tests)
};

/// Checks its own options, cookies file and store, then claims jobs one at a time and runs each with
/// `runner`, its rows recorded into the store, while a heartbeat renews the claim's lease (and stops
/// the job when it cannot); then marks the job by its exit status (see jobAfterRun), and a repeating
/// job that ended comes back after its interval. A job that failed through the worker's own fault (its
/// cookies file, its store) goes back to the queue instead. Ends
/// with 0 when the queue is empty and untilEmpty is set, 130 when env.stop is cancelled (the job in
/// hand goes back to the queue), 1 when the store fails or a job failed through the worker's fault, 2
/// when its own inputs are wrong or the store cannot be opened, before any job is taken.
int runWorker(const WorkerSettings& settings, const JobRunner& runner, const CliEnvironment& env);

} // namespace velmora
