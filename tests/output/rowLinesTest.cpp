/*
 * Checks that rowLine, headerLine and fileStart render a ResultRow as one CSV, TSV or JSON-lines
 * line. The rows hold code page 936 bytes, built from UTF-8 by utf8ToAnsi, while the expected
 * lines are UTF-8. This shows that writing a line converts the cells back. The table-driven cases
 * pin the quoting, escaping and formula-guard rules of each format. The last test sends the shared
 * sample rows through every format and the test readers and expects the same cells back.
 */
#include "output/rowLines.h"

#include "rowReaders.h"
#include "sampleRows.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Builds a row of the five fixed cells in the code page 936 form that a collected row holds.
ResultRow gbkRow(std::array<std::string, 5> utf8) {
    ResultRow row;
    for (std::size_t column = 0; column < row.size(); ++column) {
        row[column] = utf8ToAnsi(utf8[column]);
    }
    return row;
}

// One parameterised case: the cells in UTF-8 and the exact line, end of line included, that the
// format must produce.
struct LineCase {
    const char* name;
    LineFormat format;
    std::array<std::string, 5> cells;
    std::string line;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class RowLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(RowLineTest, WritesTheCellsAsOneLine) {
    EXPECT_EQ(rowLine(GetParam().format, gbkRow(GetParam().cells)), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RowLineTest,
    testing::Values(
        LineCase{"CsvPlainCellsUnquotedCrLfEnd",
                 LineFormat::Csv,
                 {"1", "http://a", "连衣裙", "店", "12"},
                 "1,http://a,连衣裙,店,12\r\n"},
        LineCase{"CsvQuotesCommaQuoteAndLineBreaks",
                 LineFormat::Csv,
                 {"1", "a,b", "say \"hi\"", "x\ny", "r\rs"},
                 "1,\"a,b\",\"say \"\"hi\"\"\",\"x\ny\",\"r\rs\"\r\n"},
        LineCase{"CsvLeavesSpacesAndTabsUnquoted",
                 LineFormat::Csv,
                 {" a", "b ", "c\td", "", ""},
                 " a,b ,c\td,,\r\n"},
        LineCase{"CsvFormulaLikeCellsGetAnApostrophe",
                 LineFormat::Csv,
                 {"1", "=HYPERLINK(\"http://a\",\"点击\")", "-30%优惠 连衣裙", "+1", "@x"},
                 "1,\"'=HYPERLINK(\"\"http://a\"\",\"\"点击\"\")\",'-30%优惠 连衣裙,'+1,'@x\r\n"},
        LineCase{"CsvLeadingTabOrCrGetsAnApostropheOnlyAtTheStart",
                 LineFormat::Csv,
                 {"\tx", "\rline", "a=b", "-", "x-1"},
                 "'\tx,\"'\rline\",a=b,'-,x-1\r\n"},
        LineCase{"TsvEscapesBackslashTabAndLineBreaks",
                 LineFormat::Tsv,
                 {"1", "a\\b", "c\td", "e\r\nf", "\"q\",x"},
                 "1\ta\\\\b\tc\\td\te\\r\\nf\t\"q\",x\n"},
        LineCase{"TsvFormulaLikeCellsGetAnApostropheBeforeTheEscapes",
                 LineFormat::Tsv,
                 {"=1+1", "\tx", "\ry", "@z", "+3"},
                 "'=1+1\t'\\tx\t'\\ry\t'@z\t'+3\n"},
        LineCase{"JsonLinesKeepFormulaLikeCellsAsTheyAre",
                 LineFormat::JsonLines,
                 {"=1", "-2", "+3", "@4", "\t5"},
                 "{\"number\":\"=1\",\"link\":\"-2\",\"title\":\"+3\",\"seller\":\"@4\","
                 "\"monthlySales\":\"\\t5\"}\n"},
        LineCase{"JsonLinesKeysInColumnOrder",
                 LineFormat::JsonLines,
                 {"1", "http://a", "连衣裙", "店", ""},
                 "{\"number\":\"1\",\"link\":\"http://a\",\"title\":\"连衣裙\",\"seller\":\"店\","
                 "\"monthlySales\":\"\"}\n"},
        LineCase{
            "JsonLinesEscapesQuotesBackslashesAndControls",
            LineFormat::JsonLines,
            {"\"", "\\", "a\nb\tc\r", "\x01\x1f", "/"},
            "{\"number\":\"\\\"\",\"link\":\"\\\\\",\"title\":\"a\\nb\\tc\\r\",\"seller\":\"\\u0001\\u001f\","
            "\"monthlySales\":\"/\"}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// JSON lines have no header, so the header line is empty.
TEST(RowLines, HeadersNameTheColumnsExceptInJsonLines) {
    EXPECT_EQ(headerLine(LineFormat::Csv), "序号,宝贝链接,宝贝名称,卖家旺旺,月销量\r\n");
    EXPECT_EQ(headerLine(LineFormat::Tsv), "序号\t宝贝链接\t宝贝名称\t卖家旺旺\t月销量\n");
    EXPECT_EQ(headerLine(LineFormat::JsonLines), "");
}

/// A row with every optional field but the shop link, which its page did not give.
ResultRow rowWithFields() {
    // The picture begins with "-", so CSV must guard it, and the shop link stays empty to show
    // that a missing field is written as an empty cell.
    ResultRow row = gbkRow({"1", "http://a", "连衣裙", "店", "12"});
    row.price = "39.90";
    row.paid = utf8ToAnsi("2.0万+人付款");
    row.location = utf8ToAnsi("浙江 杭州");
    row.shopType = utf8ToAnsi("天猫");
    row.picture = "-http://img/a.jpg";
    return row;
}

// Location is inserted before Price, yet both header and line put Price first, because the order
// comes from the columns and not from the order of insertion.
TEST(RowLines, ChosenFieldsFollowTheFiveInColumnOrder) {
    FieldSet some;
    some.insert(Field::Location);
    some.insert(Field::Price);
    const struct {
        const char* why;
        LineFormat format;
        FieldSet fields;
        std::string header;
        std::string line;
    } cases[] = {
        {"CSV, every field; the one the page did not give is empty, a formula-like one guarded",
         LineFormat::Csv, FieldSet::all(),
         "序号,宝贝链接,宝贝名称,卖家旺旺,月销量,价格,付款人数,发货地,店铺类型,图片链接,店铺链接\r\n",
         "1,http://a,连衣裙,店,12,39.90,2.0万+人付款,浙江 杭州,天猫,'-http://img/a.jpg,\r\n"},
        {"TSV, two fields in column order whatever the order chosen", LineFormat::Tsv, some,
         "序号\t宝贝链接\t宝贝名称\t卖家旺旺\t月销量\t价格\t发货地\n",
         "1\thttp://a\t连衣裙\t店\t12\t39.90\t浙江 杭州\n"},
        {"JSON lines, the fields' names as keys", LineFormat::JsonLines, some, "",
         "{\"number\":\"1\",\"link\":\"http://a\",\"title\":\"连衣裙\",\"seller\":\"店\","
         "\"monthlySales\":\"12\",\"price\":\"39.90\",\"location\":\"浙江 杭州\"}\n"},
        {"JSON lines, every field", LineFormat::JsonLines, FieldSet::all(), "",
         "{\"number\":\"1\",\"link\":\"http://a\",\"title\":\"连衣裙\",\"seller\":\"店\","
         "\"monthlySales\":\"12\",\"price\":\"39.90\",\"paid\":\"2.0万+人付款\",\"location\":\"浙江 杭州\","
         "\"shopType\":\"天猫\",\"picture\":\"-http://img/a.jpg\",\"shopLink\":\"\"}\n"},
        {"no field chosen: the five alone, though the row has more",
         LineFormat::Csv,
         {},
         "序号,宝贝链接,宝贝名称,卖家旺旺,月销量\r\n",
         "1,http://a,连衣裙,店,12\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(headerLine(c.format, c.fields), c.header);
        EXPECT_EQ(rowLine(c.format, rowWithFields(), c.fields), c.line);
    }
}

TEST(RowLines, OnlyCsvFilesBeginWithTheByteOrderMark) {
    EXPECT_EQ(fileStart(LineFormat::Csv), "\xEF\xBB\xBF");
    EXPECT_EQ(fileStart(LineFormat::Tsv), "");
    EXPECT_EQ(fileStart(LineFormat::JsonLines), "");
}

// The pair is not a valid character, so only the lead byte becomes U+FFFD, written in UTF-8 as EF
// BF BD, while the following "0" survives as its own character.
TEST(RowLines, BytePairsThatAreNoCharacterBecomeReplacementCharacters) {
    ResultRow row{"1", "\x81\x30", "", "", ""}; // a lead byte followed by a byte that cannot follow it
    EXPECT_EQ(rowLine(LineFormat::Tsv, row), "1\t\xEF\xBF\xBD"
                                             "0\t\t\t\n");
}

// Puts the header before CSV and TSV output but not before JSON lines, and adds the titles to the
// expected table to match.
TEST(RowLines, EveryFormatReadsBackTheCells) {
    const auto sample = test::sampleRows();
    std::string csv = headerLine(LineFormat::Csv);
    std::string tsv = headerLine(LineFormat::Tsv);
    std::string jsonLines;
    for (const ResultRow& row : sample.rows) {
        csv += rowLine(LineFormat::Csv, row);
        tsv += rowLine(LineFormat::Tsv, row);
        jsonLines += rowLine(LineFormat::JsonLines, row);
    }
    auto withHeader = sample.utf8;
    withHeader.insert(withHeader.begin(), test::columnTitles());
    EXPECT_EQ(test::readCsv(csv), withHeader);
    EXPECT_EQ(test::readTsv(tsv), withHeader);
    EXPECT_EQ(test::readJsonLines(jsonLines, test::columnKeys()), sample.utf8);
}

} // namespace
} // namespace velmora
