// Every file the engine writes whole, meeting each fault a write can meet: the caller gets the
// system's message naming the file, the file that stood under the name stays whole, and no
// temporary file is left in the folder.
#include <gtest/gtest.h>

#include <functional>

#include "engine/csv/read_csv.h"
#include "engine/csv/write_csv.h"
#include "engine/os/atomic_file.h"
#include "engine/os/utf8_path.h"
#include "engine/run/transform_run.h"
#include "engine/table/error.h"
#include "engine/xlsx/write_workbook.h"
#include "support/run_fixture.h"
#include "support/write_fault.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// The 200 rows are counted again when the file is read back in a later test. The note has a comma,
// so quoting is part of the write.
DataTable sample_table() {
    DataTable table({"Customer", "Amount", "Note"});
    for (int i = 0; i < 200; ++i)
        table.append_row({CellValue::text("Customer " + std::to_string(i)), CellValue::real(i * 1.25),
                          CellValue::text("2% 10, Net 30 Days")});
    return table;
}

// Rows held compactly, enough of them to be written in slices by several threads.
HeldRows sample_held_rows() {
    // Four rows in a row share a customer and all share the note, while the amount changes each
    // time, so there is something to hold compactly and something to write.
    HeldRows rows({"Customer", "Amount", "Note"});
    for (int i = 0; i < 9000; ++i)
        rows.append_rows(std::vector<CellValue>{CellValue::text("Customer " + std::to_string(i / 4)),
                                                CellValue::real(i * 1.25), CellValue::text("Net 30 Days")});
    return rows;
}

// One way of writing a file, with the name it writes under. The tests run the same checks over
// each entry, so a new writer is covered by adding it to the list below.
struct Writer {
    const char* name;
    const char* file;
    bool streams;  // writes its bytes through the temporary file itself (not a library)
    std::function<void(const fs::path&)> write;
};

const std::vector<Writer>& writers() {
    static const std::vector<Writer> list = {
        {"CSV table", "table.csv", true, [](const fs::path& p) { write_csv_table(sample_table(), p); }},
        {"workbook", "TaxID_Mapping.xlsx", false,
         [](const fs::path& p) { write_workbook(sample_table(), p); }},
        {"whole file", "settings.json", true,
         [](const fs::path& p) { write_file_atomically(p, std::string(5000, 'x')); }},
    };
    return list;
}

TEST(WriteFailures, EveryFaultKeepsTheOldFileAndLeavesNoTemporaryFile) {
    for (const Writer& writer : writers()) {
        for (const FaultCase& fault : write_fault_cases()) {
            // A library writes the workbook's bytes, so a fault in that step wouldn't be met
            // there; the write would succeed and be counted as a failure.
            if (fault.step == WriteStep::Write && !writer.streams) continue;
            SCOPED_TRACE(std::string(writer.name) + ": " + fault.name);
            // A new folder for each pair of writer and fault, so a file left by one can't be
            // blamed on the next.
            ScratchFolder folder;
            const fs::path target = folder / writer.file;
            write_text(target, "the old content");
            try {
                // Lives only inside the try block. It is gone before the handler runs, so the
                // checks that follow read the disk without the fault.
                ScopedWriteFault injected(fault);
                writer.write(target);
                // Unlike FAIL, this doesn't leave the test, so the state of the folder is still
                // checked.
                ADD_FAILURE() << "the write succeeded";
            } catch (const Error& e) {
                const std::string message = e.what();
                // The message must name the file the caller asked for, not the temporary one.
                EXPECT_NE(message.find(path_to_utf8(target)), std::string::npos) << message;
                EXPECT_NE(message.find(system_text(fault.error)), std::string::npos) << message;
            }
            EXPECT_EQ(read_text(target), "the old content");
            // The target is the only name allowed in the folder; a leftover temporary file would
            // be a second one.
            EXPECT_EQ(folder_names(folder.path()), std::vector<std::string>{writer.file});
        }
    }
}

// Several threads make the slices of a large journal while it is written: a fault on the way
// ends the write with the system's message and leaves nothing behind.
TEST(WriteFailures, HeldRowsWrittenInSlicesFailWhole) {
    // Built once and shared by all the faults, since writing takes the rows as const.
    const HeldRows rows = sample_held_rows();
    for (const FaultCase& fault : write_fault_cases()) {
        SCOPED_TRACE(fault.name);
        ScratchFolder folder;
        const fs::path target = folder / "journal.csv";
        try {
            ScopedWriteFault injected(fault);
            write_new_csv_table(rows, target, [](const fs::path& taken) { return taken; });
            ADD_FAILURE() << "the write succeeded";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path_to_utf8(target)), std::string::npos) << message;
            EXPECT_NE(message.find(system_text(fault.error)), std::string::npos) << message;
        }
        // Nothing stood under the name beforehand, so after the failure the folder must be empty:
        // no partial journal and no temporary file.
        EXPECT_EQ(folder_names(folder.path()), std::vector<std::string>{});
    }
}

TEST(WriteFailures, FolderMissingOrTargetTakenByAFolder) {
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        ScratchFolder folder;
        EXPECT_THROW(writer.write(folder / "no such folder" / writer.file), Error);
        // A missing folder is an error to report, not something the writer creates on the way.
        EXPECT_FALSE(fs::exists(folder / "no such folder"));

        // Another program holds the name with something the file cannot replace.
        fs::create_directories(folder / writer.file / "inside");
        try {
            writer.write(folder / writer.file);
            ADD_FAILURE() << "the write succeeded";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(writer.file), std::string::npos) << e.what();
        }
        // The folder under the target's name must survive with its contents, and the temporary
        // file must be gone even though the failure may come as late as the final replacement.
        EXPECT_TRUE(fs::is_directory(folder / writer.file / "inside"));
        EXPECT_EQ(folder_names(folder.path()), std::vector<std::string>{writer.file});
    }
}

TEST(WriteFailures, WriteSucceedsAgainOnceTheFaultIsGone) {
    ScratchFolder folder;
    const fs::path target = folder / "table.csv";
    {
        // The inner block ends the fault before the second write. The first write must really
        // fail, or the second would show nothing about recovery.
        ScopedWriteFault injected(write_fault_cases()[3]);
        EXPECT_THROW(write_csv_table(sample_table(), target), Error);
    }
    write_csv_table(sample_table(), target);
    EXPECT_EQ(read_csv_table(target, CsvRead::Strict).row_count(), 200u);
    EXPECT_EQ(folder_names(folder.path()), std::vector<std::string>{"table.csv"});
}

// The journal of a run: a failed write is a failed run with the writer's message, logged as
// such, and leaves the folder as it was (an earlier journal untouched, no new file).
TEST(WriteFailures, JournalWriteFailureIsAFailedRunThatLeavesTheFolderAsItWas) {
    // The mappings live in a folder of their own, so the listing of the other folder shows just
    // the export and what the runs write.
    ScratchFolder mappings_folder;
    const MappingSet mappings = write_mappings(mappings_folder.path());
    ScratchFolder folder;
    const fs::path export_file = folder / "billing.xlsx";
    std::vector<ExportLine> lines;
    for (int i = 0; i < 12; ++i) {
        ExportLine line;
        line.order = num(5001 + i);
        line.ticket = num(100000555 + i);
        lines.push_back(line);
    }
    write_sheet(export_file, export_sheet(lines));
    const RunInputs inputs{export_file, mappings.customers, mappings.tax, mappings.items, std::nullopt};

    struct Logged {
        std::string output;
        bool success = true;
        std::string error;
    };
    std::vector<Logged> logged;
    // Copies the fields out of each entry, so they can be checked after the run. The vector is
    // captured by reference and has to outlive the logger.
    const RunLogger log = [&logged](const RunLogEntry& entry) {
        logged.push_back({entry.output_file, entry.success, entry.error_msg});
    };

    // A run without a fault comes first. It shows that the inputs are good, so later failures come
    // from the fault, and it leaves the earlier journal that must survive.
    const RunOutcome first = run_transform(inputs, {}, log);
    ASSERT_TRUE(first.success) << first.error_detail;
    const std::string first_journal = read_text(first.report->output_path);
    // Guards the size of the sample: with fewer export lines the journal could shrink to two fault
    // pieces or less.
    ASSERT_GT(first_journal.size(), 2 * WRITE_FAULT_PIECE);
    const std::vector<std::string> before = folder_names(folder.path());

    for (const FaultCase& fault : write_fault_cases()) {
        SCOPED_TRACE(fault.name);
        // Cleared for each fault, so the count of one entry below belongs to this run alone.
        logged.clear();
        // Declared outside the block, so the outcome can be checked once the fault has been
        // lifted.
        RunOutcome outcome;
        {
            ScopedWriteFault injected(fault);
            outcome = run_transform(inputs, {}, log);
        }
        EXPECT_FALSE(outcome.success);
        // Only the folder is pinned down here; the journal's own file name is left open.
        EXPECT_TRUE(outcome.error_detail.starts_with("Could not write " + path_to_utf8(folder.path())))
            << outcome.error_detail;
        EXPECT_NE(outcome.error_detail.find(system_text(fault.error)), std::string::npos)
            << outcome.error_detail;
        EXPECT_NE(outcome.summary.find("✗ TRANSFORMATION FAILED"), std::string::npos);
        EXPECT_NE(outcome.summary.find(outcome.error_detail), std::string::npos);
        // Exactly one entry for each run, and the lines below index it. The entry names no output
        // file, and its error equals the detail given to the caller.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_FALSE(logged[0].success);
        EXPECT_EQ(logged[0].output, "");
        EXPECT_EQ(logged[0].error, outcome.error_detail);
        EXPECT_EQ(folder_names(folder.path()), before);
        EXPECT_EQ(read_text(first.report->output_path), first_journal);
    }
}

}  // namespace
}  // namespace tallyport
