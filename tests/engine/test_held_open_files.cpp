// Files another program holds open. Windows refuses to replace a file opened without delete
// sharing, as Excel opens the workbooks and CSV files it shows: a run then takes the next free
// journal name, a file written whole over a held one says why it could not be, and the old
// file stays as it was. Elsewhere an open file is no obstacle, and the same calls succeed.
// Inputs that Excel holds for editing read as if nobody held them; one held by a program that
// lets nobody read it is said to be so, never called damaged, and no check goes on without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "engine/os/atomic_file.h"
#include "engine/os/input_file.h"
#include "engine/os/shown_path.h"
#include "engine/run/transform_run.h"
#include "engine/table/error.h"
#include "engine/validation/validation.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// How another program holds a file open. Sharing is checked per handle, so a handle of this
// process stands for the other program.
enum class Hold {
    ReadSharingReadAndWrite,  // a viewer: others may read and write, not delete or replace
    EditingAsExcel,           // Excel with a workbook open: reads and writes, others may only read
    Exclusively,              // nobody else may even read
    LockingItsBytes,          // anyone may open it, but every byte is locked with LockFile
};

#ifdef _WIN32
// Whether the system refuses a read of bytes that another handle locked. Windows does; wine
// lets the read through.
bool locked_bytes_refuse_reads(const fs::path& folder) {
    const fs::path file = folder / "lock probe.txt";
    write_text(file, "locked");
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE holder = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    bool refused = false;
    if (holder != INVALID_HANDLE_VALUE && reader != INVALID_HANDLE_VALUE &&
        LockFile(holder, 0, 0, MAXDWORD, MAXDWORD)) {
        char bytes[8];
        DWORD got = 0;
        refused =
            !ReadFile(reader, bytes, sizeof bytes, &got, nullptr) && GetLastError() == ERROR_LOCK_VIOLATION;
        UnlockFile(holder, 0, 0, MAXDWORD, MAXDWORD);
    }
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    fs::remove(file);
    return refused;
}
#endif

class HeldOpen {
public:
    explicit HeldOpen(const fs::path& file, Hold hold = Hold::ReadSharingReadAndWrite) {
#ifdef _WIN32
        const bool writes = hold == Hold::EditingAsExcel || hold == Hold::LockingItsBytes;
        const DWORD access = writes ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
        const DWORD share = hold == Hold::ReadSharingReadAndWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE
                            : hold == Hold::EditingAsExcel        ? FILE_SHARE_READ
                            : hold == Hold::LockingItsBytes
                                ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                : 0;
        handle_ =
            CreateFileW(file.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "could not open " << file.string();
        if (hold == Hold::LockingItsBytes && handle_ != INVALID_HANDLE_VALUE) {
            locked_ = LockFile(handle_, 0, 0, MAXDWORD, MAXDWORD) != 0;
            EXPECT_TRUE(locked_) << "could not lock " << file.string();
        }
        // Where locks do not stop a read (wine), the input layer is told to fail the reads.
        if (hold == Hold::LockingItsBytes && !locked_bytes_refuse_reads(file.parent_path())) fail_reads(file);
#else
        // No sharing modes or binding locks here: the input layer is told to refuse the file,
        // or its reads, as Windows would.
        if (hold == Hold::Exclusively) {
            set_input_open_fault_for_testing([file](const fs::path& opened) { return opened == file; });
            faulted_ = true;
        }
        if (hold == Hold::LockingItsBytes) fail_reads(file);
#endif
    }
    ~HeldOpen() {
#ifdef _WIN32
        if (locked_) UnlockFile(handle_, 0, 0, MAXDWORD, MAXDWORD);
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#else
        if (faulted_) set_input_open_fault_for_testing({});
#endif
        if (reads_fail_) set_input_read_fault_for_testing({});
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    void fail_reads(const fs::path& file) {
        set_input_read_fault_for_testing([file](const fs::path& opened) { return opened == file; });
        reads_fail_ = true;
    }

    bool reads_fail_ = false;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool locked_ = false;
#else
    bool faulted_ = false;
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

// The files of one run: an export of two orders, one delivered where the tax mapping has no
// entry, so that the tax check has something to find when it runs.
struct RunFiles {
    ScratchFolder scratch;
    MappingSet mappings = write_mappings(scratch.path());
    fs::path export_file = scratch / "Export ü.xlsx";

    RunFiles() {
        ExportLine second;
        second.order = num(5002);
        second.ticket = num(100000556);
        Sheet sheet = export_sheet({ExportLine{}, second});
        sheet.set(1, "City", txt("Nowhere"));
        write_sheet(export_file, sheet);
    }
    RunInputs inputs() const {
        return {export_file, mappings.customers, mappings.tax, mappings.items, std::nullopt};
    }
    ValidationReport validate() const {
        return validate_billing_data(export_file, mappings.customers, mappings.items, mappings.tax);
    }
};

struct HeldInput {
    const char* name;
    std::function<fs::path(const RunFiles&)> file;
};

const HeldInput HELD_INPUTS[] = {
    {"the export", [](const RunFiles& f) { return f.export_file; }},
    {"the customer list", [](const RunFiles& f) { return f.mappings.customers; }},
    {"the tax mapping", [](const RunFiles& f) { return f.mappings.tax; }},
    {"the item list", [](const RunFiles& f) { return f.mappings.items; }},
};

TEST(HeldOpenFiles, InputsThatExcelHoldsForEditingReadAsUsual) {
    for (const HeldInput& input : HELD_INPUTS) {
        SCOPED_TRACE(input.name);
        RunFiles files;
        const RunOutcome unheld = run_transform(files.inputs(), {}, {});
        ASSERT_TRUE(unheld.success) << unheld.error_detail;
        const std::string journal = read_text(unheld.report->output_path);
        fs::remove(unheld.report->output_path);

        HeldOpen held(input.file(files), Hold::EditingAsExcel);
        const ValidationReport report = files.validate();
        EXPECT_TRUE(report.missing_customers.empty());
        EXPECT_TRUE(report.missing_products.empty());
        ASSERT_EQ(report.missing_taxes.size(), 1u);
        EXPECT_EQ(text_form(report.missing_taxes[0].first), "Nowhere");
        const RunOutcome run = run_transform(files.inputs(), {}, {});
        ASSERT_TRUE(run.success) << run.error_detail;
        EXPECT_EQ(read_text(run.report->output_path), journal);
    }
}

// The item list is left out: a list that cannot be read makes every product count as missing.
void expect_named_and_stopped(Hold hold) {
    for (const HeldInput& input : HELD_INPUTS) {
        if (input.name == std::string("the item list")) continue;
        SCOPED_TRACE(input.name);
        RunFiles files;
        const fs::path file = input.file(files);
        const std::string sentence = "The file \"" + shown_path(file) +
                                     "\" is open in another program that does not let others read it; close "
                                     "it there and try again.";
        HeldOpen held(file, hold);
        try {
            files.validate();
            ADD_FAILURE() << "the check went on without a file it could not read";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), sentence);
        }
        const RunOutcome run = run_transform(files.inputs(), {}, {});
        EXPECT_FALSE(run.success);
        EXPECT_EQ(run.error_detail, sentence);
    }
}

TEST(HeldOpenFiles, AnInputNobodyMayReadIsNamedAndStopsTheCheckAndTheRun) {
    expect_named_and_stopped(Hold::Exclusively);
}

// The file opens, but the bytes to be read are locked: the same sentence, from the failing read.
TEST(HeldOpenFiles, AnInputWhoseBytesAreLockedIsNamedAndStopsTheCheckAndTheRun) {
    expect_named_and_stopped(Hold::LockingItsBytes);
}

}  // namespace
}  // namespace tallyport
