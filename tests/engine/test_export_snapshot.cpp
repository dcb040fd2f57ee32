// The export read once for an action: kept while the file is the one read, read again once the
// file has been changed, replaced or removed.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/run/export_snapshot.h"
#include "engine/run/transform_run.h"
#include "engine/table/error.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Writes small workbooks to a scratch folder, reads them into snapshots and then disturbs the
// file, to pin down when a snapshot may stand in for a new read. current_export hands back the
// same shared pointer while the path and the file match, so the tests compare pointers to tell
// reuse from a read. The run test goes through run_transform instead and tells the two apart by
// the invoice count and a ticket number in the journal. The folder is declared before the export
// path because that path's initializer uses it.
class ExportSnapshotTest : public ::testing::Test {
public:
    ScratchFolder work;
    fs::path export_file = work / "billing.xlsx";

    // Each line gets its own order and ticket, so rows and invoices both number `orders`: 3 gives
    // orders 5000 to 5002 and tickets 90000 to 90002.
    void write_export(int orders) {
        std::vector<ExportLine> lines;
        for (int i = 0; i < orders; ++i) {
            ExportLine line;
            line.order = num(5000 + i);
            line.ticket = num(90000 + i);
            lines.push_back(line);
        }
        write_sheet(export_file, export_sheet(lines));
    }
};

TEST_F(ExportSnapshotTest, AnUnchangedFileIsNotReadAgain) {
    write_export(3);
    const auto first = ExportSnapshot::read(export_file);
    EXPECT_TRUE(first->is_current());
    EXPECT_EQ(current_export(export_file, first), first);
    // Another path, or no earlier read, reads the file.
    EXPECT_NE(current_export(export_file, nullptr), first);
    // The "." makes this the same file under another spelling, and that alone is enough to cause a
    // new read.
    EXPECT_NE(current_export(fs::path(work / ".") / "billing.xlsx", first), first);
}

TEST_F(ExportSnapshotTest, AChangedFileIsReadAgain) {
    struct Change {
        const char* what;
        std::function<void(ExportSnapshotTest&)> make;
        int expected_rows;
    };
    const Change changes[] = {
        {"exported again, other size", [](ExportSnapshotTest& t) { t.write_export(5); }, 5},
        {"only the modification time",
         [](ExportSnapshotTest& t) {
             // The content stays as it was, hence still 3 rows; a step of 3 seconds also shows on
             // file systems that store times in steps of 2 seconds.
             fs::last_write_time(t.export_file, fs::last_write_time(t.export_file) + std::chrono::seconds(3));
         },
         3},
        {"replaced by another file of the same size and time",
         [](ExportSnapshotTest& t) {
             const auto when = fs::last_write_time(t.export_file);
             const fs::path other = t.work / "other.xlsx";
             fs::copy_file(t.export_file, other);
             // Giving the copy the old time before the rename leaves size and time equal, so this
             // case passes only if is_current looks at more than those two.
             fs::last_write_time(other, when);
             fs::rename(other, t.export_file);
         },
         3},
    };
    for (const Change& change : changes) {
        // Written afresh for each case, so the 5 rows or the shifted time of one do not carry into
        // the next.
        write_export(3);
        const auto dropped = ExportSnapshot::read(export_file);
        change.make(*this);
        EXPECT_FALSE(dropped->is_current()) << change.what;
        const auto now = current_export(export_file, dropped);
        EXPECT_NE(now, dropped) << change.what;
        EXPECT_EQ(now->table().row_count(), size_t(change.expected_rows)) << change.what;
        EXPECT_TRUE(now->is_current()) << change.what;
    }
}

// The run converts and reports from the table it is handed while the file is the one that table
// was read from: here a table that differs from the file's content shows which one was used.
TEST_F(ExportSnapshotTest, ARunTakesTheActionsTableOnlyWhileTheFileIsUnchanged) {
    const MappingSet mappings = write_mappings(work.path());
    write_export(1);
    // The copy grows to orders 5000 and 6001 to 6003 with tickets 90000 and 70001 to 70003, while
    // the file keeps its single order.
    DataTable handed = ExportSnapshot::read(export_file)->table();
    for (int i = 1; i < 4; ++i) {
        handed.append_row(handed.row(0));
        handed.at(size_t(i), handed.column_index("Order")) = num(6000 + i);
        handed.at(size_t(i), handed.column_index("Ticket")) = num(70000 + i);
    }
    const auto run_with = [&](std::shared_ptr<const ExportSnapshot> snapshot) {
        RunInputs inputs{export_file, mappings.customers, mappings.tax, mappings.items, std::nullopt};
        inputs.export_read = std::move(snapshot);
        return run_transform(inputs, {}, {});
    };
    // Taken once, before the time is moved, so the second snapshot below carries an identity the
    // file no longer has.
    const auto identity = identify_file(export_file);
    const RunOutcome taken = run_with(std::make_shared<const ExportSnapshot>(export_file, identity, handed));
    ASSERT_TRUE(taken.success) << taken.error_detail;
    EXPECT_EQ(taken.report->total_invoices, 4);  // the report's figures
    EXPECT_NE(read_text(taken.report->output_path).find(",70003,"), std::string::npos);  // the journal

    fs::last_write_time(export_file, fs::last_write_time(export_file) + std::chrono::seconds(5));
    const RunOutcome reread = run_with(std::make_shared<const ExportSnapshot>(export_file, identity, handed));
    ASSERT_TRUE(reread.success) << reread.error_detail;
    EXPECT_EQ(reread.report->total_invoices, 1);
    // Ticket 70003 is only in the handed table; its absence shows that the journal, like the
    // report, came from the file.
    EXPECT_EQ(read_text(reread.report->output_path).find(",70003,"), std::string::npos);
}

TEST_F(ExportSnapshotTest, ARemovedFileFailsAsAReadDoes) {
    write_export(2);
    const auto dropped = ExportSnapshot::read(export_file);
    fs::remove(export_file);
    // Asking about a missing file answers false without throwing; only the attempt to read it
    // again throws.
    EXPECT_FALSE(dropped->is_current());
    EXPECT_THROW(current_export(export_file, dropped), Error);
}

}  // namespace
}  // namespace tallyport
