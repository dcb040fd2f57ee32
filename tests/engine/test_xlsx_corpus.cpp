// Real workbooks from many programs: each reads, or fails with an Error that says why.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/table/error.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;

TEST(XlsxCorpus, EveryWorkbookReadsOrFailsWithAReason) {
    const fs::path corpus = fs::path(TALLYPORT_SOURCE_DIR) / ".." / "shared" / "xlsx-corpus";
    // The corpus lies outside the source folder and may be absent; the test is then skipped, not
    // failed.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    size_t files = 0, failures = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".xlsx") continue;
        // Counted before the read, so failed files are included and the check below catches a
        // folder without workbooks.
        ++files;
        try {
            DataTable t = read_workbook(entry.path());
            for (size_t c = 0; c < t.column_count(); ++c)
                EXPECT_FALSE(t.columns()[c].empty()) << entry.path();
        } catch (const Error& e) {
            ++failures;
            const std::string message = e.what();
            // Only the file name is looked for, so the message may write the folder part in its
            // own way.
            EXPECT_NE(message.find(entry.path().filename().string()), std::string::npos) << message;
            EXPECT_TRUE(message.find("damaged") != std::string::npos ||
                        message.find("password-protected") != std::string::npos)
                << message;
        }
    }
    EXPECT_GT(files, 0u);
    // Up to three files may fail, each for one of the two reasons above.
    EXPECT_LT(failures, 4u) << "most real workbooks must read";
}

TEST(XlsxCorpus, KnownFilesReadAsASpreadsheetShowsThem) {
    const fs::path corpus = fs::path(TALLYPORT_SOURCE_DIR) / ".." / "shared" / "xlsx-corpus";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    DataTable dates = read_workbook(corpus / "date_1904.xlsx");
    // The sheet's first row becomes the column names, so its date shows up as a name and row 0 is
    // the sheet's second row. Day numbers here count from 1904; taken as 1900-based, they would
    // come out 1,462 days too early.
    EXPECT_EQ(dates.columns()[0], "2021-01-01 00:00:00");
    EXPECT_EQ(text_form(dates.at(0, 0)), "2021-01-02 00:00:00");

    DataTable escaped = read_workbook(corpus / "has_x000D_.xlsx");
    // Workbooks store a carriage return as the escape _x000D_, which has to be decoded in column
    // names too.
    EXPECT_EQ(escaped.columns()[0], "ABC\r\nDEF");

    DataTable prefixed = read_workbook(corpus / "nonstandard-xml-ns-prefix.xlsx");
    EXPECT_EQ(prefixed.columns(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(text_form(prefixed.at(1, 1)), "4");

    EXPECT_THROW(read_workbook(corpus / "pass_protected.xlsx"), Error);
}

}  // namespace
}  // namespace tallyport
