/*
 * Checks what a CLI run leaves in the store: one run record with its mode, target, inputs and
 * outcome, and one observation for each written row, carrying its page and its position on that
 * page. The RecordingTest cases run once against SQLite and once against Postgres through the
 * parameterized store fixture. The RecordingPlaces cases use the plain CLI fixture and cover the
 * default store under XDG_DATA_HOME, the worker and queue commands, and stores that cannot be
 * opened or written. Each test runs the command first, then reopens the store and compares what it
 * holds with the output.
 */
#include "storeCommandFixture.h"

#include "rowReaders.h"

#include <cstdlib>

namespace velmora {
namespace {

using test::Backend;
using RecordingTest = test::StoreCommandFixture;

// With 400 listings and --pages 2 the run spans two result pages, so the loop below sees the
// position counter restart at a page change.
TEST_P(RecordingTest, EveryWrittenRowIsRecordedWithItsRunPageAndPosition) {
    server.setKeyword("recorded", {.listingCount = 400});
    const test::CliResult result = run({"--db", database.location(), "--pages", "2", "--tmall-only",
                                        "--price-low", "5", "--price-high", "900", "recorded"});
    ASSERT_EQ(result.status, kExitFinished) << result.err;
    test::Records written = test::readCsv(result.out);
    // Dropping the header makes written[at] line up with observed[at].
    written.erase(written.begin());

    const auto store = openStore();
    const auto runs = valueOf(store->runs());
    ASSERT_EQ(runs.size(), 1u);
    const RunRecord& runRecord = runs[0];
    EXPECT_EQ(runRecord.start.mode, "keyword");
    EXPECT_EQ(runRecord.start.target, "recorded");
    // The inputs text is searched for quoted pairs: the flags given appear with string values, and
    // a "browser" key must not appear at all.
    EXPECT_NE(runRecord.start.inputs.find(R"("tmallOnly":"true")"), std::string::npos)
        << runRecord.start.inputs;
    EXPECT_NE(runRecord.start.inputs.find(R"("priceLow":"5")"), std::string::npos) << runRecord.start.inputs;
    EXPECT_EQ(runRecord.start.inputs.find(R"("browser")"), std::string::npos) << runRecord.start.inputs;
    ASSERT_TRUE(runRecord.end);
    EXPECT_EQ(runRecord.end->outcome, "finished");
    EXPECT_EQ(runRecord.end->exitStatus, kExitFinished);
    // The recorded row count must equal the CSV rows left after the header was erased.
    EXPECT_EQ(runRecord.end->rowCount, int(written.size()));
    EXPECT_LE(runRecord.start.startedAt, runRecord.end->endedAt);

    const auto observed = valueOf(store->observations({}));
    ASSERT_EQ(observed.size(), written.size());
    int gaps = 0;
    std::optional<int> lastPage;
    int expectedPosition = 0;
    for (std::size_t at = 0; at < observed.size(); ++at) {
        SCOPED_TRACE(at);
        const Observation& o = observed[at].observation;
        EXPECT_EQ(o.link, written[at][1]);
        EXPECT_EQ(o.title, written[at][2]);
        EXPECT_EQ(o.seller, written[at][3]);
        EXPECT_EQ(o.salesText, written[at][4]);
        // The item id must sit at the first "id=" of the link and be followed by "&". For example,
        // a link "...?id=123&..." with itemId "123" passes, while itemId "12" does not.
        EXPECT_EQ(o.link.find("id=" + o.itemId + "&"), o.link.find("id=")) << o.link;
        // A sales number is present exactly when the sales text is not empty.
        EXPECT_EQ(o.salesNumber.has_value(), !o.salesText.empty());
        ASSERT_TRUE(o.page);
        // Positions count up within a page and restart at 1 when the page changes, so pages 1, 1,
        // 2 give positions 1, 2, 1.
        expectedPosition = o.page == lastPage ? expectedPosition + 1 : 1;
        lastPage = o.page;
        EXPECT_EQ(o.position, expectedPosition);
        // Each row with empty sales text is a gap, and the run's end record must report the same
        // total.
        gaps += o.salesText.empty();
    }
    // The last observation on page 2 shows that the second page was recorded too.
    EXPECT_EQ(observed.back().observation.page, 2);
    EXPECT_EQ(runRecord.end->gaps, gaps);
}

TEST_P(RecordingTest, ShopRowsAreRecordedWithTheirItemPage) {
    const std::string address = plainShop("123457", 30);
    const test::CliResult result =
        run({"--db", database.location(), "--cookies", signInCookiesFile(), address});
    ASSERT_EQ(result.status, kExitFinished) << result.err;

    const auto store = openStore();
    const RunRecord runRecord = valueOf(store->runs()).at(0);
    EXPECT_EQ(runRecord.start.mode, "shop");
    EXPECT_EQ(runRecord.start.target, address);
    std::vector<std::pair<int, int>> places;
    for (const ObservedRow& row : valueOf(store->observations({}))) {
        // value_or(0) turns a missing page into page 0, so it fails the comparisons below instead
        // of throwing.
        places.emplace_back(row.observation.page.value_or(0), row.observation.position);
    }
    ASSERT_EQ(places.size(), 30u);
    // The assertions expect 24 items on the first page: the 24th row ends page 1, the 25th starts
    // page 2, and the 30th is position 6 there.
    EXPECT_EQ(places[23], std::make_pair(1, 24));
    EXPECT_EQ(places[24], std::make_pair(2, 1));
    EXPECT_EQ(places[29], std::make_pair(2, 6));
}

TEST_P(RecordingTest, StoppedRunIsRecordedAsInterruptedWithTheRowsWrittenSoFar) {
    server.setKeyword("stopped", {.listingCount = 40});
    auto stop = std::make_shared<CancelToken>();
    // The token is cancelled before the run starts, so the run writes no rows but must still write
    // an end record marked interrupted.
    stop->cancel();
    const test::CliResult result = run({"--db", database.location(), "stopped"}, nullptr, false, stop);
    EXPECT_EQ(result.status, kExitInterrupted);
    const auto runs = valueOf(openStore()->runs());
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(runs[0].end);
    EXPECT_EQ(runs[0].end->outcome, "interrupted");
    EXPECT_EQ(runs[0].end->rowCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordingTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         test::backendName);

class RecordingPlaces : public test::CliFixture {};

TEST_F(RecordingPlaces, RecordGoesToTheDefaultStoreUnderXdgDataHome) {
    // setenv changes the environment of the whole test process, so the old value is saved here and
    // restored right after the run, before any ASSERT can leave the test early.
    const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", file("data").c_str(), 1);
    server.setKeyword("default store", {.listingCount = 3});
    const test::CliResult result = run({"--record", "default store"});
    saved.empty() ? ::unsetenv("XDG_DATA_HOME") : ::setenv("XDG_DATA_HOME", saved.c_str(), 1);

    ASSERT_EQ(result.status, kExitFinished) << result.err;
    // The default store lives at velmora/velmora.sqlite under XDG_DATA_HOME.
    auto opened = Store::open(file("data/velmora/velmora.sqlite"));
    ASSERT_TRUE(opened.has_value());
    const auto observed = opened.value()->observations({});
    EXPECT_EQ(observed.value().size(), 3u);
}

TEST_F(RecordingPlaces, WorkerRecordRunsTheJobsOfTheDefaultStore) {
    const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", file("data").c_str(), 1);
    server.setKeyword("queued", {.listingCount = 2});
    const std::string store = file("data/velmora/velmora.sqlite");
    const std::vector<std::string> worker{"worker", "--record", "--until-empty", "--market-domain",
                                          server.domain()};
    // A service's first start meets no store yet.
    const test::CliResult first = runAsGiven(worker);
    // queue add is given the default store's path explicitly, so the second worker run finds the
    // job there.
    const test::CliResult added = runAsGiven({"queue", "add", "--db", store, "--pages", "1", "queued"});
    const test::CliResult worked = runAsGiven(worker);
    saved.empty() ? ::unsetenv("XDG_DATA_HOME") : ::setenv("XDG_DATA_HOME", saved.c_str(), 1);

    EXPECT_EQ(first.status, kExitFinished) << first.err;
    ASSERT_EQ(added.status, kExitFinished) << added.err;
    ASSERT_EQ(worked.status, kExitFinished) << worked.err;
    auto opened = Store::open(store);
    ASSERT_TRUE(opened.has_value());
    Store& kept = *opened.value();
    // The worker must mark the queued job done and record both of its listings.
    EXPECT_EQ(kept.jobs().value().at(0).status, kJobDone);
    EXPECT_EQ(kept.observations({}).value().size(), 2u);
}

// The window lets such a run go on (app.HistoryViewTest); a command's run exists to be recorded.
TEST_F(RecordingPlaces, StoreThatFailsAWriteStopsTheRunAndSaysSo) {
    const std::string db = file("full.sqlite");
    ASSERT_TRUE(Store::open(db).has_value());
    auto opened = openSqlite(db);
    // The trigger aborts every insert into observations only, so the runs table can still take the
    // run's end record. failureOf yields nullopt when the statement itself succeeded.
    ASSERT_EQ(failureOf(opened.value()->execute("CREATE TRIGGER refuse BEFORE INSERT ON observations "
                                                "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END")),
              std::nullopt);
    server.setKeyword("unkept", {.listingCount = 100});

    const test::CliResult result = run({"--db", db, "--pages", "3", "unkept"});

    EXPECT_EQ(result.status, kExitEndedEarly);
    EXPECT_NE(result.err.find("cannot record the rows: SQLite: the disk is full"), std::string::npos)
        << result.err;
    // The run must stop at the first row it cannot record: no second result page, and fewer
    // item-detail requests than the 44 of a full first page.
    EXPECT_LE(requestsOfKind(market::RequestKind::ResultPage), 1) << "no page after the failed row";
    EXPECT_LT(requestsOfKind(market::RequestKind::ItemDetail), 44) << "nor the rest of the first page";
    const auto store = Store::open(db).value();
    const RunRecord recorded = store->runs().value().at(0);
    ASSERT_TRUE(recorded.end);
    EXPECT_EQ(recorded.end->outcome, "ended early");
    EXPECT_EQ(recorded.end->rowCount, 0);
}

TEST_F(RecordingPlaces, StoreThatCannotBeOpenedStopsTheRunBeforeAnyRequest) {
    // The folder does not exist, so the store cannot be created. The run must exit as invalid
    // input, name the path, and send nothing to the server.
    const test::CliResult result = run({"--db", file("missing-folder/store.sqlite"), "k"});
    EXPECT_EQ(result.status, kExitInvalidInput);
    EXPECT_NE(result.err.find("missing-folder"), std::string::npos) << result.err;
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace velmora
