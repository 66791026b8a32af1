#include "cli/jobWorker.h"

#include "store/Store.h"
#include "store/jobAfterRun.h"
#include "store/utcTime.h"

#include <condition_variable>
#include <mutex>
#include <streambuf>
#include <thread>

#include <unistd.h>

namespace velmora {

namespace {

using Clock = std::chrono::system_clock;

/// How often the heartbeat looks for a Ctrl-C to pass on to the job.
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

/// Renews a claim's lease on a connection of its own while the job runs, and stops the job when
/// the worker is stopped or the claim was lost.
class Heartbeat {
public:
    Heartbeat(const WorkerSettings& settings, std::int64_t jobId, std::string claim,
              std::shared_ptr<CancelToken> workerStop, std::shared_ptr<CancelToken> jobStop,
              std::ostream& err)
        : thread_([=, this, &settings, &err] { beat(settings, jobId, claim, workerStop, jobStop, err); }) {}

    ~Heartbeat() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

private:
    void beat(const WorkerSettings& settings, std::int64_t jobId, const std::string& claim,
              const std::shared_ptr<CancelToken>& workerStop, const std::shared_ptr<CancelToken>& jobStop,
              std::ostream& err) {
        std::unique_ptr<Store> store;
        Clock::time_point renewed = Clock::now();
        std::unique_lock lock(mutex_);
        while (!changed_.wait_for(lock, kStopCheck, [this] { return done_; })) {
            if (workerStop && workerStop->isCancelled()) {
                jobStop->cancel();
            }
            if (Clock::now() - renewed < settings.lease / 3) {
                continue;
            }
            renewed = Clock::now();
            if (!store) {
                auto opened = Store::open(settings.db);
                if (auto* error = std::get_if<std::string>(&opened)) {
                    err << "velmora-cli worker: heartbeat: " << *error << '\n' << std::flush;
                    continue;
                }
                store = std::move(std::get<std::unique_ptr<Store>>(opened));
            }
            if (auto error = store->renewLease(jobId, claim, utcText(renewed + settings.lease))) {
                err << "velmora-cli worker: " << *error << "; stopping it here\n" << std::flush;
                jobStop->cancel();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace

int runWorker(const WorkerSettings& settings, const JobRunner& runner, const CliEnvironment& env) {
    auto opened = Store::open(settings.db);
    if (const auto* error = std::get_if<std::string>(&opened)) {
        env.err << "velmora-cli worker: " << *error << '\n' << std::flush;
        return kExitInvalidInput;
    }
    Store& store = *std::get<std::unique_ptr<Store>>(opened);
    const std::string name = settings.name.empty() ? workerName() : settings.name;
    DiscardBuffer discard;
    std::ostream rows(&discard);
    for (long claims = 1;; ++claims) {
        if (env.stop && env.stop->isCancelled()) {
            return kExitInterrupted;
        }
        // A claim names this worker and this turn, so a lapsed claim of ours is not taken for a live one.
        const std::string claim = name + "#" + std::to_string(claims);
        const Clock::time_point now = Clock::now();
        auto claimed = store.claimJob(claim, utcText(now), utcText(now + settings.lease));
        if (const auto* error = std::get_if<std::string>(&claimed)) {
            env.err << "velmora-cli worker: " << *error << '\n' << std::flush;
            return kExitEndedEarly;
        }
        const std::optional<Job>& job = std::get<std::optional<Job>>(claimed);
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
        std::vector<std::string> args = settings.runOptions;
        args.insert(args.end(), {"--db", settings.db});
        args.insert(args.end(), job->args.begin(), job->args.end());
        const auto jobStop = std::make_shared<CancelToken>();
        int status = kExitEndedEarly;
        {
            const Heartbeat heartbeat(settings, job->id, claim, env.stop, jobStop, env.err);
            const CliEnvironment jobEnv{rows,           env.err, false, jobStop, env.attemptPause,
                                        env.retryPause, false};
            status = runner(args, jobEnv);
        }
        const Clock::time_point ended = Clock::now();
        const JobNext next = jobAfterRun(status, job->tries, ended);
        env.err << "velmora-cli worker: job " << job->id << " ended with " << status << ": " << next.status
                << '\n'
                << std::flush;
        if (auto error = store.finishJob(job->id, claim, next, status, utcText(ended))) {
            env.err << "velmora-cli worker: " << *error << '\n' << std::flush;
        }
        if (status == kExitInterrupted && env.stop && env.stop->isCancelled()) {
            return kExitInterrupted;
        }
    }
}

} // namespace velmora
