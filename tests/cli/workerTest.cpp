/*
 * Tests the job queue and the worker that drains it. Jobs are queued through "queue add", stored
 * by the back end the fixture is parameterised with, claimed under a lease by runWorker and handed
 * to a JobRunner, which is either the real runCli or a counting lambda. The worker merges each
 * job's arguments with its own options, records status, tries, runs and the next due time, and
 * sends jobs back on a hold-up or a stop. Several tests start the real binary with fork and exec
 * to kill it, give it a faked clock or read its arguments. WatchedLog lets a test block until the
 * worker's log shows a given line.
 */
#include "storeCommandFixture.h"

#include "cli/cliOptions.h"
#include "cli/jobInterval.h"
#include "cli/jobWorker.h"
#include "store/utcTime.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

using test::Backend;
using Clock = std::chrono::system_clock;

/// The worker's log as it grows, for a test to wait on; the worker's threads may write it at once.
class WatchedLog : public std::streambuf {
public:
    /// True once `line` is in the log `count` times, waiting at most `bound`.
    bool waitFor(const std::string& line, int count, std::chrono::seconds bound = std::chrono::seconds(60)) {
        // The predicate is re-checked under the lock after every write; false means the bound
        // passed first.
        std::unique_lock lock(mutex_);
        return grown_.wait_for(lock, bound, [&] { return occurrences(line) >= count; });
    }
    std::string text() {
        const std::lock_guard lock(mutex_);
        return text_;
    }

protected:
    // With no put area set, a single character lands here; it is routed through xsputn so every
    // write takes the same locked append and notify. not_eof keeps an eof argument from reading as
    // a failure.
    int overflow(int c) override {
        if (c != traits_type::eof()) {
            const char character = char(c);
            xsputn(&character, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        {
            // The lock is dropped before notify_all, so a woken waiter can take the mutex at once
            // to count occurrences.
            const std::lock_guard lock(mutex_);
            text_.append(data, std::size_t(count));
        }
        grown_.notify_all();
        return count;
    }

private:
    // Called with mutex_ held, from the wait predicate. The search resumes one character on, so
    // overlapping matches count: "aa" in "aaa" counts twice.
    int occurrences(const std::string& line) const {
        int count = 0;
        for (std::size_t at = text_.find(line); at != std::string::npos; at = text_.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

    std::mutex mutex_;
    std::condition_variable grown_;
    std::string text_;
};

class WorkerTest : public test::StoreCommandFixture {
protected:
    // A fresh store each call reads what the worker committed through its own connection.
    std::vector<Job> jobs() { return valueOf(openStore()->jobs()); }

    /// A worker that runs until the queue is empty, in-process.
    int work(const JobRunner& runner, std::string name = "test", std::ostream* log = nullptr) {
        std::ostringstream out;
        std::ostringstream err;
        // With no log stream given, the worker writes into err and nothing reads it; the
        // environment carries no stop token.
        const CliEnvironment env{out, log ? *log : err, false, nullptr, std::chrono::milliseconds(1)};
        WorkerSettings settings;
        settings.db = database.location();
        // untilEmpty makes runWorker return once no job is due instead of polling forever.
        settings.untilEmpty = true;
        settings.name = std::move(name);
        return runWorker(settings, runner, env);
    }
};

TEST_P(WorkerTest, QueuedJobsRunAsTheCommandWouldAndAreRecorded) {
    server.setKeyword("job one", {.listingCount = 3});
    server.setKeyword("job two", {.listingCount = 5});
    // Both targets share the one --pages option, and each becomes its own numbered job.
    const test::CliResult added =
        command({"queue", "add", "--db", database.location(), "--pages", "1", "job one", "job two"});
    ASSERT_EQ(added.status, kExitFinished) << added.err;
    EXPECT_EQ(added.out, "job 1 queued: job one\njob 2 queued: job two\n");

    const test::CliResult listed = command({"queue", "list", "--db", database.location()});
    EXPECT_NE(listed.out.find("queued"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("job two"), std::string::npos) << listed.out;

    // The real runCli runs each job against the simulator, so the store gets real runs and
    // observations.
    const test::CliResult worked =
        command({"worker", "--db", database.location(), "--market-domain", server.domain(), "--until-empty"});
    ASSERT_EQ(worked.status, kExitFinished) << worked.err;

    for (const Job& job : jobs()) {
        SCOPED_TRACE(job.target);
        EXPECT_EQ(job.status, kJobDone);
        EXPECT_EQ(job.exitStatus, kExitFinished);
        EXPECT_EQ(job.runs, 1);
    }
    const auto store = openStore();
    const auto runs = valueOf(store->runs());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].start.target, "job one");
    EXPECT_EQ(runs[1].end->rowCount, 5);
    // 3 rows for "job one" plus 5 for "job two" give 8 observations.
    EXPECT_EQ(valueOf(store->observations({})).size(), 8u);
}

TEST_P(WorkerTest, HeldJobGoesBackWithABackOffAndUntilEmptyEndsTheWorker) {
    ASSERT_EQ(command({"queue", "add", "--db", database.location(), "held"}).status, kExitFinished);
    int calls = 0;
    const Clock::time_point before = Clock::now();
    // A runner status of 3 counts as a hold-up: the job goes back as held instead of done, and
    // with nothing else due the worker still ends with kExitFinished.
    EXPECT_EQ(work([&](const std::vector<std::string>&, const CliEnvironment&) { return ++calls, 3; }),
              kExitFinished);
    const Clock::time_point after = Clock::now();

    EXPECT_EQ(calls, 1) << "a held job is not retried before its back-off";
    const Job job = jobs().at(0);
    EXPECT_EQ(job.status, kJobHeld);
    EXPECT_EQ(job.tries, 1);
    EXPECT_EQ(job.exitStatus, 3);
    // The back-off is 15 minutes from the moment of the run, so the due time must lie between the
    // clock taken before and after the worker.
    EXPECT_GE(job.notBefore, utcText(before + std::chrono::minutes(15)));
    EXPECT_LE(job.notBefore, utcText(after + std::chrono::minutes(15)));
}

TEST_P(WorkerTest, JobsArgumentsReachTheRunnerWithTheWorkersOptionsAfterThem) {
    // After "--", "-odd" is a target, not an option.
    ASSERT_EQ(
        command({"queue", "add", "--db", database.location(), "--pages", "3", "--delay", "1", "--", "-odd"})
            .status,
        kExitFinished);
    std::vector<std::string> seen;
    std::ostringstream out;
    std::ostringstream err;
    WorkerSettings settings;
    settings.db = database.location();
    settings.untilEmpty = true;
    settings.runOptions = {"--delay", "2", "--market-domain", "m.localhost:1"};
    runWorker(settings,
              [&](const std::vector<std::string>& args, const CliEnvironment&) {
                  seen = args;
                  return 0;
              },
              {out, err, false, nullptr});
    // The merged order is the job's own options, then the worker's run options, then --db and its
    // store, then "--" and the target. Because the worker's options come later, its --delay 2
    // overrides the job's --delay 1 once parsed.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"--pages", "3", "--delay", "1", "--delay", "2", "--market-domain",
                                        "m.localhost:1", "--db", database.location(), "--", "-odd"}));
    auto parsed = parseCliOptions(seen);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed.value().delay, std::pair(2.0, 2.0)) << "the worker's --delay holds";
}

TEST_P(WorkerTest, TwoRacingWorkersRunEachJobOnce) {
    constexpr int kJobs = 30;
    std::vector<std::string> add{"queue", "add", "--db", database.location()};
    for (int job = 0; job < kJobs; ++job) {
        add.push_back("k" + std::to_string(job));
    }
    ASSERT_EQ(command(add).status, kExitFinished);

    std::mutex mutex;
    std::map<std::string, int> runs;
    // Each call is counted by target, the last argument; the 5 ms sleep keeps a job in hand long
    // enough for the other worker to claim the next one.
    const JobRunner runner = [&](const std::vector<std::string>& args, const CliEnvironment&) {
        {
            const std::lock_guard lock(mutex);
            ++runs[args.back()];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
    };
    int statuses[2] = {-1, -1};
    std::thread first([&] { statuses[0] = work(runner, "first"); });
    std::thread second([&] { statuses[1] = work(runner, "second"); });
    first.join();
    second.join();

    EXPECT_EQ(statuses[0], kExitFinished);
    EXPECT_EQ(statuses[1], kExitFinished);
    ASSERT_EQ(runs.size(), std::size_t(kJobs));
    for (const auto& [target, count] : runs) {
        EXPECT_EQ(count, 1) << target;
    }
    std::map<std::string, int> byWorker;
    for (const Job& job : jobs()) {
        EXPECT_EQ(job.status, kJobDone);
        EXPECT_EQ(job.runs, 1);
        // claimedBy holds the worker's name before '#', so the prefix tells which worker ran the
        // job.
        ++byWorker[job.claimedBy.substr(0, job.claimedBy.find('#'))];
    }
    // Two keys show that both named workers claimed at least one job.
    EXPECT_EQ(byWorker.size(), 2u) << "both workers took jobs";
}

TEST_P(WorkerTest, JobOfAKilledWorkerIsTakenAgainOnceItsLeaseLapses) {
    // The detail lookups are slowed down so that the job is still running when its worker is killed.
    server.setKeyword("slow", {.listingCount = 20});
    // Every detail lookup takes 200 ms, so 20 listings keep the job running well past the moment
    // the child is killed.
    market::FaultRule slow;
    slow.type = market::FaultType::Delay;
    slow.kind = market::RequestKind::ItemDetail;
    slow.count = market::FaultRule::always;
    slow.delayMs = 200;
    server.addFault(slow);
    ASSERT_EQ(command({"queue", "add", "--db", database.location(), "slow"}).status, kExitFinished);

    // The worker runs as a separate process so SIGKILL can end it without its code running any
    // cleanup; its lease is 3 seconds.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(VELMORA_CLI_BINARY, VELMORA_CLI_BINARY, "worker", "--db", database.location().c_str(),
                "--market-domain", server.domain().c_str(), "--until-empty", "--lease", "3",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Killed once it has recorded a row or two: mid-job.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Polls the store until at least two rows are recorded, bounded at 20 seconds.
    while (Clock::now() < deadline && valueOf(openStore()->observations({})).size() < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Faults are cleared so a later run would meet an ordinary simulator.
    server.clearFaults();

    Job job = jobs().at(0);
    // The killed worker could not release its claim, so the job is still marked running.
    EXPECT_EQ(job.status, kJobRunning);
    int calls = 0;
    const JobRunner counting = [&](const std::vector<std::string>&, const CliEnvironment&) {
        return ++calls, 0;
    };
    // Right after the kill the lease holds, so this worker finds nothing it may take and ends at
    // once.
    EXPECT_EQ(work(counting), kExitFinished);
    EXPECT_EQ(calls, 0) << "the dead worker's lease still holds";

    // 3200 ms passes the 3-second lease with 200 ms to spare.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    EXPECT_EQ(work(counting), kExitFinished);
    EXPECT_EQ(calls, 1);
    job = jobs().at(0);
    EXPECT_EQ(job.status, kJobDone);
    // The killed attempt counts as a run, so the retaken job shows 2.
    EXPECT_EQ(job.runs, 2);
    const auto runs = valueOf(openStore()->runs());
    // The counting runner records no run, so the only run is the killed one.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].end) << "the killed run never ended, and kept the rows it had";
}

TEST_P(WorkerTest, AWorkerWhoseOwnInputsAreWrongTakesNoJob) {
    ASSERT_EQ(command({"queue", "add", "--db", database.location(), "a", "b", "c"}).status, kExitFinished);
    // The file ends part-way through a cookie line.
    std::ofstream(file("half.txt")) << "# Netscape HTTP Cookie File\n.market.localhost\tTRUE\t/\tFAL";
    const struct {
        const char* why;
        std::vector<std::string> args;
    } cases[] = {
        {"a missing cookies file", {"--cookies", file("missing.txt")}},
        {"a half-exported cookies file", {"--cookies", file("half.txt")}},
        {"a pause of days", {"--delay", "100000"}},
        {"an address for a domain", {"--market-domain", "http://x/"}},
    };
    // Each case starts a worker whose own options are wrong; it must exit with invalid input
    // before claiming any job.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> args{"worker", "--db", database.location(), "--until-empty"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CliResult worked = command(args);
        EXPECT_EQ(worked.status, kExitInvalidInput) << worked.err;
    }
    // No job was claimed, so all three stay queued with no runs.
    for (const Job& job : jobs()) {
        EXPECT_EQ(job.status, kJobQueued);
        EXPECT_EQ(job.runs, 0);
    }
}

TEST_P(WorkerTest, AJobThatFailsThroughTheWorkersCookiesGoesBackAndTheWorkerStops) {
    ASSERT_EQ(command({"queue", "add", "--db", database.location(), "--pages", "1", "a", "b", "c"}).status,
              kExitFinished);
    // The cookies file is valid when the worker checks its options at start.
    const std::string cookies = signInCookiesFile();
    std::ostringstream out;
    std::ostringstream err;
    WorkerSettings settings;
    settings.db = database.location();
    settings.untilEmpty = true;
    settings.runOptions = {"--cookies", cookies, "--market-domain", server.domain()};
    // The cookies file is fine when the worker starts, and half written when its first job starts.
    const int status =
        runWorker(settings,
                  [&](const std::vector<std::string>& args, const CliEnvironment& env) {
                      // Every job the worker starts first truncates the cookies file mid-line,
                      // then runs the real command.
                      std::ofstream(cookies) << "# Netscape HTTP Cookie File\n.market.localhost\tTRUE\t/";
                      return runCli(args, env);
                  },
                  {out, err, false, nullptr, std::chrono::milliseconds(1), std::chrono::milliseconds(1)});

    // A job failing through the worker's own cookies stops the worker early, with the cookies path
    // in the message.
    EXPECT_EQ(status, kExitEndedEarly) << err.str();
    EXPECT_THAT(err.str(), testing::HasSubstr("stopping: " + cookies));
    const auto all = jobs();
    ASSERT_EQ(all.size(), 3u);
    // The first job is sent back queued, its one run counted, instead of failing.
    EXPECT_EQ(all[0].status, kJobQueued) << "the worker's fault, not the job's";
    EXPECT_EQ(all[0].runs, 1);
    EXPECT_EQ(all[1].runs, 0) << "the other jobs stay for another worker";
    EXPECT_EQ(all[2].runs, 0);
}

TEST_P(WorkerTest, AJobCannotOverrideTheWorkersStoreOrDomain) {
    const std::string other = file("other.sqlite");
    {
        // Queued by a velmora-cli that did not refuse such options yet.
        const auto store = openStore();
        // addJob writes straight to the store and skips the checks "queue add" applies.
        valueOf(store->addJob("k", {"--db", other, "--", "k"}));
        valueOf(store->addJob("h", {"--help", "--", "h"}));
        valueOf(store->addJob("d", {"--market-domain", "evil.localhost", "--", "d"}));
    }
    int calls = 0;
    EXPECT_EQ(work([&](const std::vector<std::string>&, const CliEnvironment&) { return ++calls, 0; }),
              kExitFinished);
    // The worker refuses jobs that carry --db, --help or --market-domain without calling the
    // runner, so none of them reaches a run.
    EXPECT_EQ(calls, 0);
    for (const Job& job : jobs()) {
        SCOPED_TRACE(job.target);
        EXPECT_EQ(job.status, kJobFailed);
        EXPECT_EQ(job.exitStatus, kExitInvalidInput);
    }
    // The job's --db never took effect, so no file was created there.
    EXPECT_FALSE(std::filesystem::exists(other));
}

// The worker polls an empty queue as it always does; the test moves the queue's clock over each
// interval instead of waiting six hours for it.
TEST_P(WorkerTest, RepeatingJobRunsAtEachOfItsTimesWithOneObservationSetPerRun) {
    constexpr std::chrono::hours kEvery{6};
    server.setKeyword("watched", {.listingCount = 5});
    const test::CliResult added =
        command({"queue", "add", "--db", database.location(), "--every", "6h", "--pages", "1", "watched"});
    ASSERT_EQ(added.status, kExitFinished) << added.err;

    // Shared with the worker as clockShift: seconds added to the queue's clock, so a test can jump
    // six hours without waiting.
    const auto shift = std::make_shared<std::atomic<std::int64_t>>(0);
    WatchedLog log;
    std::ostream err(&log);
    std::ostringstream out;
    const auto stop = std::make_shared<CancelToken>();
    WorkerSettings settings;
    settings.db = database.location();
    settings.runOptions = {"--market-domain", server.domain()};
    // A 5 ms poll makes the worker notice a job as soon as the shifted clock makes it due.
    settings.idlePoll = std::chrono::milliseconds(5);
    settings.name = "steady";
    settings.clockShift = shift;
    int status = -1;
    std::thread worker([&] {
        status =
            runWorker(settings, runCli,
                      {out, err, false, stop, std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
    });
    const std::string ended = "ended with 0: queued, due ";
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        // The n-th "ended with 0" line marks the end of the n-th run; a timeout dumps the log and
        // ends the loop.
        if (!log.waitFor(ended, run)) {
            ADD_FAILURE() << "run " << run << " did not end: " << log.text();
            break;
        }
        // "Now" is read on the same shifted clock the worker uses.
        const auto now = Clock::now() + std::chrono::seconds(shift->load());
        const Job job = jobs().at(0);
        EXPECT_EQ(job.status, kJobQueued);
        EXPECT_EQ(job.runs, run);
        EXPECT_EQ(job.every, kEvery);
        const auto due = parseUtcText(job.notBefore);
        ASSERT_TRUE(due);
        // A repeating job goes back queued, due one interval after its run ended, within a minute
        // of slack.
        EXPECT_LE(*due, now + kEvery) << "due its interval after the run ended";
        EXPECT_GE(*due, now + kEvery - std::chrono::minutes(1));
        // Shifting by the interval plus one second puts the queue's clock just past the due time,
        // so the next poll claims the job.
        shift->fetch_add(std::chrono::seconds(kEvery).count() + 1);
    }
    stop->cancel();
    worker.join();
    // A cancelled stop token ends the worker as interrupted.
    EXPECT_EQ(status, kExitInterrupted);

    const auto store = openStore();
    const auto runs = valueOf(store->runs());
    ASSERT_EQ(runs.size(), 3u) << log.text();
    std::map<std::int64_t, std::vector<std::string>> itemsOfRun;
    for (const ObservedRow& row : valueOf(store->observations({}))) {
        itemsOfRun[row.runId].push_back(row.observation.itemId);
    }
    ASSERT_EQ(itemsOfRun.size(), 3u);
    for (const RunRecord& run : runs) {
        SCOPED_TRACE(run.id);
        ASSERT_TRUE(run.end);
        EXPECT_EQ(run.end->outcome, "finished");
        EXPECT_EQ(itemsOfRun[run.id].size(), 5u);
        // Each run's five item ids must match the first run's, in order.
        EXPECT_EQ(itemsOfRun[run.id], itemsOfRun.begin()->second) << "the same search each time";
    }
}

TEST_P(WorkerTest, QueueListShowsWhenEachJobIsDueAndRemoveEndsARepeatingJob) {
    ASSERT_EQ(
        command({"queue", "add", "--db", database.location(), "--every", "90m", "--pages", "1", "often"})
            .status,
        kExitFinished);
    ASSERT_EQ(command({"queue", "add", "--db", database.location(), "once"}).status, kExitFinished);
    int calls = 0;
    // "often" repeats every 90 minutes and "once" does not; the counting runner returns 0, so both
    // end cleanly.
    EXPECT_EQ(work([&](const std::vector<std::string>&, const CliEnvironment&) { return ++calls, 0; }),
              kExitFinished);
    // After its first run, "often" is due 90 minutes later, so the until-empty worker does not run
    // it again.
    EXPECT_EQ(calls, 2) << "each once, the repeating one not again before its time";

    const std::vector<Job> both = jobs();
    const test::CliResult listed = command({"queue", "list", "--db", database.location()});
    ASSERT_EQ(listed.status, kExitFinished) << listed.err;
    std::vector<std::vector<std::string>> lines;
    std::istringstream text(listed.out);
    // Splitting each line on whitespace compares columns without depending on their widths.
    for (std::string line; std::getline(text, line);) {
        std::istringstream words(line);
        lines.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    ASSERT_EQ(lines.size(), 3u) << listed.out;
    EXPECT_EQ(lines[0],
              (std::vector<std::string>{"id", "status", "tries", "runs", "exit", "every", "due", "target"}));
    EXPECT_EQ(lines[1],
              (std::vector<std::string>{"1", "queued", "0", "1", "0", "90m", both[0].notBefore, "often"}));
    // A finished job's due column is empty, so its line has 6 words instead of 7.
    EXPECT_EQ(lines[2], (std::vector<std::string>{"2", "done", "0", "1", "0", "once"}))
        << "a job that ended is due at no time";

    // Removing job 1 succeeds while job 7 does not exist, so the command reports a partial failure
    // as ended early.
    const test::CliResult removed = command({"queue", "remove", "--db", database.location(), "1", "7"});
    EXPECT_EQ(removed.status, kExitEndedEarly);
    EXPECT_EQ(removed.out, "job 1 removed\n");
    EXPECT_THAT(removed.err, testing::HasSubstr("there is no job 7"));
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs().at(0).target, "once");
}

// The store stops answering the heartbeat (a lock stands in for a network that is gone): the job
// must end while its lease still holds, before another worker may take it.
TEST_P(WorkerTest, AJobWhoseLeaseCannotBeRenewedStopsBeforeItLapses) {
    ASSERT_EQ(command({"queue", "add", "--db", database.location(), "k"}).status, kExitFinished);
    constexpr std::chrono::seconds kLease{6};
    std::ostringstream out;
    std::ostringstream err;
    WorkerSettings settings;
    settings.db = database.location();
    settings.untilEmpty = true;
    // A 6-second lease; the worker must stop the job before 6 seconds pass without renewal.
    settings.lease = kLease;
    bool stopped = false;
    std::chrono::steady_clock::duration ran{};
    int calls = 0;
    const int status = runWorker(
        settings,
        [&](const std::vector<std::string>&, const CliEnvironment& env) {
            // The second call is the job being claimed again after the first attempt was stopped.
            if (++calls > 1) {
                return kExitFinished; // taken again once the store answered
            }
            const auto started = std::chrono::steady_clock::now();
            const bool postgres = GetParam() == Backend::Postgres;
            // A second connection of the same back end holds the lock, so the worker's own
            // heartbeat cannot write.
            auto opened = postgres ? openPostgres(database.location()) : openSqlite(database.location());
            auto& blocker = *opened.value();
            // SQLite's BEGIN IMMEDIATE takes the database's write lock; on Postgres the jobs table
            // is locked exclusively until COMMIT.
            EXPECT_EQ(failureOf(blocker.execute(postgres ? "BEGIN; LOCK TABLE jobs IN EXCLUSIVE MODE"
                                                         : "BEGIN IMMEDIATE")),
                      std::nullopt);
            // waitFor returns true once the worker cancels the token; 10 leases is only a bound
            // for a worker that never does.
            stopped = env.stop->waitFor(10 * kLease);
            ran = std::chrono::steady_clock::now() - started;
            // Committing releases the lock so the worker can record the stopped run and claim the
            // job again.
            EXPECT_EQ(failureOf(blocker.execute("COMMIT")), std::nullopt);
            return stopped ? kExitInterrupted : kExitFinished;
        },
        {out, err, false, nullptr});

    EXPECT_TRUE(stopped) << err.str();
    // The measured time covers the lock through the cancellation, which must fall inside one
    // lease.
    EXPECT_LT(ran, kLease) << "stopped before the lease lapsed";
    EXPECT_EQ(status, kExitFinished);
    EXPECT_THAT(err.str(), testing::HasSubstr("could not be renewed"));
    EXPECT_THAT(err.str(), testing::HasSubstr("ended with 130: queued")) << "the stopped job went back";
    EXPECT_EQ(calls, 2);
    // The retaken job returns kExitFinished and ends done.
    EXPECT_EQ(jobs().at(0).status, kJobDone);
}

// Machines disagree about the time; the database is the one clock all workers share. A worker whose
// clock runs 20 minutes ahead (libfaketime) must not take a job whose lease still holds.
TEST_P(WorkerTest, AWorkerWhoseClockRunsAheadLeavesARunningJobAlone) {
    if (GetParam() == Backend::Sqlite) {
        GTEST_SKIP() << "a SQLite file has no clock of its own: its workers share one machine's";
    }
    constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    ASSERT_TRUE(std::filesystem::exists(kFakeTime)) << "scripts/install-deps installs libfaketime";
    {
        const auto store = openStore();
        valueOf(store->addJob("k", {"--pages", "1", "--market-domain", server.domain(), "--", "k"}));
        // The job is claimed by another worker with a 600-second lease, which also counts as its
        // one run.
        ASSERT_TRUE(valueOf(store->claimJob("elsewhere#1", std::chrono::seconds(600))));
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child's wall clock runs 1200 seconds ahead, past the 600-second lease.
    // FAKETIME_DONT_FAKE_MONOTONIC keeps steady clocks real so the worker's timing is untouched.
    if (child == 0) {
        ::setenv("LD_PRELOAD", kFakeTime, 1);
        ::setenv("FAKETIME", "+1200", 1);
        ::setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
        // A sanitized build wants its runtime first; the preloaded library comes before it.
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        ::execl(VELMORA_CLI_BINARY, VELMORA_CLI_BINARY, "worker", "--db", database.location().c_str(),
                "--until-empty", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The worker finds nothing it may take and exits finished.
    EXPECT_EQ(WEXITSTATUS(status), kExitFinished);
    const Job job = jobs().at(0);
    // Claimant, run count and status are unchanged, so the worker judged the lease by the
    // database's time.
    EXPECT_EQ(job.claimedBy, "elsewhere#1");
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(job.status, kJobRunning);
}

// `ps` shows every process's arguments to every user of the machine.
TEST_P(WorkerTest, AWorkersPasswordIsNotShownAmongItsArguments) {
    if (GetParam() == Backend::Sqlite) {
        GTEST_SKIP() << "a SQLite file takes no password";
    }
    // The tests' server trusts every connection, so any password is taken.
    std::string location = database.location();
    // The password goes just before the '@' of the connection address.
    location.insert(location.find('@'), ":s3cret");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(VELMORA_CLI_BINARY, VELMORA_CLI_BINARY, "worker", "--db", location.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto arguments = [child] {
        // /proc/<pid>/cmdline separates arguments with NUL bytes; they become spaces here to
        // search the text.
        std::string text = test::readFile("/proc/" + std::to_string(child) + "/cmdline");
        std::replace(text.begin(), text.end(), '\0', ' ');
        return text;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls up to 20 seconds until the child has replaced its password argument with asterisks.
    while (arguments().find(":******@") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string shown = arguments();
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_THAT(shown, testing::HasSubstr("worker --db postgresql://postgres:******@"));
    EXPECT_THAT(shown, testing::Not(testing::HasSubstr("s3cret")));
    ASSERT_TRUE(WIFEXITED(status)) << "SIGTERM stops a worker as Ctrl-C does";
    EXPECT_EQ(WEXITSTATUS(status), kExitInterrupted);
}

// Every TEST_P above runs once against SQLite and once against Postgres, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, WorkerTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         test::backendName);

// Intervals are whole numbers with a lower-case unit of s, m, h or d, from 60 seconds to 1000
// days; signs, fractions, spaces, upper-case units and weeks are refused. Each accepted value must
// read back the same after being written out.
TEST(JobInterval, WholeNumbersOfAUnitFromAMinuteToAThousandDays) {
    const struct {
        const char* text;
        std::optional<long long> seconds;
    } cases[] = {
        {"90s", 90}, {"30m", 1800}, {"6h", 21600}, {"1d", 86400}, {"1000d", 86400000}, {"59s", {}},
        {"0m", {}},  {"1001d", {}}, {"6", {}},     {"h", {}},     {"-1h", {}},         {"1.5h", {}},
        {"6H", {}},  {"1w", {}},    {"", {}},      {" 6h", {}},   {"99999999d", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto interval = parseJobInterval(c.text);
        EXPECT_EQ(interval.has_value(), c.seconds.has_value());
        if (interval && c.seconds) {
            EXPECT_EQ(interval->count(), *c.seconds);
            EXPECT_EQ(parseJobInterval(jobIntervalText(*interval)), interval) << "written as it is read";
        }
    }
    // 90 minutes are written as minutes, not a fraction of an hour; 48 hours as 2d.
    EXPECT_EQ(jobIntervalText(std::chrono::minutes(90)), "90m");
    EXPECT_EQ(jobIntervalText(std::chrono::hours(48)), "2d");
}

// Each command must fail with invalid input; the store is opened afterwards to show none of them
// queued a job, including the valid "ok" target in the bad run option case.
TEST(QueueInput, BadJobsAreRefusedBeforeAnyIsQueued) {
    const test::TempDirectory directory;
    const std::string db = (directory.path() / "q.sqlite").string();
    const struct {
        const char* why;
        std::vector<std::string> args;
    } cases[] = {
        {"no store", {"queue", "add", "k"}},
        {"no target", {"queue", "add", "--db", db, "--pages", "2"}},
        {"bad run option", {"queue", "add", "--db", db, "ok", "--sort", "price", "k"}},
        {"the worker records", {"queue", "add", "--db", db, "--record", "k"}},
        {"a second store", {"queue", "add", "--db", db, "--db", "other.sqlite", "k"}},
        {"a store joined", {"queue", "add", "--db", db, "--pages", "2", "--db=other.sqlite", "k"}},
        {"a job that shows the help", {"queue", "add", "--db", db, "--help", "k"}},
        {"a job that shows the help, short", {"queue", "add", "--db", db, "-h", "k"}},
        {"the worker's cookies", {"queue", "add", "--db", db, "--cookies", "c.txt", "k"}},
        {"the worker's domain", {"queue", "add", "--db", db, "--market-domain", "evil.example", "k"}},
        {"a resume", {"queue", "add", "--db", db, "--resume", "x.csv"}},
        {"an output", {"queue", "add", "--db", db, "--output=x.csv", "k"}},
        {"pages of letters", {"queue", "add", "--db", db, "--pages", "abc", "k"}},
        {"browser mode, one target a shop",
         {"queue", "add", "--db", db, "--browser", "k", "https://shop123.taobao.com/"}},
        {"unknown action", {"queue", "drop", "--db", db}},
        {"worker without a store", {"worker", "--until-empty"}},
        {"worker with two stores", {"worker", "--db", db, "--record", "--until-empty"}},
        {"an interval without a unit", {"queue", "add", "--db", db, "--every", "6", "k"}},
        {"an interval of seconds", {"queue", "add", "--db", db, "--every=30s", "k"}},
        {"an interval in weeks", {"queue", "add", "--db", db, "--every", "1w", "k"}},
        {"two intervals", {"queue", "add", "--db", db, "--every", "1h", "--every", "2h", "k"}},
        {"an interval without a value", {"queue", "add", "--db", db, "k", "--every"}},
        {"remove without a job", {"queue", "remove", "--db", db}},
        {"remove by target", {"queue", "remove", "--db", db, "k"}},
        {"worker lease too short", {"worker", "--db", db, "--lease", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::ostringstream out;
        std::ostringstream err;
        // The store path is a file in the temporary directory, so a command that slipped through
        // would leave a job there.
        EXPECT_EQ(runCli(c.args, {out, err, false, nullptr}), kExitInvalidInput) << err.str();
    }
    auto opened = Store::open(db);
    ASSERT_TRUE(opened.has_value());
    // jobs() on the freshly opened store must be empty.
    EXPECT_TRUE(opened.value()->jobs().value().empty());
}

// A job that velmora-cli refuses would fail at every turn of a worker, and a repeating one at every
// interval: queue add refuses it at once, with velmora-cli's own words and status.
TEST(QueueInput, JobsThatVelmoraCliRefusesAreRefusedInItsWords) {
    const test::TempDirectory directory;
    const std::string db = (directory.path() / "q.sqlite").string();
    const struct {
        const char* why;
        std::vector<std::string> runArgs;
    } cases[] = {
        {"a price range upside down", {"--price-low", "300", "--price-high", "100", "k"}},
        {"browser mode on a shop", {"--browser", "https://shop123.taobao.com/"}},
        {"browser mode in price bands", {"--browser", "--split-prices", "k"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A simulator's domain that answers nothing keeps velmora-cli off the marketplace if it took the run.
        std::vector<std::string> direct{"--market-domain", "refused.localhost:9"};
        direct.insert(direct.end(), c.runArgs.begin(), c.runArgs.end());
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(runCli(direct, {out, err, false, nullptr}), kExitInvalidInput) << err.str();
        // Only the first line of the direct error is kept, without the program-name prefix, as the
        // text the queue must repeat.
        std::string said = err.str().substr(0, err.str().find('\n'));
        if (said.starts_with("velmora-cli: ")) {
            said.erase(0, std::string_view("velmora-cli: ").size());
        }
        ASSERT_FALSE(said.empty());

        std::vector<std::string> queued{"queue", "add", "--db", db};
        queued.insert(queued.end(), c.runArgs.begin(), c.runArgs.end());
        std::ostringstream queueOut;
        std::ostringstream queueErr;
        EXPECT_EQ(runCli(queued, {queueOut, queueErr, false, nullptr}), kExitInvalidInput);
        // The queue's refusal must contain the direct run's words and print nothing on standard
        // output.
        EXPECT_THAT(queueErr.str(), testing::HasSubstr(said));
        EXPECT_EQ(queueOut.str(), "");
    }
    auto opened = Store::open(db);
    ASSERT_TRUE(opened.has_value());
    // None of the refused runs left a job in the store.
    EXPECT_TRUE(opened.value()->jobs().value().empty());
}

} // namespace
} // namespace velmora
