/*
 * Covers the learned pace: how far apart the command spaces its requests after slider checks have
 * held it up, and how that pace is kept per marketplace in a small tab-separated file. The
 * LearnedPaceRun tests drive full runs against the fake server. SliderPerson answers each slider
 * by writing a fresh cookies file from a helper thread, woken by a server callback. The
 * LearnedPaceFile tests call keepPace and recallPace directly. They cover expiry after an hour,
 * one line per domain and port, damaged lines, concurrent writers, the optional sixth field, write
 * errors, and how the default path is built from XDG_STATE_HOME and HOME.
 */
#include "cli/learnedPaceFile.h"
#include "cliFixture.h"
#include "failureOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace velmora {
namespace {

using market::RequestRecord;
using std::chrono::milliseconds;
using Clock = std::chrono::system_clock;
using ::testing::Contains;
using ::testing::Not;
using ::testing::StartsWith;

// The header every cookies file in these tests starts with; the first run starts from a file
// holding only this.
constexpr const char* kCookiesHeader = "# Netscape HTTP Cookie File\n";

/// A person who clears every slider through the cookies file: once a request is held up, they export
/// that slider's own x5sec, once. The run counts a file written after its held request was sent; a
/// second write of an old clearance would count as a change at the next slider and be asked in vain.
class SliderPerson {
public:
    // The callback runs on the server's side for every request. It counts only requests that met a
    // slider, and it does so under the mutex so the helper thread never misses a wake-up.
    SliderPerson(market::MarketServer& server, std::string cookies)
        : server_(server), cookies_(std::move(cookies)) {
        server_.setRequestObserver([this](const RequestRecord& record) {
            std::lock_guard lock(mutex_);
            if (record.fault == market::FaultType::SliderCheck) {
                ++heldUp_;
                changed_.notify_all();
            }
        });
        // The helper thread starts only after the callback is installed, so no hold-up can go
        // uncounted.
        person_ = std::thread([this] { clearEach(); });
    }
    // done_ is set under the lock and the thread is woken and joined before the callback is
    // removed. The callback touches mutex_ and changed_, so it must be gone before those members
    // are destroyed.
    ~SliderPerson() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        person_.join();
        server_.setRequestObserver(nullptr);
    }

private:
    // cleared counts the files written so far. The thread sleeps until heldUp_ exceeds it, so each
    // hold-up brings exactly one write, in order.
    void clearEach() {
        std::unique_lock lock(mutex_);
        for (int cleared = 0;; ++cleared) {
            changed_.wait(lock, [&] { return done_ || heldUp_ > cleared; });
            if (done_) {
                return;
            }
            // The clearance is read while still under the lock. File I/O then happens unlocked so
            // the server callback is never blocked by disk writes.
            const std::string clearance = server_.latestSliderClearance();
            lock.unlock();
            // The domain includes a port; the cookie's domain field takes only the host part
            // before the colon.
            const std::string domain = server_.domain().substr(0, server_.domain().find(':'));
            // Written whole under another name and then renamed, so that the run never reads half of it.
            const std::string written = cookies_ + ".new";
            // A single Netscape-format cookie line: the leading dot on the domain, the
            // tab-separated flags and path, an expiry of 0, then the cookie name and the clearance
            // value.
            std::ofstream(written) << kCookiesHeader << '.' << domain << "\tTRUE\t/\tFALSE\t0\tx5sec\t"
                                   << clearance << '\n';
            // The rename replaces cookies_ in one step. A reader sees either the old file or the
            // new one, never a half-written one.
            std::filesystem::rename(written, cookies_);
            // The lock is taken again before the loop's next wait, as condition_variable::wait
            // requires.
            lock.lock();
        }
    }

    market::MarketServer& server_;
    const std::string cookies_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int heldUp_ = 0;
    bool done_ = false;
    std::thread person_;
};

// Counts the recorded requests that met a slider check.
int heldUp(const std::vector<RequestRecord>& requests) {
    return int(std::count_if(requests.begin(), requests.end(), [](const RequestRecord& r) {
        return r.fault == market::FaultType::SliderCheck;
    }));
}

// Reads a whole file as bytes. A file that cannot be opened yields an empty string.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LearnedPaceRun : public test::CliFixture {
protected:
    void SetUp() override {
        CliFixture::SetUp();
        // The fixture's expected pace file, under the temporary directory. Runs are expected to
        // write here, through the fixture's environment, rather than to the user's real state
        // directory.
        learnedPaceFile = directory.path() / "state" / "velmora" / "learned-pace";
    }
    // Builds one pace-file line: domain with port, pause, lesson, stretch, and the keeping time in
    // whole seconds since the epoch. to_string prints doubles with six decimals, as in 0.200000.
    std::string keptLine(double pause, double lesson, int stretch, Clock::time_point keptAt) const {
        return server.domain() + "\t" + std::to_string(pause) + "\t" + std::to_string(lesson) + "\t" +
               std::to_string(stretch) + "\t" +
               std::to_string(
                   std::chrono::duration_cast<std::chrono::seconds>(keptAt.time_since_epoch()).count()) +
               "\n";
    }
};

TEST_F(LearnedPaceRun, aPaceLearnedFromTwoSlidersIsSaidAndKeptForTheNextRunAgainstTheSameMarketplace) {
    server.setKeyword("paced twice", {.listingCount = 10});
    // More than 4 requests within 0.4 s meet a slider: the full pace meets it after each clearing,
    // the learned 0.25 s (less its jitter) never.
    server.setRate(4, milliseconds(400));
    const std::string cookies = file("cookies.txt");
    // The first run starts with a header-only cookies file, so its first slider can only be
    // cleared by SliderPerson.
    std::ofstream(cookies) << kCookiesHeader;

    test::CliResult first;
    {
        // person lives only for the first run. Its destructor stops the helper thread and removes
        // the server callback before the second run starts.
        SliderPerson person(server, cookies);
        first = run({"--cookies", cookies, "--wait-for-cookies", "paced twice"});
    }
    EXPECT_EQ(first.status, kExitFinished) << first.err;
    // Two hold-ups in all: each teaches part of the pace, and no third slider is met once the
    // learned pace is in use.
    EXPECT_EQ(heldUp(server.requests()), 2)
        << "the first slider only teaches: a count would hold up any pace";
    const auto messages = test::logMessages(first.err);
    // The search for the pace message stops at its first occurrence. Only the messages logged
    // before it are counted below.
    const auto slower = std::find(messages.begin(), messages.end(), "放慢采集：每个请求间隔约 0.25 秒");
    ASSERT_NE(slower, messages.end()) << first.err;
    // The message counted here must appear exactly twice before the pace message, one per cleared
    // slider.
    EXPECT_EQ(std::count(messages.begin(), slower, "验证通过，继续采集"), 2);
    // The saved line carries a pause and lesson of 0.25 and a stretch of 50; only the trailing
    // keeping time varies from run to run.
    EXPECT_THAT(fileText(*learnedPaceFile), StartsWith(server.domain() + "\t0.25\t0.25\t50\t"));

    // Only the second run's requests remain, so its spacing can be measured on its own.
    server.clearRequests();
    const test::CliResult next = run({"--cookies", cookies, "--wait-for-cookies", "paced twice"});
    EXPECT_EQ(next.status, kExitFinished) << next.err;
    const auto nextMessages = test::logMessages(next.err);
    ASSERT_GE(nextMessages.size(), 3u);
    // Index 1 assumes the recalled-pace message is the run's second log message.
    EXPECT_EQ(nextMessages[1], "沿用此前学到的节奏：每个请求间隔约 0.25 秒") << next.err;
    const std::vector<RequestRecord> requests = server.requests();
    EXPECT_EQ(heldUp(requests), 0);
    // 170 ms is the floor for the learned 0.25 s pace: it leaves 80 ms for the jitter the pace may
    // take off.
    for (std::size_t at = 1; at < requests.size(); ++at) {
        EXPECT_GE(requests[at].received - requests[at - 1].received, milliseconds(170)) << at;
    }
}

TEST_F(LearnedPaceRun, aHoldUpThatEndsTheRunTeachesNothing) {
    server.setKeyword("held once", {.listingCount = 10});
    // Four requests in ten seconds meet a slider almost at once. With no cookies option the run
    // ends held up, so nothing is learned and no file appears.
    server.setRate(4, std::chrono::seconds(10));
    const test::CliResult result = run({"held once"});
    EXPECT_EQ(result.status, kExitHeldUp) << result.err;
    EXPECT_FALSE(std::filesystem::exists(*learnedPaceFile));
}

TEST_F(LearnedPaceRun, aKeptPaceCountsForAnHourAndForItsOwnMarketplaceOnly) {
    server.setKeyword("kept pace", {.listingCount = 3});
    // One now is shared by all cases, so the ages of 10 and 61 minutes are exact relative to it.
    const auto now = Clock::now();
    const struct {
        const char* reason;
        std::string kept;
        bool paced;
    } cases[] = {
        {"kept ten minutes ago", keptLine(0.2, 0.25, 50, now - std::chrono::minutes(10)), true},
        {"kept more than an hour ago", keptLine(0.2, 0.25, 50, now - std::chrono::minutes(61)), false},
        {"another marketplace's, on another port",
         "other.localhost:8123\t0.2\t0.25\t50\t" +
             std::to_string(
                 std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()) +
             "\n",
         false},
        {"a damaged line", server.domain() + "\tfast\t0.25\t50\t1\n", false},
        {"no file", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The parent directories are created each round because the file is rewritten or removed
        // every time.
        std::filesystem::create_directories(learnedPaceFile->parent_path());
        // The "no file" case first writes an empty file and then removes it, so that round starts
        // with no file at all.
        std::ofstream(*learnedPaceFile, std::ios::trunc) << c.kept;
        if (c.kept.empty()) {
            std::filesystem::remove(*learnedPaceFile);
        }
        const test::CliResult result = run({"kept pace"});
        EXPECT_EQ(result.status, kExitFinished) << result.err;
        const auto messages = test::logMessages(result.err);
        // Only a valid, fresh line for this server's own domain and port should bring the
        // 0.2-second message, and then exactly once.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "沿用此前学到的节奏：每个请求间隔约 0.2 秒"),
                  c.paced ? 1 : 0);
        // The file must exist afterwards exactly when it existed before: none of these runs met a
        // slider, so none rewrites or removes it.
        EXPECT_EQ(std::filesystem::exists(*learnedPaceFile), !c.kept.empty())
            << "a run that learned nothing leaves the file alone";
    }
}

TEST(LearnedPaceFile, keepsOneLinePerMarketplaceForAnHour) {
    test::TempDirectory directory;
    const auto file = directory.path() / "state" / "learned-pace";
    const auto now = Clock::now();
    // Three-field paces: pause, lesson, stretch. A default LearnedPace means nothing learned.
    const LearnedPace paced{LearnedPace::Seconds(0.5), LearnedPace::Seconds(1), 100};
    const LearnedPace lesson{LearnedPace::Seconds(0), LearnedPace::Seconds(0.25), 50};

    EXPECT_EQ(recallPace(file, "a.localhost:1", now), LearnedPace()) << "no file";
    // a's pace is kept 30 minutes before now. At now plus 31 minutes it is 61 minutes old, past
    // the hour.
    EXPECT_EQ(failureOf(keepPace(file, "a.localhost:1", paced, now - std::chrono::minutes(30))),
              std::nullopt);
    EXPECT_EQ(failureOf(keepPace(file, "b.localhost:1", lesson, now)), std::nullopt);
    EXPECT_EQ(recallPace(file, "a.localhost:1", now), paced);
    EXPECT_EQ(recallPace(file, "b.localhost:1", now), lesson);
    // The key is the whole domain with its port, so port 2 does not find port 1's line.
    EXPECT_EQ(recallPace(file, "a.localhost:2", now), LearnedPace()) << "another port is another marketplace";
    EXPECT_EQ(recallPace(file, "a.localhost:1", now + std::chrono::minutes(31)), LearnedPace())
        << "an hour on";

    // Keeping a default pace removes b's line. The rewrite also drops a's line, which is stale by
    // then, so the file ends empty.
    EXPECT_EQ(failureOf(keepPace(file, "b.localhost:1", LearnedPace(), now + std::chrono::minutes(31))),
              std::nullopt);
    EXPECT_EQ(fileText(file), "")
        << "nothing learned takes its line out, and a pace an hour old goes with it";

    // Four kinds of unusable line: no tabs, blank, too few fields, and a NaN pause. Writing a's
    // pace must still work, and the result must read back correctly.
    std::ofstream(file) << "damaged\n\nc.localhost:1\t0.5\n"
                        << "c.localhost:1\tnan\t1\t50\t1\n";
    EXPECT_EQ(failureOf(keepPace(file, "a.localhost:1", paced, now)), std::nullopt);
    EXPECT_EQ(recallPace(file, "a.localhost:1", now), paced) << "damaged lines cost only themselves";
}

// Runs against different marketplaces end at the same moment: each keeps its own line, and none may
// write the file over another's line that it read before that line was written.
TEST(LearnedPaceFile, runsKeepingTheirPacesAtOnceLoseNoneOfEachOthersLines) {
    test::TempDirectory directory;
    const auto file = directory.path() / "state" / "learned-pace";
    const auto now = Clock::now();
    // Six threads keep 8 markets each, 48 lines in all. Every line must survive the others'
    // concurrent rewrites of the same file.
    constexpr int kRuns = 6;
    constexpr int kMarketsEach = 8;
    const auto market = [](int run, int turn) {
        return "m" + std::to_string(run) + "-" + std::to_string(turn) + ".localhost:1";
    };
    std::vector<std::thread> runs;
    for (int run = 0; run < kRuns; ++run) {
        runs.emplace_back([&, run] {
            for (int turn = 0; turn < kMarketsEach; ++turn) {
                // The pause encodes the thread and the lesson the turn, so a line lost or
                // overwritten by another thread shows up as a wrong or missing value.
                const LearnedPace pace{LearnedPace::Seconds(run + 1), LearnedPace::Seconds(turn + 1), 50};
                EXPECT_EQ(failureOf(keepPace(file, market(run, turn), pace, now)), std::nullopt);
            }
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    for (int run = 0; run < kRuns; ++run) {
        for (int turn = 0; turn < kMarketsEach; ++turn) {
            EXPECT_EQ(recallPace(file, market(run, turn), now),
                      (LearnedPace{LearnedPace::Seconds(run + 1), LearnedPace::Seconds(turn + 1), 50}))
                << market(run, turn);
        }
    }
}

TEST(LearnedPaceFile, keepsThePaceHeldUpAndReadsALineKeptWithoutIt) {
    test::TempDirectory directory;
    const auto file = directory.path() / "learned-pace";
    const auto now = Clock::now();
    const long long keptAt = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // The fourth argument is the optional held pace; it is written as a sixth field after the
    // keeping time.
    const LearnedPace held{LearnedPace::Seconds(0.125), LearnedPace::Seconds(0.25), 100,
                           LearnedPace::Seconds(0.1)};
    EXPECT_EQ(failureOf(keepPace(file, "a.localhost:1", held, now)), std::nullopt);
    EXPECT_EQ(recallPace(file, "a.localhost:1", now), held);
    // The exact line: domain, pause, lesson, stretch, keeping time in seconds, held pace.
    EXPECT_EQ(fileText(file), "a.localhost:1\t0.125\t0.25\t100\t" + std::to_string(keptAt) + "\t0.1\n");

    const struct {
        const char* reason;
        std::string line;
        LearnedPace recalled;
    } cases[] = {
        {"five fields: kept before the held pace was",
         "\t0.5\t1\t50\t" + std::to_string(keptAt) + "\n",
         {LearnedPace::Seconds(0.5), LearnedPace::Seconds(1), 50}},
        {"a damaged held pace", "\t0.5\t1\t50\t" + std::to_string(keptAt) + "\tslow\n", {}},
        {"seven fields", "\t0.5\t1\t50\t" + std::to_string(keptAt) + "\t0.1\t1\n", {}},
    };
    // Five fields are read as a pace with no held value. A bad sixth field, or any seventh field,
    // makes the whole line unreadable and recalls the default.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The fixed domain is written in front of each case's line, which starts with its tab.
        std::ofstream(file, std::ios::trunc) << "b.localhost:1" << c.line;
        EXPECT_EQ(recallPace(file, "b.localhost:1", now), c.recalled);
    }
}

TEST(LearnedPaceFile, aFileThatCannotBeWrittenIsNamed) {
    test::TempDirectory directory;
    const auto blocker = directory.path() / "blocker";
    // A regular file takes the place where keepPace needs a directory, so creating the pace file's
    // parent must fail.
    std::ofstream(blocker) << "a file where the directory should be";
    const auto error =
        failureOf(keepPace(blocker / "learned-pace", "a.localhost:1",
                           {LearnedPace::Seconds(1), LearnedPace::Seconds(1), 50}, Clock::now()));
    ASSERT_TRUE(error);
    // The error message must contain the full path that could not be written.
    EXPECT_THAT(*error, testing::HasSubstr((blocker / "learned-pace").string()));
}

TEST(LearnedPaceFile, liesInTheStateDirectory) {
    // The real HOME and XDG_STATE_HOME are saved so they can be restored after the cases change
    // them.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string savedState = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    ::setenv("HOME", "/home/ann", 1);
    const struct {
        const char* stateHome;
        const char* path;
    } cases[] = {
        {"/var/state", "/var/state/velmora/learned-pace"},
        {nullptr, "/home/ann/.local/state/velmora/learned-pace"},
        {"", "/home/ann/.local/state/velmora/learned-pace"},
        {"relative", "/home/ann/.local/state/velmora/learned-pace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stateHome ? c.stateHome : "unset");
        c.stateHome ? ::setenv("XDG_STATE_HOME", c.stateHome, 1) : ::unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(defaultLearnedPaceFile(), std::filesystem::path(c.path));
    }
    ::unsetenv("HOME");
    ::unsetenv("XDG_STATE_HOME");
    // With neither variable set there is no default path.
    EXPECT_EQ(defaultLearnedPaceFile(), std::nullopt);
    // A variable that was set but empty is restored as unset, because empty and unset were saved
    // the same way.
    savedState.empty() ? ::unsetenv("XDG_STATE_HOME") : ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    savedHome.empty() ? ::unsetenv("HOME") : ::setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
} // namespace velmora
