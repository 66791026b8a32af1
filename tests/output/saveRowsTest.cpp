/*
 * Checks saveRows in every FileFormat and the replaceFile step beneath it. Each test works in its
 * own TempDirectory, reading the written file back with the test readers and comparing it to the
 * sample rows. A save has to replace the target as a whole through a temporary file beside it. On
 * failure it must leave the old file and the directory as they were, with no temporary file
 * behind. The file mode has to follow the umask for a new file, and stay the same for a replaced
 * one.
 */
#include "output/saveRows.h"

#include "failureOf.h"
#include "output/rowLines.h"
#include "rowReaders.h"
#include "sampleRows.h"
#include "tempDirectory.h"
#include "xlsxReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The expected table for CSV, TSV and XLSX: the column titles as row 0, then the rows.
std::vector<std::vector<std::string>> withHeader(std::vector<std::vector<std::string>> rows) {
    rows.insert(rows.begin(), test::columnTitles());
    return rows;
}

/// Only the saved file itself is left in the directory: no temporary file stays behind.
void expectOnlyFile(const fs::path& directory, const fs::path& file) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(directory)) {
        entries.push_back(entry.path());
    }
    EXPECT_EQ(entries, std::vector<fs::path>{file});
}

// Each test gets a fresh directory and a fresh copy of the sample rows, so no test can see files
// left by another.
class SaveRowsTest : public testing::Test {
protected:
    test::TempDirectory directory;
    test::SampleRows sample = test::sampleRows();
};

TEST_F(SaveRowsTest, CsvFileBeginsWithTheByteOrderMarkAndReadsBack) {
    const fs::path path = directory.path() / "rows.csv";
    ASSERT_EQ(failureOf(saveRows(path, FileFormat::Csv, sample.rows)), std::nullopt);
    const std::string content = test::readFile(path);
    ASSERT_EQ(content.substr(0, 3), kUtf8ByteOrderMark);
    EXPECT_EQ(test::readCsv(std::string_view(content).substr(3)), withHeader(sample.utf8));
    expectOnlyFile(directory.path(), path);
}

TEST_F(SaveRowsTest, TsvFileReadsBack) {
    const fs::path path = directory.path() / "rows.txt";
    ASSERT_EQ(failureOf(saveRows(path, FileFormat::Tsv, sample.rows)), std::nullopt);
    EXPECT_EQ(test::readTsv(test::readFile(path)), withHeader(sample.utf8));
}

TEST_F(SaveRowsTest, JsonLinesFileReadsBack) {
    const fs::path path = directory.path() / "rows.jsonl";
    ASSERT_EQ(failureOf(saveRows(path, FileFormat::JsonLines, sample.rows)), std::nullopt);
    EXPECT_EQ(test::readJsonLines(test::readFile(path), test::columnKeys()), sample.utf8);
}

TEST_F(SaveRowsTest, XlsxWorkbookReadsBackWithCountsAsNumbers) {
    const fs::path path = directory.path() / "rows.xlsx";
    ASSERT_EQ(failureOf(saveRows(path, FileFormat::Xlsx, sample.rows)), std::nullopt);
    const auto sheet = test::readFirstSheet(path);
    const auto expected = withHeader(sample.utf8);
    ASSERT_EQ(sheet.size(), expected.size());
    for (std::size_t row = 0; row < expected.size(); ++row) {
        for (std::size_t column = 0; column < expected[row].size(); ++column) {
            // A sheet row shorter than expected is read as default cells rather than indexed past
            // its end.
            const test::SheetCell cell = column < sheet[row].size() ? sheet[row][column] : test::SheetCell{};
            EXPECT_EQ(cell.text, expected[row][column]) << "row " << row << " column " << column;
            // Whole numbers of the count columns are numbers; "007", "1.2万" and everything else strings.
            const bool countColumn = column == 0 || column == 4;
            const std::string& text = expected[row][column];
            // A cell counts as a number only outside the header, in column 0 or 4, with digits
            // alone and no leading zero unless it is "0": "1234" and "0" are numbers, while "007",
            // "" and "1.2万" are strings.
            const bool plainNumber = row > 0 && countColumn && !text.empty() &&
                                     text.find_first_not_of("0123456789") == std::string::npos &&
                                     (text == "0" || text[0] != '0');
            EXPECT_EQ(cell.number, plainNumber) << "row " << row << " column " << column;
        }
    }
}

TEST_F(SaveRowsTest, XlsxWorkbookWritesAPlainPriceAsANumberAndTheOtherFieldsAsStrings) {
    const struct {
        const char* price;
        bool number;
    } prices[] = {{"39.90", true},
                  {"5", true},
                  {"0.5", true},
                  {"", false},
                  {"39.00-59.00", false},
                  {"007.5", false},
                  {"1.", false},
                  {".5", false},
                  {"1234567890123456.5", false}};
    // Every row carries a location that is not among the chosen fields, so the sheet must leave it
    // out.
    std::vector<ResultRow> rows;
    for (const auto& price : prices) {
        ResultRow row{"1", "http://a", "t", "s", "2"};
        row.price = price.price;
        row.location = utf8ToAnsi("浙江 杭州");
        row.shopLink = "http://shop1.x";
        rows.push_back(row);
    }
    FieldSet fields;
    fields.insert(Field::ShopLink);
    fields.insert(Field::Price);
    const fs::path path = directory.path() / "fields.xlsx";
    ASSERT_EQ(failureOf(saveRows(path, FileFormat::Xlsx, rows, fields)), std::nullopt);
    const auto sheet = test::readFirstSheet(path);
    ASSERT_EQ(sheet.size(), rows.size() + 1);
    std::vector<std::string> header;
    for (const test::SheetCell& cell : sheet[0]) {
        header.push_back(cell.text);
    }
    // Five fixed titles, then the two chosen fields in column order, with price before shop link.
    EXPECT_EQ(header, (std::vector<std::string>{"序号", "宝贝链接", "宝贝名称", "卖家旺旺", "月销量", "价格",
                                                "店铺链接"}));
    for (std::size_t at = 0; at < std::size(prices); ++at) {
        SCOPED_TRACE(prices[at].price);
        const auto& row = sheet[at + 1];
        ASSERT_GE(row.size(), 7u);
        EXPECT_EQ(row[5].number, prices[at].number);
        if (prices[at].number) {
            // Compares the numeric values, because the text of a number cell need not keep the
            // digits exactly as written, such as the trailing zero of "39.90".
            EXPECT_DOUBLE_EQ(std::stod(row[5].text), std::stod(prices[at].price));
        } else {
            EXPECT_EQ(row[5].text, prices[at].price);
        }
        EXPECT_EQ(row[6].text, "http://shop1.x");
        EXPECT_FALSE(row[6].number);
    }
}

TEST_F(SaveRowsTest, EveryTextFormatWritesTheChosenFields) {
    ResultRow row{"1", "http://a", "t", "s", "2"};
    row.location = utf8ToAnsi("浙江 杭州");
    FieldSet fields;
    fields.insert(Field::Location);
    // Each format saves to the same extensionless path, so the format comes from the argument
    // alone, and each save replaces the file that the previous format wrote.
    for (const auto& [format, line] :
         {std::pair(FileFormat::Csv, LineFormat::Csv), std::pair(FileFormat::Tsv, LineFormat::Tsv),
          std::pair(FileFormat::JsonLines, LineFormat::JsonLines)}) {
        SCOPED_TRACE(int(format));
        const fs::path path = directory.path() / "fields";
        ASSERT_EQ(failureOf(saveRows(path, format, {row}, fields)), std::nullopt);
        // A text file must be exactly the file start, the header and the lines that rowLines
        // produces, with nothing added.
        EXPECT_EQ(test::readFile(path),
                  std::string(fileStart(line)) + headerLine(line, fields) + rowLine(line, row, fields));
    }
}

TEST_F(SaveRowsTest, EmptyTableGivesTheHeaderAlone) {
    const fs::path path = directory.path() / "empty.csv";
    ASSERT_EQ(failureOf(saveRows(path, FileFormat::Csv, {})), std::nullopt);
    EXPECT_EQ(test::readFile(path), std::string(kUtf8ByteOrderMark) + headerLine(LineFormat::Csv));
}

TEST_F(SaveRowsTest, SavingAgainReplacesTheWholeFile) {
    const fs::path path = directory.path() / "rows.tsv";
    // A 100000-byte old file that is longer than the new content shows that no old bytes remain
    // after the shorter write.
    test::writeFile(path, std::string(100000, 'x'));
    ASSERT_EQ(failureOf(saveRows(path, FileFormat::Tsv, {})), std::nullopt);
    EXPECT_EQ(test::readFile(path), headerLine(LineFormat::Tsv));
    expectOnlyFile(directory.path(), path);
}

struct FailureCase {
    const char* name;
    fs::path target;     ///< relative to the test's directory
    std::string because; ///< the error text ends with this
};

class SaveRowsFailureTest : public SaveRowsTest, public testing::WithParamInterface<FailureCase> {};

// Every target fails: its directory is missing, its parent is a plain file, or it is itself a
// directory. The two entries set up here must come through unchanged.
TEST_P(SaveRowsFailureTest, ReportsTheErrorAndLeavesEverythingAsItWas) {
    fs::create_directory(directory.path() / "a-directory");
    test::writeFile(directory.path() / "a-directory" / "inside", "kept");
    test::writeFile(directory.path() / "a-file", "old content");
    const fs::path target = directory.path() / GetParam().target;

    // Text and workbook formats are both tried, so both must report through the same "cannot ...
    // <path>: <reason>" message.
    for (const FileFormat format : {FileFormat::Csv, FileFormat::Xlsx}) {
        const std::optional<std::string> error = failureOf(saveRows(target, format, sample.rows));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->rfind("cannot ", 0), 0u) << *error;
        EXPECT_NE(error->find(target.string()), std::string::npos) << *error;
        EXPECT_TRUE(error->ends_with(GetParam().because)) << *error;
    }
    EXPECT_EQ(test::readFile(directory.path() / "a-file"), "old content");
    EXPECT_EQ(test::readFile(directory.path() / "a-directory" / "inside"), "kept");
    // Exactly a-directory and a-file remain, and a-directory holds only "inside", so no failed
    // save left a temporary file in either place.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 2);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(directory.path() / "a-directory"), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, SaveRowsFailureTest,
                         testing::Values(FailureCase{"DirectoryDoesNotExist", "missing/rows.csv",
                                                     "No such file or directory"},
                                         FailureCase{"ParentIsAFile", "a-file/rows.csv", "Not a directory"},
                                         FailureCase{"TargetIsADirectory", "a-directory", "Is a directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveRowsTest, ReadOnlyDirectoryKeepsTheOldFile) {
    // The superuser ignores the directory's permission bits, so the save would succeed and the
    // test would prove nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only directories";
    }
    const fs::path path = directory.path() / "rows.csv";
    test::writeFile(path, "old content");
    fs::permissions(directory.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const std::optional<std::string> error = failureOf(saveRows(path, FileFormat::Csv, sample.rows));
    // Restores write permission before any assertion can return early, so the TempDirectory can
    // still remove its contents.
    fs::permissions(directory.path(), fs::perms::owner_all);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->ends_with("Permission denied")) << *error;
    EXPECT_EQ(test::readFile(path), "old content");
    expectOnlyFile(directory.path(), path);
}

TEST(ReplaceFile, FailedFillKeepsTheOldFileAndRemovesTheTemporaryOne) {
    test::TempDirectory directory;
    const fs::path path = directory.path() / "rows.csv";
    test::writeFile(path, "old content");
    fs::path temporary;
    const std::optional<std::string> error =
        failureOf(replaceFile(path, [&](const fs::path& file) -> Expected<void> {
            temporary = file;
            test::writeFile(file, "half");
            // Writes part of the temporary file and then fails, so the save has to discard that
            // file and wrap the filler's message after the target path.
            return Failure("disk on fire");
        }));
    EXPECT_EQ(error, "cannot write " + path.string() + ": disk on fire");
    EXPECT_EQ(temporary.parent_path(), directory.path()) << "the temporary file lies beside the target";
    EXPECT_EQ(test::readFile(path), "old content");
    expectOnlyFile(directory.path(), path);
}

TEST(ReplaceFile, NewFileFollowsTheUmask) {
    test::TempDirectory directory;
    const fs::path path = directory.path() / "new.csv";
    // With umask 022, a new file gets 0666 minus 022, which is 0644. The umask is restored
    // straight after the call so other tests do not inherit it.
    const mode_t previous = ::umask(022);
    const std::optional<std::string> error =
        failureOf(replaceFile(path, [](const fs::path&) -> Expected<void> { return {}; }));
    ::umask(previous);
    ASSERT_EQ(error, std::nullopt);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
}

TEST(ReplaceFile, ReplacedFileKeepsItsPermissionBits) {
    // The filler always gets a writable file: a read-only old file must not make the save fail.
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0444), fs::perms(0755)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        test::TempDirectory directory;
        const fs::path path = directory.path() / "rows.csv";
        test::writeFile(path, "old content");
        fs::permissions(path, mode);
        const mode_t previous = ::umask(022);
        const std::optional<std::string> error =
            failureOf(replaceFile(path, [](const fs::path& file) -> Expected<void> {
                test::writeFile(file, "new content");
                return {};
            }));
        ::umask(previous);
        ASSERT_EQ(error, std::nullopt);
        EXPECT_EQ(test::readFile(path), "new content");
        EXPECT_EQ(fs::status(path).permissions(), mode);
    }
}

// The link is replaced by a regular file with the umask mode 0644, while the file it pointed to
// keeps its content and 0600 mode, so the save does not follow the link.
TEST(ReplaceFile, ReplacedSymbolicLinkGivesANewFileAndLeavesItsTargetAlone) {
    test::TempDirectory directory;
    const fs::path target = directory.path() / "target.csv";
    const fs::path path = directory.path() / "rows.csv";
    test::writeFile(target, "old content");
    fs::permissions(target, fs::perms(0600));
    fs::create_symlink(target, path);
    const mode_t previous = ::umask(022);
    const std::optional<std::string> error =
        failureOf(replaceFile(path, [](const fs::path&) -> Expected<void> { return {}; }));
    ::umask(previous);
    ASSERT_EQ(error, std::nullopt);
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
    EXPECT_EQ(test::readFile(target), "old content");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
}

} // namespace
} // namespace velmora
