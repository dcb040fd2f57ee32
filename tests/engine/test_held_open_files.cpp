// Files another program holds open. Windows refuses to replace a file opened without delete
// sharing, as Excel opens the workbooks and CSV files it shows: a run then takes the next free
// journal name, a file written whole over a held one says why it could not be, and the old
// file stays as it was. Elsewhere an open file is no obstacle, and the same calls succeed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "engine/os/atomic_file.h"
#include "engine/run/transform_run.h"
#include "engine/table/error.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Holds a file open as Excel does: others may read and write it, but not delete or replace it.
// Sharing is checked per handle, so a handle of this process stands for the other program.
class HeldOpen {
public:
    explicit HeldOpen(const fs::path& file) {
#ifdef _WIN32
        handle_ = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "could not open " << file.string();
#else
        (void)file;
#endif
    }
    ~HeldOpen() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#endif
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

[[maybe_unused]] size_t entries_in(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(HeldOpenFiles, ARunBesideAHeldJournalTakesTheNextFreeName) {
    ScratchFolder scratch;
    const MappingSet mappings = write_mappings(scratch.path());
    const fs::path export_file = scratch / "Export ü.xlsx";
    write_sheet(export_file, export_sheet({ExportLine{}}));
    const RunInputs inputs{export_file, mappings.customers, mappings.tax, mappings.items, std::nullopt};

    const RunOutcome first = run_transform(inputs, {}, {});
    ASSERT_TRUE(first.success) << first.error_detail;
    const fs::path old_journal = first.report->output_path;
    const std::string old_bytes = read_text(old_journal);

    HeldOpen held(old_journal);
    const RunOutcome second = run_transform(inputs, {}, {});
    ASSERT_TRUE(second.success) << second.error_detail;
    EXPECT_EQ(second.report->filename, "CMDtoSageBilling_03-03-25_v2.csv");
    EXPECT_EQ(read_text(old_journal), old_bytes);
    EXPECT_EQ(read_text(second.report->output_path), old_bytes);
}

TEST(HeldOpenFiles, AFileWrittenWholeOverAHeldOneFailsClearlyAndKeepsTheOld) {
#ifndef _WIN32
    GTEST_SKIP() << "only Windows keeps an open file from being replaced";
#else
    ScratchFolder scratch;
    const fs::path target = scratch / "TaxID_Mapping.xlsx";
    write_text(target, "the old content");
    const size_t before = entries_in(scratch.path());
    {
        HeldOpen held(target);
        try {
            write_file_atomically(target, "the new content");
            ADD_FAILURE() << "replaced a file another program holds open";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("TaxID_Mapping.xlsx"), std::string::npos) << message;
            EXPECT_NE(message.find("open in another program"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(read_text(target), "the old content");
    EXPECT_EQ(entries_in(scratch.path()), before);  // no temporary file left behind

    // Once the other program lets go, the same write goes through.
    write_file_atomically(target, "the new content");
    EXPECT_EQ(read_text(target), "the new content");
#endif
}

}  // namespace
}  // namespace tallyport
