/*
 * Contract tests for Store's job queue, each run once against SQLite and once against Postgres. A
 * job is added, claimed under a claim name with a lease, renewed, then finished with an outcome
 * built by jobAfterRun or jobReturned, or else removed. Tests move time in two ways: setJobTime
 * rewrites a time column through a raw connection, and a Store opened with a shared atomic holds a
 * seconds offset that makes the store's clock read later. Time checks bracket the expected value
 * by a second on each side. They compare utcText strings, which have one fixed width and so sort
 * as the times they write.
 */
#include "storeFixture.h"

#include "store/jobAfterRun.h"
#include "store/storeLocation.h"
#include "store/utcTime.h"

#include <map>
#include <mutex>
#include <thread>

namespace velmora {
namespace {

// 600 seconds: a claim holds its job until ten minutes after it was made or renewed.
constexpr std::chrono::seconds kLease{600};
// A time before any test's present. Written into lease_until or not_before, it makes a lease
// lapsed or a wait already over.
constexpr const char* kLongAgo = "2000-01-01T00:00:00.000Z";

/// A queue whose times can be moved, as if the database's clock had run on.
class QueueContract : public test::StoreContract {
protected:
    /// Sets a time column of a job ("lease_until", "not_before") to `time`.
    void setJobTime(std::int64_t id, const std::string& column, const std::string& time) {
        // Opens a second, raw connection of the same backend, so the column is written past Store.
        // The column name is spliced into the SQL text, so it must be a real column; the id and
        // time are bound as $1 and $2. A failing ASSERT here returns from this helper only, not
        // from the test.
        auto opened = isPostgresLocation(database.location()) ? openPostgres(database.location())
                                                              : openSqlite(database.location());
        ASSERT_TRUE(opened.has_value());
        const SqlRows updated =
            opened.value()->query("UPDATE jobs SET " + column + " = $2 WHERE id = $1", {id, time});
        ASSERT_TRUE(updated.has_value()) << updated.error();
    }
};

// The second job's arguments hold a quote, a backslash, a tab, a newline, a bare "--" and a
// leading dash. Both jobs() and claimJob must return them unchanged.
TEST_P(QueueContract, JobsKeepTheirArgumentsAndClaimOldestFirst) {
    const std::vector<std::string> odd{"--filter", "引号\"\\\t\n", "--", "-dash target"};
    const std::int64_t first = valueOf(store->addJob("连衣裙", {"--pages", "2", "连衣裙"}));
    const std::int64_t second = valueOf(store->addJob("-dash target", odd));

    const auto jobs = valueOf(store->jobs());
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].args, odd);
    EXPECT_EQ(jobs[0].status, kJobQueued);
    EXPECT_EQ(jobs[0].target, "连衣裙");

    // Each claim takes the oldest queued job: w#1 gets the first job added and w#2 the second. A
    // claim sets the status to running and counts the run.
    const auto a = valueOf(store->claimJob("w#1", kLease));
    const auto b = valueOf(store->claimJob("w#2", kLease));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, first);
    EXPECT_EQ(b->id, second);
    EXPECT_EQ(b->args, odd);
    EXPECT_EQ(a->status, kJobRunning);
    EXPECT_EQ(a->runs, 1);
    EXPECT_FALSE(valueOf(store->claimJob("w#3", kLease))) << "both jobs are taken";
}

TEST_P(QueueContract, TimesComeFromTheDatabasesClockInTheStoresForm) {
    using Clock = std::chrono::system_clock;
    // One second of slack on each side allows for the store writing times at its own precision and
    // for the time between the two clock reads.
    const Clock::time_point before = Clock::now() - std::chrono::seconds(1);
    valueOf(store->addJob("k", {"k"}));
    const auto job = valueOf(store->claimJob("w#1", kLease));
    const Clock::time_point after = Clock::now() + std::chrono::seconds(1);
    ASSERT_TRUE(job);
    // The test's server runs on this machine, so its clock is this one's.
    for (const auto& [time, offset] :
         {std::pair(job->createdAt, std::chrono::seconds(0)),
          std::pair(job->notBefore, std::chrono::seconds(0)), std::pair(job->leaseUntil, kLease)}) {
        SCOPED_TRACE(time);
        const auto parsed = parseUtcText(time);
        // parseUtcText rejects text of any other width. The string comparisons in the other tests
        // depend on that single width.
        ASSERT_TRUE(parsed) << "one width, as utcText writes it";
        EXPECT_GE(*parsed, before + offset);
        EXPECT_LE(*parsed, after + offset);
    }
}

TEST_P(QueueContract, LapsedLeaseLetsAnotherWorkerTakeTheJobAndTheOldClaimLosesIt) {
    const std::int64_t id = valueOf(store->addJob("k", {"k"}));
    ASSERT_TRUE(valueOf(store->claimJob("dead#1", kLease)));
    EXPECT_FALSE(valueOf(store->claimJob("live#1", kLease))) << "the lease still holds";
    // Renewing with the claim that holds the job succeeds while its lease lasts.
    EXPECT_TRUE(valueOf(store->renewLease(id, "dead#1", kLease)));

    // Pushing lease_until into the past stands for a worker that stopped renewing. The next claim
    // takes the same job and counts a second run.
    setJobTime(id, "lease_until", kLongAgo);
    const auto retaken = valueOf(store->claimJob("live#1", kLease));
    ASSERT_TRUE(retaken);
    EXPECT_EQ(retaken->id, id);
    EXPECT_EQ(retaken->runs, 2);
    // Once retaken, the old claim can neither renew nor finish; finishJob returns an error rather
    // than a job. Only live#1 acts on the job, and it is recorded as the claimant.
    EXPECT_FALSE(valueOf(store->renewLease(id, "dead#1", kLease)));
    EXPECT_FALSE(store->finishJob(id, "dead#1", {"done", 0}, 0).has_value());
    EXPECT_TRUE(valueOf(store->renewLease(id, "live#1", kLease)));
    EXPECT_EQ(valueOf(store->finishJob(id, "live#1", {"done", 0}, 0)).status, kJobDone);

    const Job job = valueOf(store->jobs()).at(0);
    EXPECT_EQ(job.status, kJobDone);
    EXPECT_EQ(job.exitStatus, 0);
    EXPECT_EQ(job.claimedBy, "live#1");
}

TEST_P(QueueContract, HeldJobWaitsForItsBackOff) {
    const std::int64_t id = valueOf(store->addJob("k", {"k"}));
    ASSERT_TRUE(valueOf(store->claimJob("w#1", kLease)));
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
    // jobAfterRun(3, 0) with exit status 3 gives a held job. Its notBefore is expected 15 minutes
    // after the finish, and no worker may claim it before then.
    ASSERT_EQ(valueOf(store->finishJob(id, "w#1", jobAfterRun(3, 0), 3)).status, kJobHeld);
    const auto after = std::chrono::system_clock::now() + std::chrono::seconds(1);

    const Job held = valueOf(store->jobs()).at(0);
    EXPECT_EQ(held.status, kJobHeld);
    EXPECT_GE(held.notBefore, utcText(before + std::chrono::minutes(15)));
    EXPECT_LE(held.notBefore, utcText(after + std::chrono::minutes(15)));
    EXPECT_FALSE(valueOf(store->claimJob("w#2", kLease)));
    // Moving not_before into the past ends the back-off at once. The reclaimed job reports one
    // try.
    setJobTime(id, "not_before", kLongAgo);
    const auto again = valueOf(store->claimJob("w#2", kLease));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->tries, 1);
}

TEST_P(QueueContract, DoneAndFailedJobsAreNeverClaimedAgain) {
    for (const std::string_view status : {kJobDone, kJobFailed}) {
        SCOPED_TRACE(status);
        const std::int64_t id = valueOf(store->addJob("k", {"k"}));
        ASSERT_TRUE(valueOf(store->claimJob("w#1", kLease)));
        ASSERT_EQ(valueOf(store->finishJob(id, "w#1", {std::string(status), 0}, 0)).status, status);
        // Both times are put in the past, so neither a wait nor a lease can account for the
        // refusal. Only the done or failed status keeps these jobs unclaimed.
        setJobTime(id, "not_before", kLongAgo);
        setJobTime(id, "lease_until", kLongAgo);
        EXPECT_FALSE(valueOf(store->claimJob("w#2", kLease)));
    }
}

TEST_P(QueueContract, RepeatingJobComesBackAtItsIntervalWhateverItsOutcome) {
    constexpr std::chrono::hours kEvery{6};
    // Each case pairs an exit status with the tries before the run, covering success, gaps, an
    // early end, and a fifth hold. With an interval set, every one of them returns the job to
    // queued.
    const struct {
        const char* why;
        int exitStatus;
        int tries;
    } cases[] = {
        {"finished", 0, 0},
        {"finished with gaps", 4, 0},
        {"ended early", 1, 2},
        {"held up for the fifth time", 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case opens its own store with a fresh offset, so a shift left by one case never
        // moves the next. The job is removed at the end of the case, so the next case's claims see
        // only its own job.
        const auto shift = std::make_shared<std::atomic<std::int64_t>>(0);
        const auto shifted = Store::open(database.location(), shift);
        Store& queue = *shifted.value();
        const std::int64_t id = valueOf(queue.addJob("k", {"k"}, kEvery));
        ASSERT_TRUE(valueOf(queue.claimJob("w#1", kLease)));
        const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
        const Job settled =
            valueOf(queue.finishJob(id, "w#1", jobAfterRun(c.exitStatus, c.tries), c.exitStatus));
        const auto after = std::chrono::system_clock::now() + std::chrono::seconds(1);

        EXPECT_EQ(settled.status, kJobQueued);
        // A repeating job's next turn starts with zero tries. The exit status of the run just
        // ended is still kept.
        EXPECT_EQ(settled.tries, 0) << "a new turn starts with no holds";
        EXPECT_EQ(settled.exitStatus, c.exitStatus);
        EXPECT_EQ(settled.every, kEvery);
        EXPECT_GE(settled.notBefore, utcText(before + kEvery));
        EXPECT_LE(settled.notBefore, utcText(after + kEvery));

        // 6 h minus 1 min is 21540 seconds, which is still before notBefore.
        shift->store(std::chrono::seconds(kEvery - std::chrono::minutes(1)).count());
        EXPECT_FALSE(valueOf(queue.claimJob("w#2", kLease))) << "a minute before its time";
        // 6 h plus 2 s is 21602 seconds. The extra 2 seconds clears the one-second slack around
        // notBefore.
        shift->store(std::chrono::seconds(kEvery + std::chrono::seconds(2)).count());
        const auto again = valueOf(queue.claimJob("w#2", kLease));
        ASSERT_TRUE(again) << "at its time";
        EXPECT_EQ(again->id, id);
        EXPECT_EQ(again->runs, 2);
        valueOf(queue.finishJob(id, "w#2", jobAfterRun(0, 0), 0));
        ASSERT_EQ(valueOf(queue.removeJob(id)), JobRemoval::Removed);
    }
}

TEST_P(QueueContract, RepeatingJobHeldOrPutBackKeepsTheQueuesOwnWaits) {
    const auto shift = std::make_shared<std::atomic<std::int64_t>>(0);
    const auto shifted = Store::open(database.location(), shift);
    Store& queue = *shifted.value();
    // The interval here is 24 hours, which is longer than any back-off.
    const std::int64_t id = valueOf(queue.addJob("k", {"k"}, std::chrono::hours(24)));

    ASSERT_TRUE(valueOf(queue.claimJob("w#1", kLease)));
    const Job held = valueOf(queue.finishJob(id, "w#1", jobAfterRun(3, 0), 3));
    EXPECT_EQ(held.status, kJobHeld);
    EXPECT_EQ(held.tries, 1);
    // A shift of 960 seconds, or 16 minutes, passes the 15-minute back-off of the hold. The job
    // must be claimable then, rather than waiting out its 24-hour interval.
    shift->store(std::chrono::seconds(std::chrono::minutes(16)).count());
    ASSERT_TRUE(valueOf(queue.claimJob("w#2", kLease))) << "after its back-off, not after a day";

    // jobReturned(1) puts the job back queued with its try count left at 1. It is claimable
    // without any wait, even though an interval is set.
    const Job returned = valueOf(queue.finishJob(id, "w#2", jobReturned(1), 130));
    EXPECT_EQ(returned.status, kJobQueued);
    EXPECT_EQ(returned.tries, 1);
    EXPECT_TRUE(valueOf(queue.claimJob("w#3", kLease))) << "a job put back is claimable at once";
}

TEST_P(QueueContract, RemovingEndsAJobButNotOneThatRuns) {
    const std::int64_t running = valueOf(store->addJob("running", {"running"}, std::chrono::hours(6)));
    const std::int64_t waiting = valueOf(store->addJob("waiting", {"waiting"}, std::chrono::hours(6)));
    ASSERT_TRUE(valueOf(store->claimJob("w#1", kLease)));

    // removeJob reports Running for a job whose lease is live, and leaves it in place. It reports
    // Removed for a waiting job. It reports Missing for an id already removed or never added.
    EXPECT_EQ(valueOf(store->removeJob(running)), JobRemoval::Running);
    EXPECT_EQ(valueOf(store->removeJob(waiting)), JobRemoval::Removed);
    EXPECT_EQ(valueOf(store->removeJob(waiting)), JobRemoval::Missing);
    EXPECT_EQ(valueOf(store->removeJob(999)), JobRemoval::Missing);
    const auto left = valueOf(store->jobs());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, running);
    EXPECT_TRUE(valueOf(store->renewLease(running, "w#1", kLease))) << "its worker still holds it";
}

// A worker that died leaves its job "running" for good; once the lease it held has lapsed on the
// database's clock, no worker holds the job any more and it may go.
TEST_P(QueueContract, RemovingTakesARunningJobOnceItsLeaseHasLapsedOnTheDatabasesClock) {
    const auto shift = std::make_shared<std::atomic<std::int64_t>>(0);
    const auto shifted = Store::open(database.location(), shift);
    Store& queue = *shifted.value();
    const std::int64_t id = valueOf(queue.addJob("k", {"k"}, std::chrono::hours(6)));
    ASSERT_TRUE(valueOf(queue.claimJob("dead#1", kLease)));

    // 540 seconds is one minute before the 600-second lease lapses.
    shift->store(std::chrono::seconds(kLease - std::chrono::minutes(1)).count());
    EXPECT_EQ(valueOf(queue.removeJob(id)), JobRemoval::Running) << "a minute before the lease lapses";
    // 602 seconds is just past the lease, so the job is removed even though its status still reads
    // running.
    shift->store(std::chrono::seconds(kLease + std::chrono::seconds(2)).count());
    EXPECT_EQ(valueOf(queue.removeJob(id)), JobRemoval::Removed);
    EXPECT_TRUE(valueOf(queue.jobs()).empty());
    EXPECT_FALSE(valueOf(queue.renewLease(id, "dead#1", kLease))) << "the dead claim holds nothing";
}

TEST_P(QueueContract, RacingClaimsTakeEveryJobExactlyOnce) {
    constexpr int kJobs = 60;
    constexpr int kWorkers = 4;
    for (int job = 0; job < kJobs; ++job) {
        valueOf(store->addJob(std::to_string(job), {std::to_string(job)}));
    }
    std::mutex mutex;
    std::map<std::int64_t, int> claims;
    std::vector<std::thread> workers;
    // Each worker has its own store and stops at the first claim that returns no job. Claim names
    // include the worker and the turn, so no two claims share a name. Finished jobs are done and
    // never reclaimed, so each claim that succeeds is a distinct hand-out.
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.emplace_back([&, worker] {
            const auto own = openStore();
            ASSERT_TRUE(own);
            for (int turn = 1;; ++turn) {
                const std::string claim = "w" + std::to_string(worker) + "#" + std::to_string(turn);
                const auto job = valueOf(own->claimJob(claim, kLease));
                if (!job) {
                    return;
                }
                {
                    // The mutex guards the shared map, which the workers update from four threads.
                    const std::lock_guard lock(mutex);
                    ++claims[job->id];
                }
                // A failing ASSERT inside the lambda ends only that worker's thread. Any job it
                // left unclaimed then shows up in the size check below.
                ASSERT_TRUE(own->finishJob(job->id, claim, {"done", 0}, 0).has_value());
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // All 60 jobs must have been claimed, and the loop checks that none was claimed twice.
    ASSERT_EQ(claims.size(), std::size_t(kJobs));
    for (const auto& [id, count] : claims) {
        EXPECT_EQ(count, 1) << "job " << id;
    }
}

// Runs every QueueContract test once per backend, with test names taken from test::backendName.
INSTANTIATE_TEST_SUITE_P(Backends, QueueContract,
                         testing::Values(test::Backend::Sqlite, test::Backend::Postgres), test::backendName);

} // namespace
} // namespace velmora
