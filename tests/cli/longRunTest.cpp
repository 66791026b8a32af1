/*
 * Covers how long runs keep and finish their output. Rows go to FILE.part, with a checkpoint in
 * FILE.state; FILE is replaced only when a run ends finished, and it takes over the old file's
 * permission bits. --resume carries a held-up or interrupted run on to a file identical to one
 * uninterrupted run's, without asking the server for anything twice. Further tests cover price
 * bands beyond the page cap, a device as output, a second concurrent run on the same file, a part
 * swapped out from under the run, and a state reader that must refuse or correct every damaged
 * checkpoint before a single request is made.
 */
#include "cliFixture.h"

#include "cli/runCli.h"
#include "cli/runState.h"
#include "output/rowLines.h"
#include "rowReaders.h"
#include "store/Store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using market::RequestKind;

// Reads a file as raw bytes. A missing file gives an empty string, which several comparisons rely
// on.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LongRun : public test::CliFixture {
protected:
    std::string output() const { return file("rows.csv"); }

    /// How often each address of a kind was asked for.
    std::map<std::string, int> askedOf(RequestKind kind) const {
        std::map<std::string, int> asked;
        for (const market::RequestRecord& record : server.requests()) {
            if (record.kind == kind) {
                ++asked[record.target];
            }
        }
        return asked;
    }

    /// A cookies.txt holding the cookie a solved slider check leaves.
    std::string clearanceCookies() const {
        const std::string path = file("clearance.txt");
        const std::string domain = server.domain().substr(0, server.domain().find(':'));
        std::ofstream(path) << "# Netscape HTTP Cookie File\n." << domain
                            << "\tTRUE\t/\tFALSE\t0\tx5sec\t7b7d\n";
        return path;
    }

    /// Leaves a shop run held up by a slider on its second item page, with its state beside the output.
    void holdShopRunAtItsSecondItemPage(const std::string& address, const std::string& cookies) {
        market::FaultRule wall;
        wall.type = market::FaultType::SliderCheck;
        wall.kind = RequestKind::ShopItemPage;
        wall.firstRequest = 2;
        server.addFault(wall);
        ASSERT_EQ(run({"--cookies", cookies, "--output", output(), address}).status, kExitHeldUp);
        server.clearFaults();
        server.clearRequests();
    }
};

// One exit path of a run: setUp prepares the server, or arranges a stop through the shared
// CancelToken, before the run starts.
struct DiskCase {
    const char* name;
    std::function<void(market::MarketServer&, std::shared_ptr<CancelToken>)> setUp;
    std::vector<std::string> args;
    int status;
    bool replaced; ///< FILE holds the new rows, and nothing is left beside it
};

class OutputOnDisk : public LongRun, public testing::WithParamInterface<DiskCase> {};

TEST_P(OutputOnDisk, replacesTheFileOnlyWhenTheRunFinished) {
    const DiskCase& c = GetParam();
    // Every case starts with an older FILE in place, so the checks can tell a replaced file from
    // one left alone.
    std::ofstream(output()) << "yesterday's rows\n";
    const auto stop = std::make_shared<CancelToken>();
    c.setUp(server, stop);
    std::vector<std::string> args = {"--output", output(), "--pages", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    // The cancel token lets the "interrupted" case stop the run from inside a server callback.
    const test::CliResult result = run(args, nullptr, false, stop);

    EXPECT_EQ(result.status, c.status) << result.err;
    // Both the part and the state must remain, or a later --resume would have nothing to carry on
    // from.
    const bool keptBeside = fs::exists(output() + ".part") && fs::exists(output() + ".state");
    if (c.replaced) {
        EXPECT_NE(contentOf(output()), "yesterday's rows\n");
        // A replaced file starts with the same three-byte prefix that headerBytes counts in the
        // state tests below.
        EXPECT_THAT(contentOf(output()), testing::StartsWith("\xEF\xBB\xBF"));
        EXPECT_FALSE(fs::exists(output() + ".part"));
        EXPECT_FALSE(fs::exists(output() + ".state"));
    } else {
        EXPECT_EQ(contentOf(output()), "yesterday's rows\n");
        EXPECT_TRUE(keptBeside) << "the rows so far and the checkpoint stay for --resume";
    }
    // Only held-up and interrupted runs log a --resume hint. A finished run, a run with gaps, and
    // a failed page count do not.
    const bool resumable = c.status == kExitHeldUp || c.status == kExitInterrupted;
    EXPECT_EQ(result.err.find("carry the run on with: velmora-cli --resume " + output()) != std::string::npos,
              resumable)
        << result.err;
}

// Makes the first count requests of a kind fail with a server error.
market::FaultRule failing(RequestKind kind, int count) {
    market::FaultRule rule;
    rule.type = market::FaultType::ServerError;
    rule.kind = kind;
    rule.count = count;
    return rule;
}

INSTANTIATE_TEST_SUITE_P(
    ExitStatuses, OutputOnDisk,
    testing::Values(
        DiskCase{
            "finished", [](market::MarketServer&, std::shared_ptr<CancelToken>) {}, {"pages2 disk"}, 0, true},
        DiskCase{"finishedWithGaps",
                 [](market::MarketServer& s, std::shared_ptr<CancelToken>) {
                     // Three failed detail lookups leave gaps in the rows; the run still ends with
                     // FILE replaced, with status 4.
                     s.addFault(failing(RequestKind::ItemDetail, 3));
                 },
                 {"pages2 disk"},
                 4,
                 true},
        DiskCase{"noPageCount",
                 [](market::MarketServer&, std::shared_ptr<CancelToken>) {},
                 {"nopager disk"},
                 1,
                 false},
        DiskCase{"heldUp",
                 [](market::MarketServer& s, std::shared_ptr<CancelToken>) { s.setChallengeAfter(30); },
                 {"pages2 disk"},
                 3,
                 false},
        DiskCase{"interrupted",
                 [](market::MarketServer& s, std::shared_ptr<CancelToken> stop) {
                     // The stop is requested at the 20th request of the run, partway through its
                     // first page.
                     s.setRequestObserver([stop](const market::RequestRecord& record) {
                         if (record.number == 20) {
                             stop->cancel();
                         }
                     });
                 },
                 {"pages2 disk"},
                 130,
                 false}),
    [](const testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

TEST_F(LongRun, aResumeAfterAHoldUpAsksNothingTwiceAndEndsWithTheFileOfAnUninterruptedRun) {
    // The uninterrupted run writes whole.csv first; the two held-up runs and the final resume must
    // together produce the same bytes.
    const std::vector<std::string> args = {"--pages", "3", "pages3 resume"};
    std::vector<std::string> whole = {"--output", file("whole.csv")};
    whole.insert(whole.end(), args.begin(), args.end());
    ASSERT_EQ(run(whole).status, kExitFinished);
    server.clearRequests();

    // Held up twice: in the middle of page 2's figures, then again on page 3.
    server.setChallengeAfter(70);
    std::vector<std::string> first = {"--output", output()};
    first.insert(first.end(), args.begin(), args.end());
    ASSERT_EQ(run(first).status, kExitHeldUp);
    server.setChallengeAfter(30);
    ASSERT_EQ(runAsGiven({"--resume", output()}).status, kExitHeldUp);
    server.setChallengeAfter(0);
    const test::CliResult last = runAsGiven({"--resume", output()});
    ASSERT_EQ(last.status, kExitFinished) << last.err;

    EXPECT_EQ(contentOf(output()), contentOf(file("whole.csv")));
    EXPECT_FALSE(fs::exists(output() + ".part"));
    EXPECT_FALSE(fs::exists(output() + ".state"));
    int figuresTwice = 0;
    std::map<std::string, int> answered;
    for (const market::RequestRecord& record : server.requests()) {
        // Only answered detail requests count; a request that met a hold-up was never answered and
        // may be asked again.
        if (record.kind == RequestKind::ItemDetail && !record.fault) {
            // The ++ happens first, so the count goes up exactly when a target gets its second
            // answered request.
            figuresTwice += ++answered[record.target] == 2;
        }
    }
    EXPECT_EQ(figuresTwice, 0) << "no figure is looked up twice";
    const auto pages = askedOf(RequestKind::ResultPage);
    EXPECT_EQ(pages.size(), 3u);
    int pagesAskedTwice = 0;
    for (const auto& [target, times] : pages) {
        pagesAskedTwice += times > 1;
    }
    // A page may be asked again only when a hold-up cut it off, and there are two hold-ups.
    EXPECT_LE(pagesAskedTwice, 2) << "only the pages the hold-ups interrupted";
    // 132 is 3 pages of 44 listings, the total the finished run must log.
    EXPECT_THAT(test::logMessages(last.err).back(), testing::StartsWith("采集完毕，共计：132 条数据！"));
}

TEST_F(LongRun, aShopRunCarriesOnFromThePageItStoppedOn) {
    const std::string address = plainShop("123458", 60);
    const std::string cookies = signInCookiesFile();
    // The reference run of the same 60-item shop, with sign-in cookies.
    ASSERT_EQ(run({"--cookies", cookies, "--output", file("whole.csv"), address}).status, kExitFinished);

    holdShopRunAtItsSecondItemPage(address, cookies);
    ASSERT_FALSE(HasFatalFailure());
    const test::CliResult resumed = runAsGiven({"--resume", output(), "--cookies", cookies});
    ASSERT_EQ(resumed.status, kExitFinished) << resumed.err;

    EXPECT_EQ(contentOf(output()), contentOf(file("whole.csv")));
    const auto pages = askedOf(RequestKind::ShopItemPage);
    for (const auto& [target, times] : pages) {
        // Page 1 was written whole before the hold-up, so the resume must begin at page 2 and ask
        // each later page once.
        EXPECT_THAT(target, testing::Not(testing::EndsWith("pageNo=1"))) << "page 1 was complete";
        EXPECT_EQ(times, 1) << target;
    }
}

TEST_F(LongRun, priceBandsCollectACatalogueBeyondTheCapWholeAndEachItemOnce) {
    const std::string keyword = "pages130 bands";
    // 130 pages of 44 listings, 5720 in all, while only 100 pages can be reached through a single
    // search; price bands are the only way to reach the rest.
    ASSERT_EQ(server.pageCount(keyword), 100) << "the marketplace shows 100 pages";
    const auto all = server.listings(keyword);
    ASSERT_EQ(all.size(), 130u * 44u);

    const test::CliResult result =
        run({"--split-prices", "--pages", "200", "--format", "tsv", "--output", output(), keyword});

    ASSERT_EQ(result.status, kExitFinished) << result.err;
    const auto rows = test::readTsv(contentOf(output()));
    // One row per listing plus the header, so no listing is lost or written twice across the
    // bands.
    ASSERT_EQ(rows.size(), all.size() + 1);
    std::set<std::string> links;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The first TSV column is the row number. It must keep counting across bands instead of
        // restarting in each one.
        EXPECT_EQ(rows[i][0], std::to_string(i)) << "numbering runs on across the bands";
        links.insert(rows[i][1]);
    }
    std::set<std::string> expected;
    for (const market::Listing& listing : all) {
        expected.insert(test::linkCell(listing.detailUrl));
    }
    EXPECT_EQ(links, expected);
    const auto messages = test::logMessages(result.err);
    const auto bands = std::count_if(messages.begin(), messages.end(),
                                     [](const std::string& m) { return m.starts_with("价格区间 "); });
    EXPECT_GE(bands, 2);
}

TEST_F(LongRun, aRunInPriceBandsResumesToTheFileOfAnUninterruptedOne) {
    const std::vector<std::string> args = {"--split-prices", "--pages", "200", "pages120 bands"};
    std::vector<std::string> whole = {"--output", file("whole.csv")};
    whole.insert(whole.end(), args.begin(), args.end());
    ASSERT_EQ(run(whole).status, kExitFinished);

    // 3000 requests in, a slider holds the run up somewhere inside the bands, so the resume must
    // carry on the band as well as the page.
    server.setChallengeAfter(3000);
    std::vector<std::string> first = {"--output", output()};
    first.insert(first.end(), args.begin(), args.end());
    ASSERT_EQ(run(first).status, kExitHeldUp);
    server.setChallengeAfter(0);
    const test::CliResult resumed = runAsGiven({"--resume", output()});
    ASSERT_EQ(resumed.status, kExitFinished) << resumed.err;

    EXPECT_EQ(contentOf(output()), contentOf(file("whole.csv")));
}

TEST_F(LongRun, aDeviceTakesTheRowsAsTheyComeAndStaysADevice) {
    // A character device is written to directly: no part file or state file is made beside it, and
    // it is not replaced.
    EXPECT_EQ(run({"--output", "/dev/null", "--pages", "1", "pages1 device"}).status, kExitFinished);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists("/dev/null.part"));
    EXPECT_FALSE(fs::exists("/dev/null.state"));
}

TEST_F(LongRun, aResumeTakesNoOtherRunOptions) {
    // --resume takes its settings from the state file, so giving it run options, a keyword or a
    // filter is refused as invalid input.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--resume", "x.csv", "--pages", "3"},
          std::vector<std::string>{"--resume", "x.csv", "keyword"},
          std::vector<std::string>{"--resume", "x.csv", "--tmall-only"}}) {
        EXPECT_EQ(runAsGiven(args).status, kExitInvalidInput);
    }
    const test::CliResult missing = runAsGiven({"--resume", file("never.csv")});
    EXPECT_EQ(missing.status, kExitInvalidInput);
    // The error names the missing state file, and no request is made.
    EXPECT_THAT(missing.err, testing::HasSubstr("never.csv.state"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LongRun, aSecondRunOnTheSameFileIsRefusedAndLeavesTheFirstOnesFilesAlone) {
    server.setKeyword("pages2 first", {.listingCount = 10});
    // The reference file is a single page of the same 10 listings the stalled run writes.
    ASSERT_EQ(run({"--output", file("whole.csv"), "--pages", "1", "pages2 first"}).status, kExitFinished);
    server.clearRequests();

    // The first run waits for its third figure until it is stopped.
    std::promise<void> stalled;
    // The first run stalls at its third figure. The promise shows it is mid-run, holding the
    // output, before the second run starts.
    stallFiguresFrom(3, [&stalled] { stalled.set_value(); });
    const auto stop = std::make_shared<CancelToken>();
    test::CliResult first;
    std::thread firstRun([&] {
        first = run({"--output", output(), "--pages", "1", "pages2 first"}, nullptr, false, stop);
    });
    const bool reached = stalled.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // The part is captured while the first run is still stalled, so any write by the second run
    // would show as a change.
    const std::string partBefore = contentOf(output() + ".part");

    const test::CliResult second = run({"--output", output(), "--format", "jsonl", "--pages", "1", "other"});
    // Cancelling after the second run returns ends the first run as interrupted, and its
    // checkpoint stays usable.
    stop->cancel();
    firstRun.join();
    server.setRequestObserver(nullptr);
    server.clearFaults();
    ASSERT_TRUE(reached) << first.err;

    EXPECT_EQ(second.status, kExitInvalidInput);
    EXPECT_THAT(second.err, testing::HasSubstr("another run is writing " + output())) << second.err;
    EXPECT_EQ(contentOf(output() + ".part"), partBefore) << "the second run wrote nothing";
    EXPECT_EQ(first.status, kExitInterrupted) << first.err;
    const test::CliResult carriedOn = runAsGiven({"--resume", output()});
    ASSERT_EQ(carriedOn.status, kExitFinished) << carriedOn.err;
    EXPECT_EQ(contentOf(output()), contentOf(file("whole.csv")));
}

TEST_F(LongRun, theNewFileKeepsTheModeOfTheFileItReplaces) {
    // umask 022 fixes the mode a brand-new file gets: 0666 masked to 0644.
    const mode_t savedMask = ::umask(022);
    const struct {
        const char* why;
        std::optional<mode_t> before;
        mode_t after;
    } cases[] = {
        {"a private file stays private", 0600, 0600},
        {"a file the group may read", 0640, 0640},
        {"a new file follows the umask", std::nullopt, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove(output());
        if (c.before) {
            std::ofstream(output()) << "yesterday's rows\n";
            ::chmod(output().c_str(), *c.before);
        }
        ASSERT_EQ(run({"--output", output(), "--pages", "1", "pages1 modes"}).status, kExitFinished);
        // Only the permission bits are compared; 07777 drops the file-type bits from st_mode.
        struct stat after {};
        ASSERT_EQ(::stat(output().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.after);
    }
    ::umask(savedMask);
}

TEST_F(LongRun, aFileThatCannotBeReplacedIsRecordedAsARunThatEndedEarly) {
    // A directory that is not empty cannot be renamed over; it takes FILE's name while the run goes.
    server.setRequestObserver([this](const market::RequestRecord& record) {
        if (record.kind == RequestKind::ItemDetail) {
            fs::create_directories(output() + "/inside");
        }
    });
    const std::string db = file("runs.sqlite");
    const test::CliResult result = run({"--output", output(), "--db", db, "--pages", "1", "pages1 blocked"});

    server.setRequestObserver(nullptr);
    EXPECT_EQ(result.status, kExitEndedEarly);
    EXPECT_THAT(result.err, testing::HasSubstr("cannot replace " + output()));
    auto opened = Store::open(db);
    ASSERT_TRUE(opened.has_value());
    const auto runs = opened.value()->runs().value();
    ASSERT_EQ(runs.size(), 1u);
    // Besides the exit status, the run record stores the outcome "ended early" with the same
    // status.
    ASSERT_TRUE(runs[0].end);
    EXPECT_EQ(runs[0].end->outcome, "ended early");
    EXPECT_EQ(runs[0].end->exitStatus, kExitEndedEarly);
}

// Something else took FILE.part's name while the run lasted (a person moved the part away, another
// program wrote a file of its own there): renaming by the name would put that file in FILE's place.
TEST_F(LongRun, aPartThatIsNoLongerTheRunsOwnIsNotRenamedAndBothFilesAreKept) {
    std::ofstream(output()) << "yesterday's rows\n";
    const std::string part = output() + ".part";
    std::atomic<bool> swapped{false};
    server.setRequestObserver([&](const market::RequestRecord& record) {
        // exchange(true) returns false only the first time, so the swap happens exactly once, at
        // the first detail request.
        if (record.kind == RequestKind::ItemDetail && !swapped.exchange(true)) {
            fs::rename(part, file("moved.part"));
            std::ofstream(part) << "another program's file\n";
        }
    });
    const test::CliResult result = run({"--output", output(), "--pages", "1", "pages1 swapped"});

    server.setRequestObserver(nullptr);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(result.status, kExitEndedEarly);
    EXPECT_THAT(result.err, testing::HasSubstr("cannot replace " + output() + ": " + part +
                                               " is no longer the file this run wrote"));
    EXPECT_EQ(contentOf(output()), "yesterday's rows\n");
    EXPECT_EQ(contentOf(part), "another program's file\n");
    const std::string moved = contentOf(file("moved.part"));
    // More than one line means the moved part holds the header and at least one row written before
    // the swap.
    EXPECT_GT(std::count(moved.begin(), moved.end(), '\n'), 1) << "the run's own rows, moved away whole";
    // The state stays too, since neither file was put in FILE's place.
    EXPECT_TRUE(fs::exists(output() + ".state"));
}

/// A shop run held up on its second item page: its state file counts the 24 items of page 1.
class DamagedState : public LongRun {
protected:
    // Each test gets a shop run held up on its second item page, and keeps the state and part text
    // it left behind.
    void SetUp() override {
        LongRun::SetUp();
        const std::string address = plainShop("123459", 60);
        cookies = signInCookiesFile();
        holdShopRunAtItsSecondItemPage(address, cookies);
        ASSERT_FALSE(HasFatalFailure());
        state = contentOf(output() + ".state");
        part = contentOf(output() + ".part");
        // 24 items came before the next page, which is the upper bound on idsBeforeNextPage that
        // the range checks below expect.
        ASSERT_EQ(nlohmann::json::parse(state)["idsBeforeNextPage"], 24) << state;
    }

    /// Resumes with this text as the state file; the part and the state are put back afterwards.
    test::CliResult resumeWith(const std::string& text) {
        std::ofstream(output() + ".state", std::ios::binary) << text;
        const test::CliResult result = runAsGiven({"--resume", output(), "--cookies", cookies});
        std::ofstream(output() + ".state", std::ios::binary) << state;
        std::ofstream(output() + ".part", std::ios::binary) << part;
        return result;
    }

    std::string cookies;
    std::string state;
    std::string part;
};

TEST_F(DamagedState, aValueOutOfRangeIsNamedAndNothingIsAsked) {
    const struct {
        const char* pointer;
        nlohmann::json value;
        const char* named;
    } cases[] = {
        {"/idsBeforeNextPage", -1, "idsBeforeNextPage is -1, not a whole number from 0 to 24"},
        {"/idsBeforeNextPage", 25, "idsBeforeNextPage is 25"},
        {"/idsBeforeNextPage", 1.5, "idsBeforeNextPage is 1.5"},
        {"/nextPage", 0, "nextPage is 0"},
        {"/nextPage", 4294967297LL, "nextPage is 4294967297"},
        {"/rowsWritten", -5, "rowsWritten is -5"},
        {"/rowsWritten", 1e300, "rowsWritten is 1e+300"},
        {"/rowsWritten", "24", "rowsWritten is \"24\""},
        {"/pagesComplete", {0}, "pagesComplete[0] is 0"},
        {"/itemIds", {1, 2}, "itemIds[0] is 1, not a text"},
        {"/itemIds", nullptr, "itemIds is null, not a list"},
        {"/missingPages", {{{"page", -1}, {"reason", "x"}}}, "missingPages[0].page is -1"},
        {"/missingPages", {7}, "missingPages[0] is 7, not an object"},
        {"/mode", "market", "mode is \"market\""},
        {"/inputs/pages", "abc", "inputs.pages is \"abc\""},
        {"/inputs/format", "xml", "inputs.format is \"xml\""},
        {"/inputs/marketDomain", "evil.example/x?", "inputs.marketDomain is \"evil.example/x?\""},
        {"/inputs/tmallOnly", "yes", "inputs.tmallOnly is \"yes\", not true or false"},
        {"/version", 2, "another version of velmora-cli"},
        {"/partBytes", -1, "partBytes is -1"},
        {"/partBytes", 99999999, "fewer than the 99999999 its checkpoint counts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pointer) + " = " + c.value.dump());
        nlohmann::json damaged = nlohmann::json::parse(state);
        // json_pointer assignment replaces a value at the pointer, or creates it there, so nested
        // inputs fields and lists can be damaged too.
        damaged[nlohmann::json::json_pointer(c.pointer)] = c.value;
        const test::CliResult result = resumeWith(damaged.dump());
        EXPECT_EQ(result.status, kExitInvalidInput);
        EXPECT_THAT(result.err, testing::HasSubstr(c.named));
    }
    // Removing any of these three keys must be refused, with the key named as missing.
    for (const char* key : {"nextPage", "itemIds", "inputs"}) {
        SCOPED_TRACE(key);
        nlohmann::json damaged = nlohmann::json::parse(state);
        damaged.erase(key);
        const test::CliResult result = resumeWith(damaged.dump());
        EXPECT_EQ(result.status, kExitInvalidInput);
        EXPECT_THAT(result.err, testing::HasSubstr("state file " + output() + ".state is damaged: " + key +
                                                   " is missing"));
    }
    // Checked before the intact resume below, which makes requests of its own.
    EXPECT_TRUE(server.requests().empty());

    // The unchanged state must still carry on to a finished run, so the refusals above came from
    // the damage alone.
    const test::CliResult whole = resumeWith(state);
    EXPECT_EQ(whole.status, kExitFinished) << "the file as it was carries on: " << whole.err;
}

// Values each in range that no run writes together: a resume from them would write a file without
// its header, or rows against the wrong search.
TEST_F(DamagedState, numbersThatDisagreeAreNamedAndNothingIsAsked) {
    const nlohmann::json written = nlohmann::json::parse(state);
    // The byte count of a part holding only the three-byte prefix and the CSV header line, with no
    // rows.
    const std::uint64_t headerBytes = std::string("\xEF\xBB\xBF").size() + headerLine(LineFormat::Csv).size();
    const struct {
        const char* why;
        std::vector<std::pair<const char*, nlohmann::json>> changes;
        std::string named;
    } cases[] = {
        {"an empty part under 24 rows", {{"/partBytes", 0}}, "partBytes is 0, fewer than the"},
        {"a part of the header alone under 24 rows",
         {{"/partBytes", headerBytes}},
         "partBytes is " + std::to_string(headerBytes) + ", fewer than the"},
        {"more rows than items met", {{"/rowsWritten", 44}}, "rowsWritten is 44, more than the 24 item ids"},
        {"a keyword run of a shop address", {{"/mode", "keyword"}}, "mode is \"keyword\", but inputs.target"},
        {"a shop run of a keyword", {{"/inputs/target", "连衣裙"}}, "mode is \"shop\", but inputs.target"},
        {"a band outside price bands", {{"/band", "0-100"}}, "band is \"0-100\", but inputs.splitPrices"},
        {"bands done outside price bands",
         {{"/bandsComplete", {"0-100"}}},
         "bandsComplete holds \"0-100\", but inputs.splitPrices"},
        {"browser mode in price bands",
         {{"/mode", "browser"}, {"/inputs/target", "连衣裙"}, {"/inputs/splitPrices", true}},
         "mode is \"browser\", but inputs.splitPrices is true"},
        {"a page complete twice", {{"/pagesComplete", {1, 1}}}, "pagesComplete holds page 1 twice"},
    };
    // Each case applies all of its changes to a fresh copy of the written state, so only the
    // combination under test is wrong.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        nlohmann::json damaged = written;
        for (const auto& [pointer, value] : c.changes) {
            damaged[nlohmann::json::json_pointer(pointer)] = value;
        }
        const test::CliResult result = resumeWith(damaged.dump());
        EXPECT_EQ(result.status, kExitInvalidInput);
        EXPECT_THAT(result.err,
                    testing::HasSubstr("state file " + output() + ".state is damaged: " + c.named));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DamagedState, textThatIsNotJsonIsRefused) {
    // The state as written holds an empty band. Each case swaps that text for a band value that is
    // not valid JSON text.
    const std::string band = "\"band\": \"\"";
    ASSERT_NE(state.find(band), std::string::npos);
    const struct {
        const char* why;
        std::string band;
    } cases[] = {
        {"a raw NUL", std::string("\"band\": \"a\0b\"", 14)},
        {"bytes that are not UTF-8", "\"band\": \"\xff\xfe\""},
        {"a broken escape", "\"band\": \"\\u-001\""},
        {"a raw line feed", "\"band\": \"a\nb\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string damaged = state;
        damaged.replace(damaged.find(band), band.size(), c.band);
        const test::CliResult result = resumeWith(damaged);
        EXPECT_EQ(result.status, kExitInvalidInput);
        EXPECT_THAT(result.err, testing::HasSubstr("is damaged: it is not JSON"));
    }
    EXPECT_TRUE(server.requests().empty());
}

// Random damage, from a fixed seed: whatever the reader takes is a state a run can carry on from.
TEST_F(DamagedState, randomlyDamagedFilesAreRefusedOrSound) {
    // A fixed seed makes the 3000 rounds the same on every run, so any failure can be repeated.
    std::mt19937 random(22);
    int taken = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = state;
        // Each round makes one to three edits: overwrite a byte, erase up to 8 bytes, insert one
        // character, or insert a long number.
        for (int edits = 1 + int(random() % 3); edits > 0; --edits) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 4) {
            case 0:
                damaged[at] = char(random() % 256);
                break;
            case 1:
                damaged.erase(at, 1 + random() % 8);
                break;
            case 2:
                // The string literal has 19 visible characters, and index 19 is its terminating
                // NUL, so a NUL byte can be inserted as well.
                damaged.insert(at, 1, "-0123456789e.\",[]{}"[random() % 20]);
                break;
            default:
                // Unsigned, so the product wraps instead of overflowing: any size of number will do.
                damaged.insert(at, std::to_string(std::uint64_t(random()) * random() * 3));
            }
        }
        SCOPED_TRACE(damaged);
        // Any state the reader accepts must hold the invariants checked below, whatever damage it
        // came from.
        const auto read = runStateFromJson(damaged);
        if (const RunState* sound = read ? &*read : nullptr) {
            ++taken;
            const Checkpoint& c = sound->checkpoint;
            ASSERT_GE(c.idsBeforeNextPage, 0);
            ASSERT_LE(std::size_t(c.idsBeforeNextPage), c.itemIds.size());
            ASSERT_GE(c.nextPage, 1);
            ASSERT_GE(c.rowsWritten, 0);
            for (const int page : c.pagesComplete) {
                ASSERT_GE(page, 1);
            }
            for (const auto& gap : c.missingPages) {
                ASSERT_GE(gap.first, 1);
            }
        }
    }
    // At least one round must be accepted, or the checks above would never have run.
    EXPECT_GT(taken, 0) << "some damage leaves a sound file (a changed id, a changed count)";
}

} // namespace
} // namespace velmora
