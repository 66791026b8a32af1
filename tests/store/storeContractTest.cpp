/*
 * Contract tests for Store's runs and observations, each run against SQLite and against Postgres.
 * The checks cover byte-for-byte round trips, optional fields and the empty text kept apart from
 * absent, migration of a schema-1 store, runs never ended, errors for unknown runs, history
 * filters, reopening, refusal of a newer schema and concurrent writers. observation() builds rows
 * and expectSameObservation compares every field of one. Two StoreOpen tests without a fixture
 * check errors for unreachable locations and the file modes of a new SQLite store.
 */
#include "storeFixture.h"

#include "store/schema.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace velmora {
namespace {

using test::StoreContract;

// The link and title are derived from the item id. The sales number is parsed only from non-empty
// text, the page is 1 and the position defaults to 1. The optional fields are left unset, so
// comparisons also check that they read back unset.
Observation observation(std::string itemId, std::string sales, std::string at, int position = 1) {
    return {itemId,
            "http://item.market.localhost/item.htm?id=" + itemId,
            "标题 " + itemId,
            "卖家",
            sales,
            sales.empty() ? std::nullopt : std::optional<std::int64_t>(std::stoll(sales)),
            1,
            position,
            at};
}

// Checks field by field, so a failure names the field that differs; the optional fields are
// compared too.
void expectSameObservation(const Observation& got, const Observation& want) {
    EXPECT_EQ(got.itemId, want.itemId);
    EXPECT_EQ(got.link, want.link);
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.seller, want.seller);
    EXPECT_EQ(got.salesText, want.salesText);
    EXPECT_EQ(got.salesNumber, want.salesNumber);
    EXPECT_EQ(got.page, want.page);
    EXPECT_EQ(got.position, want.position);
    EXPECT_EQ(got.observedAt, want.observedAt);
    EXPECT_EQ(got.price, want.price);
    EXPECT_EQ(got.paid, want.paid);
    EXPECT_EQ(got.location, want.location);
    EXPECT_EQ(got.shopType, want.shopType);
    EXPECT_EQ(got.picture, want.picture);
    EXPECT_EQ(got.shopLink, want.shopLink);
}

TEST_P(StoreContract, RunWithItsRowsReadsBackAsWritten) {
    const RunStart start{"2026-12-01T08:00:00.000Z", "keyword", "连衣裙", R"({"pages":"2"})"};
    const std::int64_t runId = valueOf(store->beginRun(start));
    // Texts a store must keep byte for byte: quotes, a backslash, a line break, Chinese, no figure.
    Observation odd{"42",
                    "http://x/?id=42&a='b'",
                    "引号\"与\\反斜杠\n换行",
                    "卖家'单引号",
                    "1.2万",
                    12000,
                    std::nullopt,
                    7,
                    "2026-12-01T08:00:01.000Z"};
    // The middle row also has no page, so an absent page must read back absent. The rows must
    // return in the order written, each carrying the run's id.
    const std::vector<Observation> written{observation("1", "30", "2026-12-01T08:00:00.500Z"), odd,
                                           observation("3", "", "2026-12-01T08:00:02.000Z", 8)};
    for (const Observation& row : written) {
        ASSERT_EQ(failureOf(store->addObservation(runId, row)), std::nullopt);
    }
    // The end records 3 rows and 1 gap, and every field of it must read back equal.
    const StoredRunEnd end{"2026-12-01T08:00:03.000Z", "finished", 0, 3, 1};
    ASSERT_EQ(failureOf(store->endRun(runId, end)), std::nullopt);

    const auto runs = valueOf(store->runs());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, runId);
    EXPECT_EQ(runs[0].start.startedAt, start.startedAt);
    EXPECT_EQ(runs[0].start.mode, start.mode);
    EXPECT_EQ(runs[0].start.target, start.target);
    EXPECT_EQ(runs[0].start.inputs, start.inputs);
    ASSERT_TRUE(runs[0].end);
    EXPECT_EQ(runs[0].end->endedAt, end.endedAt);
    EXPECT_EQ(runs[0].end->outcome, end.outcome);
    EXPECT_EQ(runs[0].end->exitStatus, end.exitStatus);
    EXPECT_EQ(runs[0].end->rowCount, end.rowCount);
    EXPECT_EQ(runs[0].end->gaps, end.gaps);

    const auto read = valueOf(store->observations({}));
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t at = 0; at < read.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(read[at].runId, runId);
        expectSameObservation(read[at].observation, written[at]);
    }
}

TEST_P(StoreContract, OptionalFieldsReadBackAsCollectedAndUnknownWhereTheRunDidNotCollectThem) {
    const std::int64_t runId = valueOf(store->beginRun({"2026-12-01T08:00:00.000Z", "keyword", "k", "{}"}));
    Observation every = observation("1", "30", "2026-12-01T08:00:01.000Z");
    every.price = "39.90";
    every.paid = "2.0万+人付款";
    every.location = "浙江 杭州";
    every.shopType = "天猫";
    every.picture = "http://img.x/a'b.jpg";
    every.shopLink = "http://shop1.x";
    // An empty price or location is set on purpose and must read back as "" rather than as absent.
    // Row 3 leaves them unset, and they must read back unset.
    Observation emptyOnes = observation("2", "5", "2026-12-01T08:00:02.000Z");
    emptyOnes.price = "";
    emptyOnes.location = "";
    const std::vector<Observation> written{every, emptyOnes,
                                           observation("3", "", "2026-12-01T08:00:03.000Z")};
    for (const Observation& row : written) {
        ASSERT_EQ(failureOf(store->addObservation(runId, row)), std::nullopt);
    }
    const auto read = valueOf(store->observations({}));
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t at = 0; at < read.size(); ++at) {
        SCOPED_TRACE(at);
        expectSameObservation(read[at].observation, written[at]);
    }
}

TEST_P(StoreContract, AStoreOfTheFirstSchemaIsMigratedInPlaceAndKeepsItsRows) {
    // A store as the first version of the program left it, opened by none since.
    const test::TestDatabase old(GetParam(), directory.path() / "old");
    // The SQLite store file lives in this folder, so the folder must exist before the raw
    // connection opens.
    std::filesystem::create_directory(directory.path() / "old");
    {
        auto opened =
            GetParam() == test::Backend::Sqlite ? openSqlite(old.location()) : openPostgres(old.location());
        ASSERT_TRUE(opened.has_value()) << opened.error();
        SqlConnection& connection = *opened.value();
        // Builds only schema version 1, then writes a run and a row through plain SQL, as that
        // schema held them. The block closes this connection before Store::open migrates.
        ASSERT_EQ(failureOf(migrateSchema(connection, 1)), std::nullopt);
        ASSERT_TRUE(connection
                        .query("INSERT INTO runs (started_at, mode, target, inputs) VALUES "
                               "('2026-11-01T08:00:00.000Z', 'keyword', "
                               "'连衣裙', '{}')")
                        .has_value());
        ASSERT_TRUE(connection
                        .query("INSERT INTO observations (run_id, item_id, link, title, seller, sales_text, "
                               "sales_number, page, "
                               "position, observed_at) VALUES (1, '7', 'http://x/7', '标题', '卖家', "
                               "'1.2万', 12000, 1, 1, "
                               "'2026-11-01T08:00:01.000Z')")
                        .has_value());
    }

    auto opened = Store::open(old.location());
    ASSERT_TRUE(opened.has_value()) << opened.error();
    Store& migrated = *opened.value();
    // After migration, the old row reads back with every optional field unset.
    Observation kept{"7", "http://x/7", "标题", "卖家", "1.2万", 12000, 1, 1, "2026-11-01T08:00:01.000Z"};
    auto read = valueOf(migrated.observations({}));
    ASSERT_EQ(read.size(), 1u);
    expectSameObservation(read[0].observation, kept);

    const std::int64_t runId =
        valueOf(migrated.beginRun({"2026-12-01T08:00:00.000Z", "keyword", "连衣裙", "{}"}));
    // The run id carries on from the row written before migration, so the new run is 2.
    EXPECT_EQ(runId, 2);
    Observation priced = observation("7", "13000", "2026-12-01T08:00:01.000Z");
    priced.price = "39.90";
    ASSERT_EQ(failureOf(migrated.addObservation(runId, priced)), std::nullopt);
    read = valueOf(migrated.observations({}));
    ASSERT_EQ(read.size(), 2u);
    expectSameObservation(read[0].observation, kept);
    expectSameObservation(read[1].observation, priced);
}

TEST_P(StoreContract, RunThatNeverEndedKeepsItsRowsAndNoEnd) {
    const std::int64_t runId =
        valueOf(store->beginRun({"2026-12-01T08:00:00.000Z", "shop", "http://shop1", "{}"}));
    ASSERT_EQ(failureOf(store->addObservation(runId, observation("1", "5", "2026-12-01T08:00:01.000Z"))),
              std::nullopt);
    // Drops the fixture's store without calling endRun, as if the process had stopped mid-run.
    store.reset();

    const auto reopened = openStore();
    const auto runs = valueOf(reopened->runs());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].end);
    EXPECT_EQ(valueOf(reopened->observations({})).size(), 1u);
}

TEST_P(StoreContract, EndOfAnUnknownRunIsAnError) {
    EXPECT_NE(failureOf(store->endRun(999, {"2026-12-01T08:00:00.000Z", "finished", 0, 0, 0})), std::nullopt);
}

// addObservation may accept a row for an unknown run at first. The refusal must then come by the
// next call, at the latest, as a foreign-key error. Either way, no row may be stored.
TEST_P(StoreContract, RowOfAnUnknownRunIsRefusedAtTheLatestByTheNextCall) {
    const auto refused = store->addObservation(999, observation("1", "5", "2026-12-01T08:00:01.000Z"));
    const auto next = store->endRun(999, {"2026-12-01T08:00:02.000Z", "finished", 0, 1, 0});
    ASSERT_NE(failureOf(next), std::nullopt) << "no run 999";
    if (refused) {
        EXPECT_NE(next.error().find("foreign key"), std::string::npos) << next.error();
    }
    EXPECT_TRUE(valueOf(store->observations({})).empty());
}

TEST_P(StoreContract, HistoryFilterPicksRunsByTargetAndRowsByTime) {
    // Begins one run and adds one row stamped with the run's own start time.
    const auto run = [&](std::string mode, std::string target, std::string item, std::string at) {
        const std::int64_t id = valueOf(store->beginRun({at, mode, target, "{}"}));
        EXPECT_EQ(failureOf(store->addObservation(id, observation(item, "1", at))), std::nullopt);
    };
    run("keyword", "连衣裙", "1", "2026-11-30T23:59:59.999Z");
    run("keyword", "连衣裙", "2", "2026-12-01T00:00:00.000Z");
    run("keyword", "衬衫", "3", "2026-12-02T00:00:00.000Z");
    // A shop run whose address equals a keyword: the mode tells them apart.
    run("shop", "连衣裙", "4", "2026-12-03T00:00:00.000Z");

    struct Case {
        const char* why;
        HistoryFilter filter;
        std::vector<std::string> items;
    };
    // The filter fields are keyword, shop and since. "since" with a bare day keeps a row at that
    // day's midnight and drops one a millisecond earlier. The keyword filter skips the shop run
    // whose target has the same text.
    const Case cases[] = {
        {"no filter", {}, {"1", "2", "3", "4"}},
        {"keyword", {"连衣裙", std::nullopt, std::nullopt}, {"1", "2"}},
        {"shop", {std::nullopt, "连衣裙", std::nullopt}, {"4"}},
        {"since a date takes that whole day", {std::nullopt, std::nullopt, "2026-12-01"}, {"2", "3", "4"}},
        {"keyword and since", {"连衣裙", std::nullopt, "2026-12-01"}, {"2"}},
        {"unknown keyword", {"裤子", std::nullopt, std::nullopt}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> items;
        for (const ObservedRow& row : valueOf(store->observations(c.filter))) {
            items.push_back(row.observation.itemId);
        }
        EXPECT_EQ(items, c.items);
    }
}

TEST_P(StoreContract, ReopeningKeepsTheRowsAndMigratesOnce) {
    const std::int64_t runId = valueOf(store->beginRun({"2026-12-01T08:00:00.000Z", "keyword", "k", "{}"}));
    // Opens three more stores on the same database. Opening must not recreate tables or lose the
    // run already written.
    for (int open = 0; open < 3; ++open) {
        ASSERT_TRUE(openStore());
    }
    EXPECT_EQ(valueOf(store->runs()).at(0).id, runId);
    const std::int64_t next = valueOf(store->beginRun({"2026-12-01T08:00:00.000Z", "keyword", "k", "{}"}));
    // A later id shows the id sequence survived the reopenings.
    EXPECT_GT(next, runId);
}

TEST_P(StoreContract, StoreOfANewerSchemaIsRefused) {
    auto connection = GetParam() == test::Backend::Sqlite ? openSqlite(database.location())
                                                          : openPostgres(database.location());
    // Writes a version row one above kSchemaVersion past Store, so that opening must fail with an
    // error mentioning "newer".
    ASSERT_EQ(failureOf(connection.value()->execute("INSERT INTO schema_version (version) VALUES (" +
                                                    std::to_string(kSchemaVersion + 1) + ")")),
              std::nullopt);

    auto opened = Store::open(database.location());
    ASSERT_FALSE(opened.has_value());
    EXPECT_NE(opened.error().find("newer"), std::string::npos) << opened.error();
}

TEST_P(StoreContract, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kRowsEach = 100;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.emplace_back([this, writer] {
            // Each writer has its own connection, as each velmora-cli process has.
            const auto own = openStore();
            ASSERT_TRUE(own);
            const std::int64_t runId =
                valueOf(own->beginRun({"2026-12-01T08:00:00.000Z", "keyword", std::to_string(writer), "{}"}));
            for (int row = 0; row < kRowsEach; ++row) {
                ASSERT_EQ(
                    failureOf(own->addObservation(
                        runId, observation(std::to_string(row), "1", "2026-12-01T08:00:01.000Z", row + 1))),
                    std::nullopt);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // 4 writers times 100 rows gives 400 rows, and all of them must be stored.
    EXPECT_EQ(valueOf(store->observations({})).size(), std::size_t(kWriters * kRowsEach));
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreContract,
                         testing::Values(test::Backend::Sqlite, test::Backend::Postgres), test::backendName);

TEST(StoreOpen, UnreachableStoresAreReportedAsValues) {
    // A SQLite path in a folder that does not exist, and a Postgres address on port 1. Each must
    // give an error value with non-empty text.
    const char* locations[] = {"/nonexistent-folder/velmora.sqlite",
                               "postgresql://postgres@127.0.0.1:1/none"};
    for (const char* location : locations) {
        SCOPED_TRACE(location);
        auto opened = Store::open(location);
        ASSERT_FALSE(opened.has_value());
        EXPECT_FALSE(opened.error().empty());
    }
}

// A store holds every search a person made and what they watch: no one else on the machine reads it,
// whatever the umask. A file the person made shared themselves stays as they made it.
TEST(StoreOpen, ANewSqliteStoreIsReadableByItsOwnerAlone) {
    const test::TempDirectory directory;
    // With umask 022, a file would be created 0644 by default. A new store must still come out
    // 0600.
    const mode_t savedMask = ::umask(022);
    const struct {
        const char* why;
        std::optional<mode_t> before;
        mode_t after;
    } cases[] = {
        {"a new store", std::nullopt, 0600},
        {"a store made shared", 0640, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::filesystem::path path = directory.path() / (std::string(c.why) + ".sqlite");
        // The shared case creates the file at 0640 before the store opens it. That mode must
        // survive opening and writing.
        if (c.before) {
            std::ofstream(path).close();
            ::chmod(path.c_str(), *c.before);
        }
        auto opened = Store::open(path.string());
        ASSERT_TRUE(opened.has_value()) << opened.error();
        // beginRun writes a row, so the "-wal" file next to the store exists and can be checked
        // too.
        ASSERT_TRUE(opened.value()->beginRun({"2026-01-01T00:00:00.000Z", "keyword", "k", "{}"}).has_value());
        for (const std::string suffix : {"", "-wal"}) {
            SCOPED_TRACE(path.filename().string() + suffix);
            struct stat written {};
            ASSERT_EQ(::stat((path.string() + suffix).c_str(), &written), 0);
            // Masking with 07777 keeps the permission bits and drops the file-type bits from
            // st_mode.
            EXPECT_EQ(written.st_mode & 07777, c.after);
        }
    }
    ::umask(savedMask);
}

} // namespace
} // namespace velmora
