#include "storeFixture.h"

#include "store/jobAfterRun.h"
#include "store/utcTime.h"

#include <map>
#include <mutex>
#include <thread>

namespace velmora {
namespace {

using QueueContract = test::StoreContract;

constexpr const char* kT0 = "2026-12-01T08:00:00.000Z";
constexpr const char* kT1 = "2026-12-01T08:05:00.000Z";
constexpr const char* kT2 = "2026-12-01T08:20:00.000Z";

TEST_P(QueueContract, JobsKeepTheirArgumentsAndClaimOldestFirst) {
    const std::vector<std::string> odd{"--filter", "引号\"\\\t\n", "--", "-dash target"};
    const std::int64_t first = valueOf(store->addJob("连衣裙", {"--pages", "2", "连衣裙"}, kT0));
    const std::int64_t second = valueOf(store->addJob("-dash target", odd, kT0));

    const auto jobs = valueOf(store->jobs());
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].args, odd);
    EXPECT_EQ(jobs[0].status, kJobQueued);
    EXPECT_EQ(jobs[0].target, "连衣裙");

    const auto a = valueOf(store->claimJob("w#1", kT0, kT1));
    const auto b = valueOf(store->claimJob("w#2", kT0, kT1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, first);
    EXPECT_EQ(b->id, second);
    EXPECT_EQ(b->args, odd);
    EXPECT_EQ(a->status, kJobRunning);
    EXPECT_EQ(a->runs, 1);
    EXPECT_FALSE(valueOf(store->claimJob("w#3", kT0, kT1))) << "both jobs are taken";
}

TEST_P(QueueContract, LapsedLeaseLetsAnotherWorkerTakeTheJobAndTheOldClaimLosesIt) {
    const std::int64_t id = valueOf(store->addJob("k", {"k"}, kT0));
    ASSERT_TRUE(valueOf(store->claimJob("dead#1", kT0, kT1)));
    EXPECT_FALSE(valueOf(store->claimJob("live#1", kT0, kT1))) << "the lease still holds";

    const auto retaken = valueOf(store->claimJob("live#1", kT2, "2026-12-01T08:30:00.000Z"));
    ASSERT_TRUE(retaken);
    EXPECT_EQ(retaken->id, id);
    EXPECT_EQ(retaken->runs, 2);
    EXPECT_NE(store->renewLease(id, "dead#1", kT2), std::nullopt);
    EXPECT_NE(store->finishJob(id, "dead#1", {"done", 0, kT2}, 0, kT2), std::nullopt);
    EXPECT_EQ(store->renewLease(id, "live#1", "2026-12-01T08:40:00.000Z"), std::nullopt);
    EXPECT_EQ(store->finishJob(id, "live#1", {"done", 0, kT2}, 0, kT2), std::nullopt);

    const Job job = valueOf(store->jobs()).at(0);
    EXPECT_EQ(job.status, kJobDone);
    EXPECT_EQ(job.exitStatus, 0);
    EXPECT_EQ(job.claimedBy, "live#1");
}

TEST_P(QueueContract, HeldJobWaitsForItsBackOff) {
    const std::int64_t id = valueOf(store->addJob("k", {"k"}, kT0));
    ASSERT_TRUE(valueOf(store->claimJob("w#1", kT0, kT1)));
    const auto now = *parseUtcText(kT0);
    const JobNext next = jobAfterRun(3, 0, now);
    ASSERT_EQ(store->finishJob(id, "w#1", next, 3, kT0), std::nullopt);

    EXPECT_FALSE(valueOf(store->claimJob("w#2", utcText(now + std::chrono::minutes(14)), kT2)));
    const auto again = valueOf(store->claimJob("w#2", utcText(now + std::chrono::minutes(15)), kT2));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->tries, 1);
}

TEST_P(QueueContract, DoneAndFailedJobsAreNeverClaimedAgain) {
    for (const std::string_view status : {kJobDone, kJobFailed}) {
        SCOPED_TRACE(status);
        const std::int64_t id = valueOf(store->addJob("k", {"k"}, kT0));
        ASSERT_TRUE(valueOf(store->claimJob("w#1", kT0, kT1)));
        ASSERT_EQ(store->finishJob(id, "w#1", {std::string(status), 0, kT0}, 0, kT0), std::nullopt);
        EXPECT_FALSE(valueOf(store->claimJob("w#2", "2027-01-01T00:00:00.000Z", "2027-01-01T00:10:00.000Z")));
    }
}

TEST_P(QueueContract, RacingClaimsTakeEveryJobExactlyOnce) {
    constexpr int kJobs = 60;
    constexpr int kWorkers = 4;
    for (int job = 0; job < kJobs; ++job) {
        valueOf(store->addJob(std::to_string(job), {std::to_string(job)}, kT0));
    }
    std::mutex mutex;
    std::map<std::int64_t, int> claims;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.emplace_back([&, worker] {
            const auto own = openStore();
            ASSERT_TRUE(own);
            for (int turn = 1;; ++turn) {
                const std::string claim = "w" + std::to_string(worker) + "#" + std::to_string(turn);
                const auto job = valueOf(own->claimJob(claim, kT0, kT2));
                if (!job) {
                    return;
                }
                {
                    const std::lock_guard lock(mutex);
                    ++claims[job->id];
                }
                ASSERT_EQ(own->finishJob(job->id, claim, {"done", 0, kT1}, 0, kT1), std::nullopt);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    ASSERT_EQ(claims.size(), std::size_t(kJobs));
    for (const auto& [id, count] : claims) {
        EXPECT_EQ(count, 1) << "job " << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, QueueContract,
                         testing::Values(test::Backend::Sqlite, test::Backend::Postgres), test::backendName);

} // namespace
} // namespace velmora
