// History copies: their names, reading a stamp back, the version list, copies that keep the
// source's metadata, the start-up clean-up by age and Run Cleanup Now.
#include <gtest/gtest.h>

#include <set>

#include "data/history.h"
#include "data/settings.h"
#include "data/temp_home.h"

namespace tallyport {
namespace {
namespace fs = std::filesystem;
using fixture::read_text;
using fixture::TempHome;
using fixture::write_text;

// Time parts default to midnight. The optional from from_fields is dereferenced unchecked, so pass
// only dates and times that exist.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return *DateTime::from_fields(y, mo, d, h, mi, s);
}

// A set makes comparisons independent of the order in which directory_iterator yields entries,
// which is unspecified. Subfolders are included, so they count in the size checks below.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(HistoryStamp, NamesAndDisplay) {
    // Fields are zero-padded to a fixed width, so month 3 becomes 03 and second 7 becomes 07.
    EXPECT_EQ(history_stamp(at(2024, 3, 5, 14, 30, 7)), "20240305_143007");
    EXPECT_EQ(history_copy_name(CUSTOMER_LIST_PREFIX, at(2024, 3, 5, 14, 30, 7), ".CSV"),
              "sage_CustomerList_20240305_143007.CSV");
    EXPECT_EQ(history_display(at(2024, 3, 5, 14, 30, 7)), "Mar 05, 2024 at 02:30 PM");
    // The edges of the 12-hour clock: hour 0 is shown as 12 AM and hour 12 as 12 PM. Seconds are
    // left out of the display.
    EXPECT_EQ(history_display(at(2023, 12, 31, 0, 5)), "Dec 31, 2023 at 12:05 AM");
    EXPECT_EQ(history_display(at(2023, 1, 1, 12, 0)), "Jan 01, 2023 at 12:00 PM");
}

TEST(HistoryStamp, ReadFromNames) {
    struct Case {
        const char* name;
        std::optional<DateTime> stamp;
    };
    // The last two underscores mark the date and the time, and the time ends at the first dot. In
    // x_20240305_143007_extra.CSV the two parts are therefore 143007 and extra, which give no
    // stamp. The fields must also form a real date: 29 February is accepted for 2024 and refused
    // for 2023.
    const Case cases[] = {
        {"sage_CustomerList_20240305_143007.CSV", at(2024, 3, 5, 14, 30, 7)},
        {"sage_all_InventoryItemList_20231231_235959.CSV", at(2023, 12, 31, 23, 59, 59)},
        {"TaxID_Mapping_20240229_000000.xlsx", at(2024, 2, 29)},
        {"x_20240305_143007", at(2024, 3, 5, 14, 30, 7)},         // no extension
        {"x_20240305_143007.tar.gz", at(2024, 3, 5, 14, 30, 7)},  // time up to the first "."
        {"_20240305_143007.CSV", at(2024, 3, 5, 14, 30, 7)},      // empty prefix
        {"sage_CustomerList_19990305_143007.CSV", std::nullopt},  // no "_20"
        {"notes_2024.txt", std::nullopt},                         // fewer than two underscores
        {"20240305_143007.CSV", std::nullopt},                    // only one underscore
        {"x_20230229_120000.CSV", std::nullopt},                  // no 29 February in 2023
        {"x_20240305_246000.CSV", std::nullopt},                  // hour 24
        {"x_20240305_14300.CSV", std::nullopt},                   // short time
        {"x_20240305_143007_extra.CSV", std::nullopt},            // last two underscores decide
        {"x_2024030a_143007.CSV", std::nullopt},
        {"x_20240305_1430 7.CSV", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_history_stamp(c.name), c.stamp) << c.name;
}

class HistoryFolder : public ::testing::Test {
protected:
    TempHome home;
    // Member order matters: home is declared first and so constructed first, which makes
    // get_backup_dir() resolve inside the temporary home. Swapped, it would create and use the
    // folder of the real one.
    fs::path backups = get_backup_dir();
    void put(const std::string& name, const std::string& content = "x") {
        write_text(backups / name, content);
    }
};

// The stamps are put in the order January, March, February, so neither creation order nor its
// reverse gives the expected list.
TEST_F(HistoryFolder, BackupsOfOnePrefixNewestFirst) {
    put("sage_CustomerList_20240101_090000.CSV", "old");
    put("sage_CustomerList_20240301_090000.CSV", "newest!");
    put("sage_CustomerList_20240201_090000.xlsx");  // any extension with the prefix
    put("sage_CustomerList_notes.txt");             // no stamp
    put("sage_all_InventoryItemList_20240401_090000.CSV");
    // This folder's stamp is the latest of the prefix, so it would head the list if directories
    // were not left out.
    fs::create_directory(backups / "sage_CustomerList_20240501_090000.CSV");  // a folder has no size

    const auto versions = get_file_backups(CUSTOMER_LIST_PREFIX);
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[0].filename, "sage_CustomerList_20240301_090000.CSV");
    EXPECT_EQ(versions[1].filename, "sage_CustomerList_20240201_090000.xlsx");
    EXPECT_EQ(versions[2].filename, "sage_CustomerList_20240101_090000.CSV");
    EXPECT_EQ(versions[0].filepath, backups / versions[0].filename);
    EXPECT_EQ(versions[0].timestamp, at(2024, 3, 1, 9));
    EXPECT_EQ(versions[0].display, "Mar 01, 2024 at 09:00 AM");
    // The byte length of "newest!".
    EXPECT_EQ(versions[0].size, 7u);
    EXPECT_FALSE(versions[0].is_bundled);
}

TEST_F(HistoryFolder, TaxMappingHistoryListsOnlyXlsx) {
    put("TaxID_Mapping_20240101_090000.xlsx");
    // The extension is compared with its case: .XLSX is left out although its stamp is newer than
    // that of the listed file.
    put("TaxID_Mapping_20240201_090000.XLSX");
    put("TaxID_Mapping_20240301_090000.CSV");
    const auto versions = get_tax_mapping_backups();
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].filename, "TaxID_Mapping_20240101_090000.xlsx");
}

TEST_F(HistoryFolder, HistoryCopyKeepsBytesModificationTimeAndPermissions) {
    const fs::path src = home.scratch() / "chosen.CSV";
    // UTF-8 bytes and CR LF line ends, which a copy that converted text would alter.
    write_text(src, std::string("Customer ID,Customer Name\r\nC1,\xC3\x84rla\r\n"));
    // Forty days back, so a copy that simply got the current time could not match by chance.
    const auto mtime = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
    fs::last_write_time(src, mtime);
    fs::permissions(src, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The stamp in the name comes from this clock and not from the source's modification time:
    // 2024-06-07 08:09:10 gives 20240607_080910.
    set_local_clock_for_testing([] { return at(2024, 6, 7, 8, 9, 10); });
    const auto copy = write_history_copy(src, CUSTOMER_LIST_PREFIX, ".CSV");
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, backups / "sage_CustomerList_20240607_080910.CSV");
    EXPECT_EQ(read_text(*copy), read_text(src));
    // As the system keeps it: Windows' C runtime sets whole seconds.
    EXPECT_EQ(fs::last_write_time(*copy), fs::last_write_time(src));
    // Shows that the source really was set back. If both files carried the current time, the
    // equality above could hold without anything having been kept.
    EXPECT_LT(fs::last_write_time(src), mtime + std::chrono::seconds(1));
    EXPECT_EQ(fs::status(*copy).permissions(), fs::status(src).permissions());
    EXPECT_EQ(names_in(backups).size(), 1u) << "no temporary file is left behind";

    // Copies made within the same second never replace one another: each takes the next
    // version name, which still carries the stamp, and the later copy is listed first.
    write_text(src, "later");
    EXPECT_EQ(write_history_copy(src, CUSTOMER_LIST_PREFIX, ".CSV"),
              backups / "sage_CustomerList_20240607_080910.v2.CSV");
    write_text(src, "latest");
    // The clock stands still, so all the copies ask for the same name and the number goes on from
    // v2 to v3.
    EXPECT_EQ(write_history_copy(src, CUSTOMER_LIST_PREFIX, ".CSV"),
              backups / "sage_CustomerList_20240607_080910.v3.CSV");
    EXPECT_EQ(read_text(*copy), read_text(backups / "sage_CustomerList_20240607_080910.CSV"));
    EXPECT_EQ(read_text(backups / "sage_CustomerList_20240607_080910.v2.CSV"), "later");
    std::vector<std::string> listed;
    for (const VersionEntry& v : get_file_backups(CUSTOMER_LIST_PREFIX)) listed.push_back(v.filename);
    // The three stamps are equal, so sorting by time alone would leave the order open. The version
    // breaks the tie, and the name without a version counts as the oldest.
    EXPECT_EQ(listed, (std::vector<std::string>{"sage_CustomerList_20240607_080910.v3.CSV",
                                                "sage_CustomerList_20240607_080910.v2.CSV",
                                                "sage_CustomerList_20240607_080910.CSV"}));
}

TEST(HistoryCopyNames, TheNameAfterATakenOneKeepsStampAndExtension) {
    const fs::path folder = "/h";
    // A name without a version counts as the first, so its successor is v2. The step from v9 to
    // v10 shows that the version is raised as a number, not as a single digit.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"sage_CustomerList_20240607_080910.CSV", "sage_CustomerList_20240607_080910.v2.CSV"},
        {"sage_CustomerList_20240607_080910.v2.CSV", "sage_CustomerList_20240607_080910.v3.CSV"},
        {"TaxID_Mapping_20240607_080910.v9.xlsx", "TaxID_Mapping_20240607_080910.v10.xlsx"},
    };
    for (const auto& [taken, next] : cases) {
        const fs::path after = history_copy_path_after(folder / taken);
        EXPECT_EQ(after, folder / next);
        // The added version sits behind the first dot, where reading the time stops: 080910.v2.CSV
        // still gives 080910.
        EXPECT_EQ(parse_history_stamp(after.filename().string()), parse_history_stamp(taken)) << next;
    }
}

TEST_F(HistoryFolder, HistoryCopyOfAMissingFileGivesNothing) {
    // A missing source is reported by an empty result, not by an exception, and the next check
    // shows that no partial file stays in the folder.
    EXPECT_FALSE(write_history_copy(home.scratch() / "gone.CSV", CUSTOMER_LIST_PREFIX, ".CSV"));
    EXPECT_TRUE(names_in(backups).empty());
}

TEST_F(HistoryFolder, HistoryCopyWithoutAHistoryFolderGivesNothing) {
    const fs::path src = home.scratch() / "chosen.CSV";
    write_text(src, "a");
    // The fixture has already created the history folder, so it is removed before a file can take
    // its name. Here too the failure comes back as an empty result.
    fs::remove_all(backups);
    write_text(backups, "a file where the history folder should be");
    EXPECT_FALSE(write_history_copy(src, CUSTOMER_LIST_PREFIX, ".CSV"));
}

// SetUp runs before each test body, so each test starts with the same seven entries: six files and
// a folder. No settings are stored, and the 90-day default applies until a test saves its own.
// From 2024-04-10 12:00:00, 90 days back is 2024-01-11 12:00:00: 20 days in January, 29 in
// February, 31 in March and 10 in April.
class StartupCleanup : public HistoryFolder {
protected:
    void SetUp() override {
        set_local_clock_for_testing([] { return at(2024, 4, 10, 12, 0, 0); });
        put("sage_CustomerList_20240111_120000.CSV");  // exactly 90 days back: stays
        put("sage_CustomerList_20240111_115959.CSV");  // one second older: goes
        put("someone_elses_20200101_000000.dat");      // any prefix
        put("sage_CustomerList_20240409_120000.CSV");  // recent
        put("old_copy_without_stamp.CSV");
        put("broken_20xx_stamp.CSV");  // "_20" but no valid stamp
        fs::create_directory(backups / "folder_20200101_000000");
    }
    // Takes raw JSON text, so tests can store values of the wrong type or out of range.
    void save(const std::string& json) { write_text(get_settings_file(), json); }
};

TEST_F(StartupCleanup, DeletesStampsStrictlyBeforeTheCutOffOfAnyPrefix) {
    // The two are the copy one second past the cut-off and the .dat file from 2020. The folder
    // stays in spite of its old stamp.
    EXPECT_EQ(cleanup_old_backups(), 2);
    EXPECT_EQ(names_in(backups),
              (std::set<std::string>{"sage_CustomerList_20240111_120000.CSV",
                                     "sage_CustomerList_20240409_120000.CSV", "old_copy_without_stamp.CSV",
                                     "broken_20xx_stamp.CSV", "folder_20200101_000000"}));
}

TEST_F(StartupCleanup, UsesTheStoredRetention) {
    save(R"({"backup_retention_days": 1, "auto_cleanup_enabled": true})");
    // The cut-off is now 2024-04-09 12:00:00. The copy stamped exactly then stays, while the one
    // from 2024-01-11 12:00:00 goes with the two older files.
    EXPECT_EQ(cleanup_old_backups(), 3);
    EXPECT_TRUE(fs::exists(backups / "sage_CustomerList_20240409_120000.CSV"));
}

TEST_F(StartupCleanup, SwitchedOffByAnyFalsyValue) {
    for (const char* off : {"false", "0", "null", "\"\""}) {
        // With a retention of one day three files would be due, so a result of 0 can only come
        // from the switch.
        save(std::string(R"({"backup_retention_days": 1, "auto_cleanup_enabled": )") + off + "}");
        EXPECT_EQ(cleanup_old_backups(), 0) << off;
    }
    EXPECT_EQ(names_in(backups).size(), 7u);
}

TEST_F(StartupCleanup, RetentionThatIsNotANumberFailsAndDeletesNothing) {
    save(R"({"backup_retention_days": "ninety"})");
    EXPECT_ANY_THROW(cleanup_old_backups());
    // A valid JSON number, but far beyond any integer day count. It must fail rather than turn
    // into some arbitrary cut-off.
    save(R"({"backup_retention_days": 1e300})");
    EXPECT_ANY_THROW(cleanup_old_backups());
    EXPECT_EQ(names_in(backups).size(), 7u);
}

TEST_F(StartupCleanup, RunCleanupNowDeletesEveryNameWithTwentyButNoFolders) {
    save(R"({"auto_cleanup_enabled": false})");
    EXPECT_EQ(cleanup_old_backups(), 0);
    // Neither the retention nor the automatic switch holds this back. It takes the recent copy and
    // also broken_20xx_stamp.CSV, whose name contains "_20" without a readable stamp.
    EXPECT_EQ(delete_all_history_files(), 5);
    EXPECT_EQ(names_in(backups),
              (std::set<std::string>{"old_copy_without_stamp.CSV", "folder_20200101_000000"}));
}

}  // namespace
}  // namespace tallyport
