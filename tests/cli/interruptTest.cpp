/*
 * Runs the real command-line binary as a child process, signals it in the middle of a run, and
 * checks what it leaves behind. spawnCli starts the binary with its standard output and error sent
 * to files, so the test can read the log after the child has been reaped. Each test stops the run
 * at a known point through a server callback and waits on a promise with a 60-second limit. Only
 * after waitpid does it assert: the exit status, the rows on disk, the run record in the store,
 * and whether a --resume reproduces an uninterrupted run's file.
 */
#include "cliFixture.h"

#include "output/rowLines.h"
#include "rowReaders.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// Handed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace velmora {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class CliInterrupt : public test::CliFixture {};

/// The real command, with its standard output and error going to files.
pid_t spawnCli(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    // The file actions run in the child before the binary starts, so it writes its output and log
    // into the two named files, truncated to empty first.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv[0] is the binary's own path, followed by the caller's arguments in order.
    std::vector<std::string> all{VELMORA_CLI_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings held by all, so all must stay alive until posix_spawn has
    // returned.
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    // posix_spawn needs argv to end in a null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, VELMORA_CLI_BINARY, &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // A failed spawn yields -1, which the callers' ASSERT_GT(pid, 0) turns into a test failure.
    return spawned == 0 ? pid : -1;
}

TEST_F(CliInterrupt, CtrlCStopsTheRunKeepsCompleteRowsAndExits130) {
    // Ten listings, so the stall at the third figure comes well before the run could finish.
    server.setKeyword("cli interrupt", {.listingCount = 10});
    std::promise<void> stalled;
    // The first two figures are answered, so two rows are complete when the third request hangs
    // and the callback fulfils the promise.
    stallFiguresFrom(3, [&stalled] { stalled.set_value(); });

    const std::string out = file("rows.csv");
    const std::string err = file("log.txt");
    const pid_t pid = spawnCli({"--market-domain", server.domain(), "cli interrupt"}, out, err);
    ASSERT_GT(pid, 0);
    // The third row waits for its sales figure for ever: Ctrl-C is the only way on.
    const bool reached = stalled.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::kill(pid, SIGINT);
    int status = 0;
    // The SIGINT above is sent even if the stall was never reached, so this wait cannot block on a
    // child with nothing to stop it; the reached check is made only after the child has been
    // reaped.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Clears the server callback before the locals it may capture go out of scope.
    server.setRequestObserver(nullptr);
    ASSERT_TRUE(reached) << test::readFile(err);

    // WIFEXITED fails if SIGINT killed the process outright, which would mean the program never
    // handled it as a stop.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal rather than by the stop";
    EXPECT_EQ(WEXITSTATUS(status), 130);
    Rows expected = keywordRows(server.listings("cli interrupt"));
    // Only the first two listings' rows are expected: the third was still waiting for its figure
    // when the stop came.
    expected.resize(2);
    // The CSV starts with the header line, so the column titles go in front of the expected rows.
    expected.insert(expected.begin(), std::vector<std::string>(kColumnTitles.begin(), kColumnTitles.end()));
    EXPECT_EQ(test::readCsv(test::readFile(out)), expected);
    const auto messages = test::logMessages(test::readFile(err));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "1/1") << "no summary after a stop";
}

struct KilledRun {
    const char* name;
    int signal;
    bool stopsAsCtrlC; ///< exits 130 with its run recorded as interrupted, rather than dying on the spot
};

class KilledMidPage : public CliInterrupt, public testing::WithParamInterface<KilledRun> {};

// Whatever ends a run in the middle of a page, its rows are either in FILE.part and counted by the
// checkpoint, or cut off on --resume and collected again: never written twice.
TEST_P(KilledMidPage, aResumeWritesEveryRowOnce) {
    // Each case runs the same scenario: one uninterrupted run for reference, one run cut off by
    // the case's signal, then a --resume that must reproduce the reference file.
    const KilledRun& c = GetParam();
    const std::vector<std::string> args = {"--market-domain", server.domain(), "--pages", "3",
                                           "pages3 killed"};
    std::vector<std::string> whole = {"--output", file("whole.csv")};
    whole.insert(whole.end(), args.begin(), args.end());
    // The reference file that the resumed output is later compared against byte for byte.
    ASSERT_EQ(runAsGiven(whole).status, kExitFinished);

    // Killed while page 2's figures come in, a few rows into the page.
    std::atomic<pid_t> pid{-1};
    // pid and figures are atomic because the server callback reads and updates them while the test
    // thread stores pid.
    std::atomic<int> figures{0};
    std::promise<void> killed;
    server.setRequestObserver([&](const market::RequestRecord& record) {
        // With 44 listings per page, the 54th detail request is 44 for page 1 plus 10 into page 2,
        // so the signal lands partway through page 2. The count is compared for equality, so
        // set_value runs exactly once.
        if (record.kind == market::RequestKind::ItemDetail && ++figures == 44 + 10) {
            ::kill(pid.load(), c.signal);
            killed.set_value();
        }
    });
    const std::string output = file("rows.csv");
    const std::string db = file("runs.sqlite");
    std::vector<std::string> first = {"--output", output, "--db", db};
    first.insert(first.end(), args.begin(), args.end());
    const std::string err = file("log.txt");
    pid = spawnCli(first, file("out.txt"), err);
    ASSERT_GT(pid.load(), 0);
    // A 60-second limit keeps the test from hanging if the count never reaches 54; the result is
    // checked only after the child has been reaped.
    const bool reached = killed.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    int status = 0;
    ASSERT_EQ(::waitpid(pid.load(), &status, 0), pid.load());
    server.setRequestObserver(nullptr);
    ASSERT_TRUE(reached) << test::readFile(err);

    // SIGTERM and SIGHUP are expected to end the run the same way Ctrl-C does: status
    // kExitInterrupted and a logged resume hint. SIGKILL cannot be caught, so that case only
    // checks the process died of a signal.
    if (c.stopsAsCtrlC) {
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal rather than by the stop";
        EXPECT_EQ(WEXITSTATUS(status), kExitInterrupted);
        EXPECT_NE(test::readFile(err).find("velmora-cli --resume " + output), std::string::npos)
            << test::readFile(err);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    {
        // The block scope closes the store before the resume below opens the same database.
        auto opened = Store::open(db);
        ASSERT_TRUE(opened.has_value());
        const auto runs = opened.value()->runs().value();
        ASSERT_EQ(runs.size(), 1u);
        // A run end is recorded only when the program stopped by itself. After SIGKILL the run is
        // left without an end.
        EXPECT_EQ(runs[0].end.has_value(), c.stopsAsCtrlC);
        if (runs[0].end) {
            EXPECT_EQ(runs[0].end->outcome, "interrupted");
            EXPECT_EQ(runs[0].end->exitStatus, kExitInterrupted);
        }
    }

    // The resume gets only the output path, so everything else must come from the checkpoint kept
    // beside it.
    const test::CliResult resumed = runAsGiven({"--resume", output});
    ASSERT_EQ(resumed.status, kExitFinished) << resumed.err;
    EXPECT_EQ(test::readFile(output), test::readFile(file("whole.csv")));
    // A finished resume leaves no .part file beside the output.
    EXPECT_FALSE(std::filesystem::exists(output + ".part"));
}

// Each case is named after its signal, so the test names read as
// Signals/KilledMidPage.aResumeWritesEveryRowOnce/SIGTERM and so on.
INSTANTIATE_TEST_SUITE_P(Signals, KilledMidPage,
                         testing::Values(KilledRun{"SIGTERM", SIGTERM, true},
                                         KilledRun{"SIGHUP", SIGHUP, true},
                                         KilledRun{"SIGKILL", SIGKILL, false}),
                         [](const testing::TestParamInfo<KilledRun>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace velmora
