// The data layer's updates of the mapping files, where the windows' tests cannot easily reach:
// a history copy that cannot be written, and a restore in the very second of a history copy.
#include <gtest/gtest.h>

#include <cerrno>

#include "data/history.h"
#include "data/mapping/list_import.h"
#include "data/mapping/tax_mapping_save.h"
#include "data/mapping/version_restore.h"
#include "data/mapping_files.h"
#include "data/temp_home.h"
#include "engine/os/atomic_file.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport {
namespace {
namespace fs = std::filesystem;
using fixture::read_text;
using fixture::TempHome;
using fixture::txt;
using fixture::write_text;

const DateTime WHEN = *DateTime::from_fields(2025, 3, 4, 9, 5, 7);

class MappingUpdates : public ::testing::Test {
protected:
    TempHome home;
    void SetUp() override {
        set_local_clock_for_testing([] { return WHEN; });
    }

    void TearDown() override { set_write_fault_for_testing({}); }

    // The history folder's disk is full for this mapping file's copies, so none can be written
    // (a name taken meanwhile no longer stops one: it takes the next name).
    void block_history_copy(const char* prefix, const char* extension) {
        const fs::path folder = history_copy_path(prefix, extension).parent_path();
        const std::string start = prefix, end = extension;
        set_write_fault_for_testing([=](const fs::path& target, WriteStep, size_t) -> std::optional<int> {
            const std::string name = target.filename().string();
            if (target.parent_path() == folder && name.starts_with(start) && name.ends_with(end))
                return ENOSPC;
            return std::nullopt;
        });
    }
};

TEST_F(MappingUpdates, AHistoryCopyThatCannotBeWrittenLeavesTheUpdateStanding) {
    block_history_copy(TAX_MAPPING_PREFIX, ".xlsx");
    DataTable working({"City", "State"});
    working.append_row(std::vector<CellValue>{txt("Eau Claire"), txt("WI")});
    const TaxMappingSaved saved = save_tax_mapping(working);
    EXPECT_FALSE(saved.history_written);
    EXPECT_EQ(saved.user_copy, home.data_dir() / TAX_MAPPING_FILE);
    EXPECT_EQ(read_workbook(saved.user_copy).row_count(), 1u);

    block_history_copy(CUSTOMER_LIST_PREFIX, ".CSV");
    const fs::path list = home.scratch() / "customers.csv";
    write_text(list, "Customer ID,Customer Name\nC1,Acme\n");
    const ListImport imported = import_list(ListKind::Customers, list);
    EXPECT_EQ(imported.outcome, ListImport::Outcome::Imported);
    EXPECT_FALSE(imported.history_written);
    EXPECT_TRUE(imported.sizes_match());
    EXPECT_EQ(read_text(imported.dest), read_text(list));
}

TEST_F(MappingUpdates, RestoringThisSecondsHistoryCopyNeedsTheSameBytes) {
    const VersionedFile file{CUSTOMER_LIST_PREFIX, ".CSV", home.data_dir() / CUSTOMER_LIST_FILE,
                             "Customer ID"};
    const fs::path copy = history_copy_path(CUSTOMER_LIST_PREFIX, ".CSV");
    write_text(copy, "Customer ID\nold\n");
    VersionEntry version;
    version.filepath = copy;

    // Keeping the current file would have to overwrite the chosen version: nothing happens.
    write_text(file.dest_path, "Customer ID\ncurrent\n");
    try {
        restore_version(file, version);
        ADD_FAILURE() << "restored over an unkept current file";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("a history copy was written this second"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(read_text(file.dest_path), "Customer ID\ncurrent\n");
    EXPECT_EQ(read_text(copy), "Customer ID\nold\n");

    // When they hold the same bytes the current file is kept already, and the restore goes ahead.
    write_text(file.dest_path, "Customer ID\nold\n");
    EXPECT_NO_THROW(restore_version(file, version));
    EXPECT_EQ(read_text(file.dest_path), "Customer ID\nold\n");
}

}  // namespace
}  // namespace tallyport
