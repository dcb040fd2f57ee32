// The export read once for an action: kept while the file is the one read, read again once the
// file has been changed, replaced or removed.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/run/export_snapshot.h"
#include "engine/table/error.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

class ExportSnapshotTest : public ::testing::Test {
public:
    ScratchFolder work;
    fs::path export_file = work / "billing.xlsx";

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
             fs::last_write_time(t.export_file, fs::last_write_time(t.export_file) + std::chrono::seconds(3));
         },
         3},
        {"replaced by another file of the same size and time",
         [](ExportSnapshotTest& t) {
             const auto when = fs::last_write_time(t.export_file);
             const fs::path other = t.work / "other.xlsx";
             fs::copy_file(t.export_file, other);
             fs::last_write_time(other, when);
             fs::rename(other, t.export_file);
         },
         3},
    };
    for (const Change& change : changes) {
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

TEST_F(ExportSnapshotTest, ARemovedFileFailsAsAReadDoes) {
    write_export(2);
    const auto dropped = ExportSnapshot::read(export_file);
    fs::remove(export_file);
    EXPECT_FALSE(dropped->is_current());
    EXPECT_THROW(current_export(export_file, dropped), Error);
}

}  // namespace
}  // namespace tallyport
