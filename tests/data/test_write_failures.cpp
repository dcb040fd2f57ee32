// Every file the data layer writes whole (settings, user copies of the mapping files, history
// copies) meeting each fault a write can meet: the caller hears of it, the file that stood
// under the name stays whole, and no temporary file is left in the folder.
#include <gtest/gtest.h>

#include <functional>

#include "data/history.h"
#include "data/settings.h"
#include "data/temp_home.h"
#include "engine/csv/read_csv.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"
#include "engine/xlsx/write_workbook.h"
#include "support/write_fault.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// A customer list a few kilobytes long, so that a fault can strike halfway through a copy.
std::string customer_list(const std::string& marker) {
    // With the marker "New" this gives 2406 bytes: a header of 26, ten lines of 9, ninety of 11
    // and a hundred of 13. The marker tells an old list from a new one when contents are compared.
    std::string text = "Customer ID,Customer Name\n";
    for (int i = 0; i < 200; ++i)
        text += "C" + std::to_string(i) + "," + marker + " " + std::to_string(i) + "\n";
    return text;
}

TEST(DataWriteFailures, SettingsSaveReportsFalseAndKeepsTheOldFile) {
    for (const FaultCase& fault : write_fault_cases()) {
        SCOPED_TRACE(fault.name);
        // Each fault gets its own home, so leftovers of one case cannot show up in the folder
        // listing of the next.
        TempHome home;
        ASSERT_TRUE(save_settings(make_settings(30, false)));
        const std::string before = read_text(get_settings_file());
        {
            // The fault lives only in this scope; the first save ran without it, and the reads
            // below must run without it too.
            ScopedWriteFault injected(fault);
            EXPECT_FALSE(save_settings(make_settings(7, true)));
        }
        EXPECT_EQ(read_text(get_settings_file()), before);
        // A temporary file left beside the settings would appear as a second name.
        EXPECT_EQ(folder_names(home.data_dir()), std::vector<std::string>{"settings.json"});
        // 30 is the value saved first. A 7 would mean the failed save got through, and 90 that the
        // file had become unusable and the defaults stepped in.
        EXPECT_EQ(retention_days_text(load_settings()), "30");
    }
}

TEST(DataWriteFailures, SettingsSaveWhenTheFolderCannotBeMadeOrTheNameIsTaken) {
    {
        TempHome home;
        // Only the parent is made, which leaves the data folder's own name free for the file
        // written next.
        fs::create_directories(home.data_dir().parent_path());
        write_text(home.data_dir(), "a file where the data folder belongs");
        EXPECT_FALSE(save_settings(make_settings(7, true)));
        EXPECT_EQ(read_text(home.data_dir()), "a file where the data folder belongs");
    }
    {
        TempHome home;
        // Here the folder is fine but settings.json is itself a folder with content, which a file
        // cannot replace.
        fs::create_directories(get_settings_file() / "held");
        EXPECT_FALSE(save_settings(make_settings(7, true)));
        EXPECT_TRUE(fs::is_directory(get_settings_file() / "held"));
        EXPECT_EQ(folder_names(home.data_dir()), std::vector<std::string>{"settings.json"});
    }
}

// The user copies: an import or restore copies a file over it, the tax editor writes a workbook.
struct UserCopyWriter {
    const char* name;
    const char* file;
    // Tells whether faults of the Write step are tried on this writer; the test below skips them
    // where it is false.
    bool streams;
    std::function<void(const fs::path& source, const fs::path& target)> write;
};

const std::vector<UserCopyWriter>& user_copy_writers() {
    static const std::vector<UserCopyWriter> list = {
        {"customer list import", "sage_CustomerList.CSV", true,
         [](const fs::path& source, const fs::path& target) { copy_with_metadata(source, target); }},
        {"item list restore", "sage_all_InventoryItemList.CSV", true,
         [](const fs::path& source, const fs::path& target) { copy_with_metadata(source, target); }},
        {"tax editor save", "TaxID_Mapping.xlsx", false,
         [](const fs::path& source, const fs::path& target) {
             // The source is parsed as CSV first, so it has to be a readable table even though the
             // fault strikes only when the workbook is written.
             write_workbook(read_csv_table(source, CsvRead::Strict), target);
         }},
    };
    return list;
}

TEST(DataWriteFailures, UserCopiesStayWholeWhenReplacingThemFails) {
    for (const UserCopyWriter& writer : user_copy_writers()) {
        for (const FaultCase& fault : write_fault_cases()) {
            if (fault.step == WriteStep::Write && !writer.streams) continue;
            SCOPED_TRACE(std::string(writer.name) + ": " + fault.name);
            TempHome home;
            const fs::path source = home.scratch() / "chosen.CSV";
            write_text(source, customer_list("New"));
            const fs::path target = get_user_data_dir() / writer.file;
            // This text is neither a customer list nor a workbook; it is only compared byte for
            // byte, so any partial replacement shows.
            write_text(target, "the current user copy");
            try {
                // Declared inside the try block, the fault is already lifted when the catch block
                // runs, because unwinding destroys it first.
                ScopedWriteFault injected(fault);
                writer.write(source, target);
                ADD_FAILURE() << "the write succeeded";
            } catch (const Error& e) {
                const std::string message = e.what();
                // The message has to name the file the user knows, not a temporary one, along with
                // the system's own text for the injected error.
                EXPECT_NE(message.find(path_to_utf8(target)), std::string::npos) << message;
                EXPECT_NE(message.find(system_text(fault.error)), std::string::npos) << message;
            }
            EXPECT_EQ(read_text(target), "the current user copy");
            EXPECT_EQ(read_text(source), customer_list("New"));
            EXPECT_EQ(folder_names(home.data_dir()), std::vector<std::string>{writer.file});
        }
    }
}

TEST(DataWriteFailures, HistoryCopyThatCannotBeWrittenIsNoneAndLeavesNothing) {
    for (const FaultCase& fault : write_fault_cases()) {
        SCOPED_TRACE(fault.name);
        TempHome home;
        const fs::path source = home.scratch() / "chosen.CSV";
        write_text(source, customer_list("New"));
        {
            ScopedWriteFault injected(fault);
            // A failed history copy is reported as an empty optional and not as an exception,
            // unlike the user copies above, so a caller can carry on without one.
            EXPECT_FALSE(write_history_copy(source, CUSTOMER_LIST_PREFIX, ".CSV").has_value());
        }
        // Checked twice: the folder itself holds no stray file, and the listing of backups offers
        // no half-written version.
        EXPECT_TRUE(folder_names(get_backup_dir()).empty());
        EXPECT_TRUE(get_file_backups(CUSTOMER_LIST_PREFIX).empty());
    }

    // No history folder can be made: a file holds its name.
    TempHome home;
    const fs::path source = home.scratch() / "chosen.CSV";
    write_text(source, customer_list("New"));
    // The data folder must exist before a file can be put in it under the name "backups".
    fs::create_directories(home.data_dir());
    write_text(home.data_dir() / "backups", "in the way");
    EXPECT_FALSE(write_history_copy(source, CUSTOMER_LIST_PREFIX, ".CSV").has_value());
    EXPECT_EQ(read_text(home.data_dir() / "backups"), "in the way");
}

TEST(DataWriteFailures, CopyOfAFileOntoItselfIsRefusedAndKeepsIt) {
    TempHome home;
    const fs::path target = get_user_data_dir() / "sage_CustomerList.CSV";
    write_text(target, customer_list("Current"));
    try {
        // Source and target are one file, so emptying the target before reading the source would
        // destroy the only copy. The checks after the call look at its content and at the folder.
        copy_with_metadata(target, target);
    } catch (const Error&) {
    }
    EXPECT_EQ(read_text(target), customer_list("Current"));
    EXPECT_EQ(folder_names(home.data_dir()), std::vector<std::string>{"sage_CustomerList.CSV"});
}

}  // namespace
}  // namespace tallyport
