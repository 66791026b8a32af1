#include "cli/jobWorker.h"

#include "cli/cliOptions.h"
#include "cli/cookiesFile.h"
#include "cli/jobArgs.h"
#include "store/Store.h"
#include "store/jobAfterRun.h"

#include <condition_variable>
#include <mutex>
#include <streambuf>
#include <thread>

#include <unistd.h>

namespace velmora {

namespace {

using SteadyClock = std::chrono::steady_clock;

/// How often the heartbeat looks for a stop of the worker to pass on to the job.
constexpr std::chrono::milliseconds kStopCheck{200};

/// A job's rows live in the store; the text form of them goes nowhere.
class DiscardBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

std::string workerName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return std::string(host) + ":" + std::to_string(::getpid());
}

/// Keeps a claim alive while its job runs, on a connection of its own: it renews the lease every
/// third of it, and stops the job when the worker is stopped, when the claim was lost, or when no
/// renewal got through for two thirds of the lease. The lease is then still good for its last third,
/// time for the job to end before another worker may take it. A renewal that hangs (a store that no
/// longer answers) does not delay that stop: the watch runs on a thread of its own.
class Heartbeat {
public:
    Heartbeat(const WorkerSettings& settings, std::int64_t jobId, std::string claim,
              std::shared_ptr<CancelToken> workerStop, std::shared_ptr<CancelToken> jobStop,
              std::ostream& err)
        : settings_(settings), jobId_(jobId), claim_(std::move(claim)), workerStop_(std::move(workerStop)),
          jobStop_(std::move(jobStop)), err_(err), renewed_(SteadyClock::now()),
          renewing_([this] { renew(); }), watching_([this] { watch(); }) {}

    ~Heartbeat() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        watching_.join();
        renewing_.join();
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

private:
    void renew() {
        std::unique_ptr<Store> store;
        std::unique_lock lock(mutex_);
        while (!changed_.wait_for(lock, settings_.lease / 3, [this] { return done_; })) {
            lock.unlock();
            const SteadyClock::time_point sent = SteadyClock::now();
            const Expected<void> renewal = renewOnce(store);
            lock.lock();
            if (renewal) {
                renewed_ = sent;
            } else if (!reported_) {
                reported_ = true;
                err_ << "velmora-cli worker: cannot renew the lease of job " << jobId_ << ": "
                     << renewal.error() << '\n'
                     << std::flush;
            }
        }
    }

    /// One renewal; fails when it did not get through. A connection that failed is opened anew the
    /// next time.
    Expected<void> renewOnce(std::unique_ptr<Store>& store) {
        if (!store) {
            auto opened = Store::open(settings_.db, settings_.clockShift);
            if (!opened) {
                return Failure(opened.error());
            }
            store = std::move(*opened);
        }
        auto renewed = store->renewLease(jobId_, claim_, settings_.lease);
        if (!renewed) {
            store.reset();
            return Failure(renewed.error());
        }
        if (!*renewed) {
            err_ << "velmora-cli worker: job " << jobId_ << " was taken by another worker; stopping it here\n"
                 << std::flush;
            jobStop_->cancel();
        }
        return {};
    }

    void watch() {
        const auto limit = std::chrono::duration_cast<SteadyClock::duration>(settings_.lease * 2) / 3;
        std::unique_lock lock(mutex_);
        while (!changed_.wait_for(lock, kStopCheck, [this] { return done_; })) {
            if (workerStop_ && workerStop_->isCancelled()) {
                jobStop_->cancel();
            }
            if (SteadyClock::now() - renewed_ >= limit && !jobStop_->isCancelled()) {
                err_ << "velmora-cli worker: the lease of job " << jobId_
                     << " could not be renewed; stopping it before it lapses\n"
                     << std::flush;
                jobStop_->cancel();
            }
        }
    }

    const WorkerSettings& settings_;
    const std::int64_t jobId_;
    const std::string claim_;
    const std::shared_ptr<CancelToken> workerStop_;
    const std::shared_ptr<CancelToken> jobStop_;
    std::ostream& err_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool reported_ = false;
    SteadyClock::time_point renewed_; ///< when the last renewal that got through was sent
    std::thread renewing_;
    std::thread watching_;
};

/// Checks the worker's own inputs: its options and its cookies file.
Expected<void> checkOwnInputs(const WorkerSettings& settings) {
    std::vector<std::string> args = settings.runOptions;
    args.insert(args.end(), {"--", "target"});
    auto parsed = parseCliOptions(args);
    if (!parsed) {
        return Failure(parsed.error());
    }
    const CliOptions& options = *parsed;
    return options.cookiesFile ? checkCookiesFile(*options.cookiesFile) : Expected<void>();
}

} // namespace

int runWorker(const WorkerSettings& settings, const JobRunner& runner, const CliEnvironment& env) {
    if (auto checked = checkOwnInputs(settings); !checked) {
        env.err << "velmora-cli worker: " << checked.error() << '\n' << std::flush;
        return kExitInvalidInput;
    }
    auto opened = Store::open(settings.db, settings.clockShift);
    if (!opened) {
        env.err << "velmora-cli worker: " << opened.error() << '\n' << std::flush;
        return kExitInvalidInput;
    }
    Store& store = **opened;
    const std::string name = settings.name.empty() ? workerName() : settings.name;
    DiscardBuffer discard;
    std::ostream rows(&discard);
    for (long claims = 1;; ++claims) {
        if (env.stop && env.stop->isCancelled()) {
            return kExitInterrupted;
        }
        // A claim names this worker and this turn, so a lapsed claim of ours is not taken for a live one.
        const std::string claim = name + "#" + std::to_string(claims);
        auto claimed = store.claimJob(claim, settings.lease);
        if (!claimed) {
            env.err << "velmora-cli worker: " << claimed.error() << '\n' << std::flush;
            return kExitEndedEarly;
        }
        const std::optional<Job>& job = *claimed;
        if (!job) {
            if (settings.untilEmpty) {
                return kExitFinished;
            }
            const bool stopped = env.stop ? env.stop->waitFor(settings.idlePoll)
                                          : (std::this_thread::sleep_for(settings.idlePoll), false);
            if (stopped) {
                return kExitInterrupted;
            }
            continue;
        }
        env.err << "velmora-cli worker: job " << job->id << ": " << job->target << '\n' << std::flush;
        int status = kExitInvalidInput;
        std::optional<std::string> environmentFailure;
        if (const auto owned = workerOwnedOption(job->args)) {
            // Queued before queue add refused such options: it would override the worker's own.
            env.err << "velmora-cli worker: job " << job->id << " carries " << *owned
                    << ", which only a worker sets\n"
                    << std::flush;
        } else {
            const auto jobStop = std::make_shared<CancelToken>();
            const Heartbeat heartbeat(settings, job->id, claim, env.stop, jobStop, env.err);
            const CliEnvironment jobEnv{rows,
                                        env.err,
                                        false,
                                        jobStop,
                                        env.attemptPause,
                                        env.retryPause,
                                        false,
                                        env.learnedPaceFile,
                                        &environmentFailure};
            status = runner(jobRunArgs(job->args, settings.runOptions, settings.db), jobEnv);
        }
        // A failure of the worker's own (its cookies file, its store) is not the job's: the job goes
        // back for a worker that can run it, and this one ends rather than fail the queue job by job.
        const bool workersFault =
            environmentFailure && (status == kExitEndedEarly || status == kExitInvalidInput);
        const JobNext next = workersFault ? jobReturned(job->tries) : jobAfterRun(status, job->tries);
        auto finished = store.finishJob(job->id, claim, next, status);
        if (!finished) {
            env.err << "velmora-cli worker: job " << job->id << " ended with " << status << "; "
                    << finished.error() << '\n'
                    << std::flush;
        } else {
            const Job& settled = *finished;
            env.err << "velmora-cli worker: job " << job->id << " ended with " << status << ": "
                    << settled.status
                    << (settled.status == kJobQueued || settled.status == kJobHeld
                            ? ", due " + settled.notBefore
                            : std::string())
                    << '\n'
                    << std::flush;
        }
        if (workersFault) {
            env.err << "velmora-cli worker: stopping: " << *environmentFailure << '\n' << std::flush;
            return kExitEndedEarly;
        }
        if (status == kExitInterrupted && env.stop && env.stop->isCancelled()) {
            return kExitInterrupted;
        }
    }
}

} // namespace velmora
