// Real workbooks from many programs: each reads, or fails with an Error that says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/table/error.h"
#include "engine/xlsx/read_workbook.h"
#include "support/xlsx_fixture.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;

// The tests walk a shared folder of workbooks that lies outside the source tree and skip
// themselves when it is absent. This one reads each .xlsx directly in the folder and accepts
// either a table or an Error that names the file and its reason; other exceptions fail the test.
// The later ones hold .xls files against their .xlsx twins, check the refusals of other formats,
// and pin values in a few known files. The counts at the end of a walk keep an empty or wrong
// folder from passing unnoticed.
TEST(XlsxCorpus, EveryWorkbookReadsOrFailsWithAReason) {
    const fs::path corpus = fs::path(TALLYPORT_SOURCE_DIR) / ".." / "shared" / "xlsx-corpus";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    size_t files = 0, failures = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".xlsx") continue;
        ++files;
        try {
            DataTable t = read_workbook(entry.path());
            // An empty header cell is given a made-up name, so a blank column name would mean that
            // step was missed.
            for (size_t c = 0; c < t.column_count(); ++c)
                EXPECT_FALSE(t.columns()[c].empty()) << entry.path();
        } catch (const Error& e) {
            ++failures;
            const std::string message = e.what();
            EXPECT_NE(message.find(entry.path().filename().string()), std::string::npos) << message;
            // These are the two accepted reasons. A refusal for some other cause fails here even
            // when the file is named.
            EXPECT_TRUE(message.find("damaged") != std::string::npos ||
                        message.find("password-protected") != std::string::npos)
                << message;
        }
    }
    EXPECT_GT(files, 0u);
    // Up to three files may be refused.
    EXPECT_LT(failures, 4u) << "most real workbooks must read";
}

// The cells are listed row by row in one flat list, so the table's shape is not recorded; callers
// compare the column names as well. Kinds are not part of it either.
std::vector<std::string> cell_texts(const DataTable& t) {
    std::vector<std::string> out;
    for (size_t r = 0; r < t.row_count(); ++r)
        for (size_t c = 0; c < t.column_count(); ++c)
            out.push_back(t.at(r, c).is_empty() ? "<empty>" : text_form(t.at(r, c)));
    return out;
}

// Every .xls reads, cell for cell as its .xlsx twin where there is one; only the files that no
// reader can open are refused, each for its true reason.
TEST(XlsxCorpus, EveryXlsReadsAsItsXlsxTwin) {
    const fs::path corpus = fs::path(TALLYPORT_SOURCE_DIR) / ".." / "shared" / "xlsx-corpus";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    // Keyed by file name, with a phrase the message must hold. A file that is not listed here has
    // to read without an error.
    const std::map<std::string, std::string> refused{
        {"OOM_alloc3.xls", "is damaged"},               // its container's directory chain is broken
        {"issue_385.xls", "is password-protected"},     // encrypted
        {"too_small.xls", "is not an Excel workbook"},  // a line of text
    };
    size_t files = 0, twins = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".xls") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++files;
        if (auto refusal = refused.find(name); refusal != refused.end()) {
            const std::string message = fixture::read_error_of(entry.path());
            EXPECT_NE(message.find(name), std::string::npos) << message;
            EXPECT_NE(message.find(refusal->second), std::string::npos) << message;
            continue;
        }
        // Declared outside the macro because the assignment happens in a block of the macro's own,
        // and the table is needed after it.
        DataTable xls;
        // The text after << is evaluated only on failure, so the file is read a second time only
        // then. A failure ends the whole test, and the remaining files are not visited.
        ASSERT_NO_THROW(xls = read_workbook(entry.path())) << fixture::read_error_of(entry.path());
        fs::path twin = entry.path();
        twin.replace_extension(".xlsx");
        // Files without a twin still count as read, but there is nothing to compare them with.
        if (!fs::exists(twin)) continue;
        ++twins;
        const DataTable xlsx = read_workbook(twin);
        EXPECT_EQ(xls.columns(), xlsx.columns());
        EXPECT_EQ(cell_texts(xls), cell_texts(xlsx));
        // The column comparison above does not stop the test, so the tables may differ in width
        // here; the smaller count keeps the index valid in both.
        for (size_t c = 0; c < std::min(xls.column_count(), xlsx.column_count()); ++c)
            EXPECT_EQ(xls.column_kind(c), xlsx.column_kind(c)) << xls.columns()[c];
    }
    EXPECT_GT(files, 30u);
    EXPECT_GT(twins, 5u);
}

TEST(XlsxCorpus, BinaryWorkbooksAndOpenDocumentsAreNamedForTheirFormat) {
    const fs::path corpus = fs::path(TALLYPORT_SOURCE_DIR) / ".." / "shared" / "xlsx-corpus";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    // The .xlsb sentence is checked up to its final stop, while for .ods only the beginning of the
    // sentence is fixed.
    const std::map<std::string, std::string> sentences{
        {".xlsb",
         "is an Excel binary workbook (.xlsb), which Tallyport does not read; open it in Excel and save "
         "it as .xlsx."},
        {".ods", "is an OpenDocument spreadsheet (.ods), which Tallyport does not read"},
    };
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        auto sentence = sentences.find(entry.path().extension().string());
        // The map also serves as the filter: files with other extensions are passed over and not
        // counted.
        if (sentence == sentences.end()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        const std::string message = fixture::read_error_of(entry.path());
        // An encrypted binary workbook sits in the same container as an encrypted .xlsx.
        if (entry.path().filename() == "pass_protected.xlsb")
            EXPECT_NE(message.find("is password-protected"), std::string::npos) << message;
        else
            EXPECT_NE(message.find(sentence->second), std::string::npos) << message;
    }
    EXPECT_GT(files, 20u);
}

TEST(XlsxCorpus, KnownFilesReadAsASpreadsheetShowsThem) {
    const fs::path corpus = fs::path(TALLYPORT_SOURCE_DIR) / ".." / "shared" / "xlsx-corpus";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    DataTable dates = read_workbook(corpus / "date_1904.xlsx");
    // The first row holds a date, and as a column name it appears in its text form. Both dates are
    // right only if the serials are counted from 1904.
    EXPECT_EQ(dates.columns()[0], "2021-01-01 00:00:00");
    EXPECT_EQ(text_form(dates.at(0, 0)), "2021-01-02 00:00:00");

    // In the workbook's XML _x000D_ stands for a carriage return, which has to be decoded in
    // column names too.
    DataTable escaped = read_workbook(corpus / "has_x000D_.xlsx");
    EXPECT_EQ(escaped.columns()[0], "ABC\r\nDEF");

    DataTable prefixed = read_workbook(corpus / "nonstandard-xml-ns-prefix.xlsx");
    // Elements that carry a namespace prefix must be recognised like unprefixed ones, otherwise no
    // cells would be found.
    EXPECT_EQ(prefixed.columns(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(text_form(prefixed.at(1, 1)), "4");

    EXPECT_THROW(read_workbook(corpus / "pass_protected.xlsx"), Error);
}

}  // namespace
}  // namespace tallyport
