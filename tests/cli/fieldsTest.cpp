/*
 * End-to-end tests of `--fields`, which adds the price, paid, location, shop type, picture and
 * shop link columns after the five base cells. They check that each field is written and recorded
 * in the store's observations and the run's inputs. The `FieldsOfARun` tests run once per backend,
 * SQLite and Postgres, against the fixture's test server. `FieldOptions` covers unknown names, and
 * it covers resuming from a state file, with its fields kept, absent or damaged.
 */
#include "storeCommandFixture.h"

#include "output/ResultRow.h"
#include "rowReaders.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace velmora {
namespace {

using Rows = std::vector<std::vector<std::string>>;

/// Every column name of a row with every field: the CSV and TSV titles, or the JSON keys.
std::vector<std::string> allColumns(bool titles) {
    // For each column it takes the CSV/TSV title when titles are asked for. Otherwise it takes the
    // field's name if the column belongs to a field, and else the fixed key from kColumnKeys.
    std::vector<std::string> names;
    for (int column = 0; column < int(kColumnCount); ++column) {
        const auto field = columnField(column);
        names.emplace_back(titles  ? columnTitle(column)
                           : field ? fieldName(*field)
                                   : kColumnKeys[std::size_t(column)]);
    }
    return names;
}

std::string contentOf(const std::string& path) {
    // Read in binary so the CRLF line endings compare unchanged.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FieldsOfARun : public test::StoreCommandFixture {
protected:
    /// The rows a keyword run with every field writes: the five cells, then what each listing's page
    /// data gives.
    Rows keywordRowsWithFields(const std::vector<market::Listing>& listings) const {
        // Appends the paid figure from viewSales and the shop type as 天猫 or 淘宝 by the tmall flag.
        // It also prefixes "http:" to the picture only when there is one, and always to the shop
        // link.
        Rows rows = keywordRows(listings);
        for (std::size_t at = 0; at < listings.size(); ++at) {
            const market::Listing& listing = listings[at];
            rows[at].insert(rows[at].end(), {listing.viewPrice, listing.viewSales, listing.location,
                                             listing.tmall ? "天猫" : "淘宝",
                                             listing.picUrl.empty() ? "" : "http:" + listing.picUrl,
                                             "http:" + listing.shopLink});
        }
        return rows;
    }
};

TEST_P(FieldsOfARun, AKeywordSearchWithEveryFieldWritesAndRecordsWhatThePageDataGives) {
    const std::string keyword = "pages1 字段 全";
    const std::vector<market::Listing> listings = server.listings(keyword);
    const Rows expected = keywordRowsWithFields(listings);

    // The CSV run names a store with `--db` and is the only run recorded; the JSON lines run below
    // does not.
    const test::CliResult csv = run({"--db", database.location(), "--fields", "all", keyword});
    ASSERT_EQ(csv.status, kExitFinished) << csv.err;
    Rows written = test::readCsv(csv.out);
    ASSERT_FALSE(written.empty());
    // The first CSV line is the title row.
    EXPECT_EQ(written.front(), allColumns(true));
    written.erase(written.begin());
    EXPECT_EQ(written, expected);

    const test::CliResult jsonl = run({"--fields=all", "--format", "jsonl", keyword});
    ASSERT_EQ(jsonl.status, kExitFinished) << jsonl.err;
    EXPECT_EQ(test::readJsonLines(jsonl.out, allColumns(false)), expected);
    // The two runs make 2 + listings requests each. For example, 20 listings give 44 requests, so
    // asking for every field adds none.
    EXPECT_EQ(server.requests().size(), 2 * (2 + listings.size())) << "no field costs a request";

    const auto observed = valueOf(openStore()->observations({}));
    // Only the CSV run was recorded, so there is one observation per written row.
    ASSERT_EQ(observed.size(), expected.size());
    for (std::size_t at = 0; at < observed.size(); ++at) {
        SCOPED_TRACE(at);
        const Observation& o = observed[at].observation;
        // Cells 5 to 10 are the field cells that follow the five base cells.
        EXPECT_EQ(o.price, expected[at][5]);
        EXPECT_EQ(o.paid, expected[at][6]);
        EXPECT_EQ(o.location, expected[at][7]);
        EXPECT_EQ(o.shopType, expected[at][8]);
        EXPECT_EQ(o.picture, expected[at][9]);
        EXPECT_EQ(o.shopLink, expected[at][10]);
    }
    const auto runs = valueOf(openStore()->runs());
    ASSERT_EQ(runs.size(), 1u);
    // The run's inputs record the fields comma-joined in the set's own order.
    EXPECT_NE(runs[0].start.inputs.find(R"("fields":"price,paid,location,shopType,picture,shopLink")"),
              std::string::npos)
        << runs[0].start.inputs;
}

// A 30-item shop with alternating layout is walked signed in. Its fields are asked for as
// shopType,price, and the title row puts price first.
TEST_P(FieldsOfARun, AShopWalkWritesEachItemsPriceAndLeavesWhatItsPagesDoNotShowEmpty) {
    const std::string shopId = "24680";
    market::ShopSettings shop = server.shopSettings(shopId);
    shop.itemCount = 30;
    shop.layout = market::ShopLayout::Alternating;
    server.setShop(shopId, shop);

    const test::CliResult result =
        run({"--db", database.location(), "--cookies", signInCookiesFile(), "--fields", "shopType,price",
             "--format", "tsv", server.url("shop" + shopId, "/")});
    ASSERT_EQ(result.status, kExitFinished) << result.err;

    // The row number is the size of the list when the row is pushed, so the first item gets 1.
    Rows expected{{"序号", "宝贝链接", "宝贝名称", "卖家旺旺", "月销量", "价格", "店铺类型"}};
    for (int page = 1; page <= server.shopPageCount(shopId); ++page) {
        for (const market::ShopItem& item : server.shopItems(shopId, page)) {
            // Shop pages give no shop type, so its cell is empty.
            expected.push_back({std::to_string(expected.size()), test::linkCell(item.link), item.title,
                                shop.nick, item.saleFigure, item.price, ""});
        }
    }
    EXPECT_EQ(test::readTsv(result.out), expected);
    const auto observed = valueOf(openStore()->observations({}));
    ASSERT_EQ(observed.size(), expected.size() - 1);
    EXPECT_EQ(observed[0].observation.price, expected[1][5]);
    EXPECT_EQ(observed[0].observation.shopType, "");
    // An unrequested field stays nullopt, while a requested one the pages lack is an empty string.
    EXPECT_EQ(observed[0].observation.location, std::nullopt) << "not collected";
}

TEST_P(FieldsOfARun, WithoutFieldsTheStoreKnowsNoneOfThem) {
    // A one-page keyword run with no `--fields`.
    ASSERT_EQ(run({"--db", database.location(), "--pages", "1", "pages1 plain"}).status, kExitFinished);
    const auto observed = valueOf(openStore()->observations({}));
    ASSERT_FALSE(observed.empty());
    for (const ObservedRow& row : observed) {
        const Observation& o = row.observation;
        // Without `--fields`, every field optional is unset.
        EXPECT_FALSE(o.price || o.paid || o.location || o.shopType || o.picture || o.shopLink);
    }
    // The run's inputs then carry no "fields" key at all.
    EXPECT_EQ(valueOf(openStore()->runs()).at(0).start.inputs.find("fields"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, FieldsOfARun,
                         testing::Values(test::Backend::Sqlite, test::Backend::Postgres), test::backendName);

class FieldOptions : public test::CliFixture {};

// The bad name is caught before any work: exit code for invalid input, nothing on stdout, and no
// request to the server.
TEST_F(FieldOptions, AnUnknownNameExitsTwoNamingTheValidOnesAndAsksNothing) {
    const test::CliResult result = run({"--fields", "price,cost", "连衣裙"});
    EXPECT_EQ(result.status, kExitInvalidInput);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err,
                testing::HasSubstr("velmora-cli: --fields: unknown field \"cost\": the fields are "
                                   "price, paid, location, shopType, picture, shopLink, or all\n"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FieldOptions, AResumeKeepsTheFieldsOfTheRunItCarriesOn) {
    const std::string output = file("rows.csv");
    const std::vector<std::string> args = {"--pages", "3", "--fields", "location,price", "pages3 resumed"};
    // An unbroken run to whole.csv is the reference the resumed file must match byte for byte.
    std::vector<std::string> whole = {"--output", file("whole.csv")};
    whole.insert(whole.end(), args.begin(), args.end());
    ASSERT_EQ(run(whole).status, kExitFinished);

    // A slider check on result pages from the second request on stops the next run part way, and
    // it exits held up.
    market::FaultRule wall;
    wall.type = market::FaultType::SliderCheck;
    wall.kind = market::RequestKind::ResultPage;
    wall.firstRequest = 2;
    server.addFault(wall);
    std::vector<std::string> first = {"--output", output};
    first.insert(first.end(), args.begin(), args.end());
    ASSERT_EQ(run(first).status, kExitHeldUp);
    const nlohmann::json state = nlohmann::json::parse(contentOf(output + ".state"));
    // The state file lists the fields in set order, price before location, whatever order they
    // were given in.
    EXPECT_EQ(state["inputs"]["fields"], nlohmann::json::array({"price", "location"}));
    server.clearFaults();

    // The resume is given only `--resume`, so the fields can come only from the state file.
    const test::CliResult resumed = runAsGiven({"--resume", output});
    ASSERT_EQ(resumed.status, kExitFinished) << resumed.err;
    const std::string content = contentOf(output);
    EXPECT_EQ(content, contentOf(file("whole.csv")));
    // The title row ends with the base columns followed by price then location, with a CRLF
    // ending.
    EXPECT_THAT(content, testing::HasSubstr("月销量,价格,发货地\r\n"));
}

TEST_F(FieldOptions, AStateFileOfAnEarlierBuildHasNoFieldsAndOneNamingAnUnknownFieldIsRefused) {
    const std::string output = file("rows.csv");
    market::FaultRule wall;
    wall.type = market::FaultType::SliderCheck;
    wall.kind = market::RequestKind::ResultPage;
    wall.firstRequest = 2;
    server.addFault(wall);
    ASSERT_EQ(run({"--output", output, "--pages", "2", "pages2 earlier"}).status, kExitHeldUp);
    server.clearFaults();
    nlohmann::json state = nlohmann::json::parse(contentOf(output + ".state"));
    // A run without `--fields` writes an empty array.
    EXPECT_EQ(state["inputs"]["fields"], nlohmann::json::array());
    // The partial output is saved and written back before the second resume, so that resume starts
    // from the same rows.
    const std::string part = contentOf(output + ".part");

    state["inputs"]["fields"] = {"price", "cost"};
    std::ofstream(output + ".state", std::ios::binary) << state.dump();
    const test::CliResult refused = runAsGiven({"--resume", output});
    EXPECT_EQ(refused.status, kExitInvalidInput);
    // A state file naming an unknown field is refused as invalid input.
    EXPECT_THAT(refused.err, testing::HasSubstr("damaged: inputs.fields names \"cost\", not a field"));

    // With the key removed, the resume goes ahead with no field columns.
    state["inputs"].erase("fields");
    std::ofstream(output + ".state", std::ios::binary) << state.dump();
    std::ofstream(output + ".part", std::ios::binary) << part;
    const test::CliResult resumed = runAsGiven({"--resume", output});
    ASSERT_EQ(resumed.status, kExitFinished) << resumed.err;
    // Skips the file's first three bytes before reading the CSV, then checks that the title row
    // has only the five base columns.
    EXPECT_EQ(test::readCsv(std::string_view(contentOf(output)).substr(3)).front(),
              (std::vector<std::string>{"序号", "宝贝链接", "宝贝名称", "卖家旺旺", "月销量"}));
}

} // namespace
} // namespace velmora
