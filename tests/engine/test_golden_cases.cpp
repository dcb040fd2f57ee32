// Every folder under tests/cases/ is one conversion: an export and its mapping files in, the
// journal and the results summary that the run must give out. Adding a case is adding a folder
// (tallyport-make-test-cases writes the inputs); TALLYPORT_UPDATE_CASES=1 writes what the run
// gives as the expected files, to be read by a person before they are committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/os/utf8_path.h"
#include "engine/run/transform_run.h"
#include "support/pool_threads.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {
namespace fs = std::filesystem;
using fixture::read_text;
using fixture::ScratchFolder;
using fixture::write_text;

const fs::path CASES = fs::path(TALLYPORT_SOURCE_DIR) / "tests" / "cases";

std::vector<fs::path> case_folders() {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(CASES))
        if (entry.is_directory()) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// The expected files hold one line end and the place "{folder}" wherever the run names its folder.
std::string comparable(std::string text, const fs::path& folder) {
    replace_all(text, "\r\n", "\n");
    replace_all(text, path_to_utf8(folder), "{folder}");
    return text;
}

// The same bytes whatever the threads the run may use.
class GoldenCases : public ::testing::TestWithParam<size_t> {
protected:
    fixture::PoolThreads pool_{GetParam()};
};

TEST_P(GoldenCases, EachCaseGivesItsExpectedJournalAndSummary) {
    const bool update = std::getenv("TALLYPORT_UPDATE_CASES") != nullptr;
    if (update && GetParam() != 1) GTEST_SKIP() << "the expected files are written once";
    const std::vector<fs::path> folders = case_folders();
    ASSERT_FALSE(folders.empty()) << "no cases under " << CASES;
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.filename().string());
        // The journal is written beside the export, so the run works on a copy.
        ScratchFolder work;
        const fs::path export_file = work / "export.xlsx";
        fs::copy_file(folder / "export.xlsx", export_file);
        const RunInputs inputs{export_file, folder / "sage_CustomerList.CSV", folder / "TaxID_Mapping.xlsx",
                               folder / "sage_all_InventoryItemList.CSV", std::nullopt};
        const RunOutcome outcome = run_transform(inputs, {}, {});
        ASSERT_TRUE(outcome.success) << outcome.error_detail;

        // The journal's figures in the summary are those of the file itself.
        EXPECT_NE(
            outcome.summary.find("\n" + fixture::journal_line_of_file(outcome.report->output_path) + "\n"),
            std::string::npos);
        const std::string journal = comparable(read_text(outcome.report->output_path), work.path());
        const std::string summary = comparable(outcome.summary + "\n", work.path());
        if (update) {
            write_text(folder / "expected_journal.csv", journal);
            write_text(folder / "expected_summary.txt", summary);
            continue;
        }
        EXPECT_EQ(journal, read_text(folder / "expected_journal.csv"));
        EXPECT_EQ(summary, read_text(folder / "expected_summary.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, GoldenCases, ::testing::ValuesIn(fixture::POOL_THREADS));

}  // namespace
}  // namespace tallyport
