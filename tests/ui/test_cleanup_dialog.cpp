// The Version History Cleanup dialog: the stored settings, the checks of the days entry, Save,
// and Run Cleanup Now with the reopened dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <filesystem>

#include "data/settings.h"
#include "data/temp_home.h"
#include "fake_prompts.h"
#include "qt_app_fixture.h"
#include "ui/dialogs/cleanup_dialog.h"
#include "ui_test_files.h"

namespace tallyport {
namespace {
namespace fs = std::filesystem;
using fixture::lf_line_ends;
using fixture::read_text;
using fixture::write_text;

// Opens the cleanup dialog on a temporary home folder and checks what it shows, what it writes to
// settings.json and which files of the backups folder it deletes. Each test puts its settings and
// history files in place before opening the dialog, because the dialog's texts are compared with
// what was on disk then. Messages and questions go to the scripted prompts, where an unscripted
// question counts as No. Visible windows are closed after each test, so the search for the open
// dialog cannot find one from an earlier test.
class CleanupDialogTest : public ::testing::Test {
protected:
    // Widgets need a QApplication, so it is made before the first test of the suite; later calls
    // get the same one.
    static void SetUpTestSuite() { fixture::qt_app(); }
    // Runs while the members still exist, so closing dialogs still find the temporary home and the
    // prompts in place.
    void TearDown() override { fixture::close_all_windows(); }

    // Makes the folder when needed but not the file: callers write to the returned path, make a
    // folder of it or ask whether it exists.
    fs::path history(const std::string& name) {
        fs::create_directories(home_.data_dir() / "backups");
        return home_.data_dir() / "backups" / name;
    }
    fs::path settings_file() const { return home_.data_dir() / "settings.json"; }
    // Gives null when no cleanup dialog is visible, since value(0) on an empty list returns a
    // default value.
    CleanupDialog* the_open_dialog() const { return fixture::visible_windows<CleanupDialog>().value(0); }

    fixture::TempHome home_;
    fixture::FakePrompts prompts_;
};

TEST_F(CleanupDialogTest, ShowsTheStoredSettingsAndWhatTheHistoryFolderHolds) {
    fs::create_directories(home_.data_dir());
    write_text(settings_file(), "{\"backup_retention_days\": 45, \"auto_cleanup_enabled\": false}");
    // With the next file this makes 1048576 + 262144 = 1310720 bytes, which is 1.25 times 1048576:
    // exactly halfway between two values of one decimal.
    write_text(history("sage_CustomerList_20240101_100000.CSV"), std::string(1048576, 'a'));
    write_text(history("notes.txt"), std::string(262144, 'b'));   // no stamp: counted all the same
    fs::create_directories(history("a_folder_20240101_100000"));  // folders are not counted

    CleanupDialog* dialog = show_cleanup_settings(nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Version History Cleanup");
    EXPECT_FALSE(dialog->enabled_box()->isChecked());
    EXPECT_EQ(dialog->days_entry()->text(), "45");
    // 1.25 MB exactly: a half rounds to even.
    EXPECT_EQ(dialog->count_line()->text(), "Version history: 2 saved version(s) (1.2 MB)");
    EXPECT_TRUE(
        fixture::label_texts(dialog).contains("\u2713 Current files and bundled defaults are never deleted"));
}

TEST_F(CleanupDialogTest, WithoutASettingsFileTheDefaultsAreShown) {
    CleanupDialog* dialog = show_cleanup_settings(nullptr);
    EXPECT_TRUE(dialog->enabled_box()->isChecked());
    EXPECT_EQ(dialog->days_entry()->text(), "90");
    EXPECT_EQ(dialog->count_line()->text(), "Version history: 0 saved version(s) (0.0 MB)");
}

TEST_F(CleanupDialogTest, PresetsOnlyFillTheEntry) {
    CleanupDialog* dialog = show_cleanup_settings(nullptr);
    for (const char* preset : {"30 days", "60 days", "90 days"}) {
        fixture::button_named(dialog, preset)->click();
        // Takes the part before the space: "30 days" must put "30" in the entry.
        EXPECT_EQ(dialog->days_entry()->text(), QString(preset).section(' ', 0, 0));
    }
    // Choosing a preset writes nothing to disk; the value is stored only by saving.
    EXPECT_FALSE(fs::exists(settings_file()));
    EXPECT_TRUE(prompts_.shown.isEmpty());
}

TEST_F(CleanupDialogTest, EntriesThatAreNotAWholeNumberOfDaysAreRefused) {
    // A number below 1 and a text that is no whole number get different messages. The last entry
    // is too long for a 64-bit integer, yet it still counts as a number below 1. Spaces inside the
    // entry are refused, while those around it are accepted, as the next test shows.
    const struct {
        const char* entry;
        const char* text;
    } cases[] = {
        {"0", "Days must be at least 1"},       {"-5", "Days must be at least 1"},
        {"abc", "Please enter a valid number"}, {"30.5", "Please enter a valid number"},
        {"", "Please enter a valid number"},    {"  ", "Please enter a valid number"},
        {"4 5", "Please enter a valid number"}, {"-99999999999999999999", "Days must be at least 1"}};
    CleanupDialog* dialog = show_cleanup_settings(nullptr);
    for (const auto& c : cases) {
        dialog->days_entry()->setText(c.entry);
        // One dialog serves all cases, as a refused entry leaves it open; the record is emptied so
        // that each case must show exactly one message.
        prompts_.clear();
        dialog->save_and_close();
        ASSERT_EQ(prompts_.shown.size(), 1) << c.entry;
        EXPECT_EQ(prompts_.last().kind, "error");
        EXPECT_EQ(prompts_.last().title, "Invalid");
        EXPECT_EQ(prompts_.last().text, c.text) << c.entry;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(fs::exists(settings_file()));
    }
}

TEST_F(CleanupDialogTest, SaveStoresExactlyTheTwoSettingsAndCloses) {
    fs::create_directories(home_.data_dir());
    // The extra key is there to be dropped: saving writes the known settings and does not carry
    // over unknown ones.
    write_text(settings_file(), "{\"backup_retention_days\": 90, \"extra\": 1}");
    CleanupDialog* dialog = show_cleanup_settings(nullptr);
    // The pointer turns null if the dialog is deleted, so the check below accepts both a dialog
    // that is gone and one that is only hidden.
    QPointer<CleanupDialog> guard = dialog;
    dialog->days_entry()->setText("  45 ");
    dialog->enabled_box()->setChecked(false);
    dialog->save_and_close();

    EXPECT_EQ(prompts_.last().title, "Saved");
    EXPECT_EQ(prompts_.last().text, "Settings saved.");
    EXPECT_TRUE(!guard || !guard->isVisible());
    const AppSettings stored = load_settings();
    // Compares all stored values with a fresh set for 45 days and cleanup off, so a leftover key
    // would fail the test too.
    EXPECT_EQ(stored.values, make_settings(45, false).values);
}

TEST_F(CleanupDialogTest, SaveKeepsTheSharedLedgerChoice) {
    fs::create_directories(home_.data_dir());
    // Of the two keys here only ledger_file may survive the save. The file says nothing about
    // automatic cleanup, so its default, true, is written.
    write_text(settings_file(), R"({"ledger_file": "/office/conversions.sqlite", "extra": 1})");
    CleanupDialog* dialog = show_cleanup_settings(nullptr);
    dialog->days_entry()->setText("45");
    dialog->save_and_close();
    ASSERT_EQ(prompts_.last().title, "Saved");
    // Line ends are made alike first, so the exact text can be compared on every platform.
    EXPECT_EQ(lf_line_ends(read_text(settings_file())),
              "{\n  \"backup_retention_days\": 45,\n  \"auto_cleanup_enabled\": true,\n"
              "  \"ledger_file\": \"/office/conversions.sqlite\"\n}");
}

TEST_F(CleanupDialogTest, ASaveThatFailsKeepsTheDialogOpen) {
    fs::create_directories(settings_file());  // a folder where the file should go
    CleanupDialog* dialog = show_cleanup_settings(nullptr);
    dialog->save_and_close();
    // The title tells the failures apart: "Invalid" would mean the days were refused, "Error" that
    // they passed and the writing failed.
    EXPECT_EQ(prompts_.last().title, "Error");
    EXPECT_EQ(prompts_.last().text, "Could not save settings.");
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(CleanupDialogTest, RunCleanupNowDeletesEveryStampedNameAndReopensWithTheStoredSettings) {
    fs::create_directories(home_.data_dir());
    write_text(settings_file(), "{\"backup_retention_days\": 90, \"auto_cleanup_enabled\": false}");
    write_text(history("sage_CustomerList_20991231_235959.CSV"), "new");  // age does not matter
    // Deletion goes by "_20" in the name and not by a valid date stamp, so this file goes as well,
    // and the question counts 2 of the 3 files.
    write_text(history("TaxID_Mapping_2024.xlsx"), "no valid stamp, but _20");
    write_text(history("kept.txt"), "no _20 in the name");

    QPointer<CleanupDialog> first = show_cleanup_settings(nullptr);
    first->days_entry()->setText("7");  // not saved: gone after the reopening
    prompts_.yes_no_answers = {true};
    first->run_cleanup_now();

    // One question and one result: the dialog reopens without a message of its own.
    ASSERT_EQ(prompts_.shown.size(), 2);
    EXPECT_EQ(prompts_.shown[0].kind, "confirm_delete");
    EXPECT_EQ(prompts_.shown[0].text,
              "Delete all 2 saved version(s)? Your current files and bundled defaults are kept. "
              "This cannot be undone.");
    EXPECT_EQ(prompts_.last().title, "Cleanup Complete");
    EXPECT_EQ(prompts_.last().text, "Deleted 2 backup version(s).");
    EXPECT_TRUE(fs::exists(history("kept.txt")));
    EXPECT_FALSE(fs::exists(history("TaxID_Mapping_2024.xlsx")));
    // The old dialog may already be deleted or only be hidden; either way the one found next must
    // be another object.
    EXPECT_TRUE(!first || !first->isVisible());
    CleanupDialog* reopened = the_open_dialog();
    ASSERT_NE(reopened, nullptr);
    EXPECT_NE(reopened, first.data());
    // The stored 90 is back and not the typed 7, because the new dialog reads the settings from
    // disk.
    EXPECT_EQ(reopened->days_entry()->text(), "90");
    EXPECT_FALSE(reopened->enabled_box()->isChecked());
    EXPECT_EQ(reopened->count_line()->text(), "Version history: 1 saved version(s) (0.0 MB)");

    // Nothing left to delete: nothing to ask either.
    prompts_.clear();
    // kept.txt is still counted in the line above, which takes in every file, but has no "_20" in
    // its name. So there is nothing to delete, and the message comes without a question.
    reopened->run_cleanup_now();
    ASSERT_EQ(prompts_.shown.size(), 1);
    EXPECT_EQ(prompts_.last().text, "No backup versions found.");
}

TEST_F(CleanupDialogTest, RunCleanupNowAnsweredNoDeletesNothingAndKeepsTheDialog) {
    write_text(history("sage_CustomerList_20240101_100000.CSV"), "a");
    write_text(history("sage_all_InventoryItemList_20250101_100000.CSV"), "b");
    write_text(history("TaxID_Mapping_20250601_100000.xlsx"), "c");

    CleanupDialog* dialog = show_cleanup_settings(nullptr);
    dialog->days_entry()->setText("7");
    dialog->run_cleanup_now();  // unscripted: the answer is No, as the box's default is

    ASSERT_EQ(prompts_.shown.size(), 1);
    EXPECT_EQ(prompts_.last().kind, "confirm_delete");
    EXPECT_EQ(prompts_.last().text,
              "Delete all 3 saved version(s)? Your current files and bundled defaults are kept. "
              "This cannot be undone.");
    for (const char* name :
         {"sage_CustomerList_20240101_100000.CSV", "sage_all_InventoryItemList_20250101_100000.CSV",
          "TaxID_Mapping_20250601_100000.xlsx"})
        EXPECT_TRUE(fs::exists(history(name))) << name;
    // After a No the same dialog stays; a reopened one would have lost the 7 typed into it.
    EXPECT_EQ(the_open_dialog(), dialog);
    EXPECT_EQ(dialog->days_entry()->text(), "7");  // the unsaved edit is still there
}

}  // namespace
}  // namespace tallyport
