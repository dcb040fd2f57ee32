// The version history dialogs: the list of versions, restore (with the current file kept in the
// history first) and delete.
#include <gtest/gtest.h>

#include <QLayout>
#include <QListWidget>
#include <QPointer>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "data/history.h"
#include "data/temp_home.h"
#include "engine/os/atomic_file.h"
#include "fake_prompts.h"
#include "qt_app_fixture.h"
#include "ui/dialogs/data_management_dialog.h"
#include "ui/dialogs/version_history_dialog.h"
#include "ui/path_text.h"
#include "ui_test_files.h"

namespace tallyport {
namespace {
namespace fs = std::filesystem;
using fixture::read_text;
using fixture::write_text;

// Checks the version history dialog against real files in a temporary home, with scripted answers
// and a fixed clock. A test first writes shipped, user and history files, then opens the dialog
// through Data Management, selects a row and calls restore or delete. Results are read from the
// files on disk, the recorded prompts, the shared MappingFiles and the windows still open. The
// files have to exist before the dialog is opened, since the paths are loaded and the versions
// listed at that point. Row 0 is the shipped default when there is one, otherwise the newest
// history copy.
const char* BUNDLED = "\U0001F4E6 Bundled Default (Original)";

// Each test gets a new instance, so the home, prompts and paths are not carried over from one test
// to the next.
class VersionHistoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fixture::qt_app(); }
    // The fixed time becomes the stamp of a copy kept during a restore: 09:00:00 on 1 June 2024
    // gives names ending in _20240601_090000.
    void SetUp() override { fixture::set_clock(2024, 6, 1, 9, 0, 0); }
    // Runs before the members are destroyed, so the windows close while files_ and home_ still
    // exist.
    void TearDown() override { fixture::close_all_windows(); }

    fs::path shipped(const std::string& name) const { return home_.resources() / "mapping" / name; }
    // Creates the data folder as a side effect but not the file, so calling it to read or test a
    // path does not make a user copy.
    fs::path user_copy(const std::string& name) const {
        fs::create_directories(home_.data_dir());
        return home_.data_dir() / name;
    }
    // Creates the backups folder but not the named file. Tests also use it to work out the name a
    // kept copy should have.
    fs::path history(const std::string& name) {
        fs::create_directories(home_.data_dir() / "backups");
        return home_.data_dir() / "backups" / name;
    }
    // Needs a dialog that has a list; list() is null when there are no versions at all.
    QStringList lines(const VersionHistoryDialog* dialog) const {
        QStringList out;
        for (int i = 0; i < dialog->list()->count(); ++i) out << dialog->list()->item(i)->text();
        return out;
    }
    void select(VersionHistoryDialog* dialog, int row) { dialog->list()->setCurrentRow(row); }

    // The customer list's history over a Data Management dialog, as its button opens it.
    VersionHistoryDialog* customer_history() {
        // Has to come after the test's files are written, since it decides between user copy and
        // shipped file, and before the dialog takes files_.
        load_default_paths(files_);
        dm_ = show_data_management(nullptr, files_, {});
        dm_->show_cust_history();
        // value(0) gives null instead of failing when no history window opened, so callers can
        // assert on it.
        return fixture::visible_windows<VersionHistoryDialog>().value(0);
    }
    VersionHistoryDialog* tax_history() {
        load_default_paths(files_);
        dm_ = show_data_management(nullptr, files_, {});
        dm_->show_tax_history();
        return fixture::visible_windows<VersionHistoryDialog>().value(0);
    }
    // directory_iterator throws if the backups folder does not exist, so it has to be there by the
    // time this is called. The names are sorted because the iteration order is unspecified.
    std::vector<std::string> backup_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(home_.data_dir() / "backups"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fixture::TempHome home_;
    fixture::FakePrompts prompts_;
    // Shared with the dialog: a restore updates it, and tests read it afterwards to see which file
    // is now in use.
    MappingFiles files_;
    // Turns null by itself when the dialog is deleted, so it can still be tested after a restore
    // has closed it.
    QPointer<DataManagementDialog> dm_;
};

TEST_F(VersionHistoryTest, ListsTheShippedDefaultFirstThenHistoryCopiesNewestFirst) {
    // Sizes are bytes over 1024 with halves going to the even number: 0.5 gives 0, 1.5 gives 2,
    // 2.5 gives 2 and 3.5 gives 4. 1600 bytes is 1.56 and gives 2 as the nearest.
    write_text(shipped(CUSTOMER_LIST_FILE), std::string(512, 'a'));                         // half: to 0
    write_text(history("sage_CustomerList_20240102_080000.CSV"), std::string(1536, 'b'));   // half: to 2
    write_text(history("sage_CustomerList_20240301_170500.CSV"), std::string(2560, 'c'));   // half: to 2
    write_text(history("sage_CustomerList_20240215_120000.xlsx"), std::string(3584, 'd'));  // half: to 4
    write_text(history("sage_CustomerList_20240220_120000.CSV"), std::string(1600, 'e'));   // above half: 2
    // Neither this file nor the next may be listed: one has another list's prefix, the other has
    // no date stamp in its name.
    write_text(history("sage_all_InventoryItemList_20240302_120000.CSV"), "other list");
    write_text(history("sage_CustomerList_notes.txt"), "no stamp");

    VersionHistoryDialog* dialog = customer_history();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Customer List - Version History");
    EXPECT_TRUE(fixture::label_texts(dialog).contains("Customer List Version History"));
    EXPECT_TRUE(fixture::label_texts(dialog).contains(
        "Select a version to restore. Your current file will be backed up first."));
    // The copies were written in the order January, March, 15 February, 20 February, so this order
    // can come just from the stamps in the names, not from when the files were written.
    EXPECT_EQ(lines(dialog),
              QStringList({QString(BUNDLED) + "  (0 KB)", "Mar 01, 2024 at 05:05 PM  (2 KB)",
                           "Feb 20, 2024 at 12:00 PM  (2 KB)", "Feb 15, 2024 at 12:00 PM  (4 KB)",
                           "Jan 02, 2024 at 08:00 AM  (2 KB)"}));
}

TEST_F(VersionHistoryTest, TheTaxMappingsHistoryListsWorkbooksOnly) {
    write_text(history("TaxID_Mapping_20240102_080000.xlsx"), "x");
    // The ending is matched by case: .XLSX is left out just like the .CSV below, although its
    // stamp is newer than that of the listed copy.
    write_text(history("TaxID_Mapping_20240103_080000.XLSX"), "x");
    write_text(history("TaxID_Mapping_20240104_080000.CSV"), "x");
    VersionHistoryDialog* dialog = tax_history();
    ASSERT_NE(dialog, nullptr);
    // No default was shipped for this test, so there is no bundled line; one byte rounds to 0 KB.
    EXPECT_EQ(lines(dialog), QStringList({"Jan 02, 2024 at 08:00 AM  (0 KB)"}));
    // The list fills the dialog's width, and grows with the dialog.
    dialog->show();
    // activate() applies the layout at once; otherwise the sizes read below could be from before
    // the event loop ran.
    dialog->layout()->activate();
    const int margins =
        dialog->layout()->contentsMargins().left() + dialog->layout()->contentsMargins().right();
    EXPECT_EQ(dialog->list()->width(), dialog->width() - margins);
    const int height = dialog->list()->height();
    dialog->resize(dialog->width() + 100, dialog->height() + 100);
    dialog->layout()->activate();
    EXPECT_EQ(dialog->list()->width(), dialog->width() - margins);
    EXPECT_GT(dialog->list()->height(), height);
}

TEST_F(VersionHistoryTest, WithNoVersionAtAllOnlyCloseIsOffered) {
    VersionHistoryDialog* dialog = customer_history();
    ASSERT_NE(dialog, nullptr);
    // With nothing to show the list is not created at all, so code using list() has to allow for
    // null.
    EXPECT_EQ(dialog->list(), nullptr);
    EXPECT_TRUE(fixture::label_texts(dialog).contains("No versions found."));
    EXPECT_EQ(fixture::button_texts(dialog), QStringList({"Close"}));
}

TEST_F(VersionHistoryTest, RestoringAHistoryCopyKeepsTheCurrentFileFirstAndReopensDataManagement) {
    const std::string old_version = "Customer ID,Customer Name\nOLD,Old Customer\n";
    const fs::path chosen = history("sage_CustomerList_20240101_100000.CSV");
    write_text(chosen, old_version);
    // Keeps the copy's changed file time, so the check below can tell a carried-over time from
    // that of a fresh write.
    const auto modified = fixture::age_file(chosen);
    write_text(user_copy(CUSTOMER_LIST_FILE), fixture::CUSTOMER_CSV);  // placed by hand: no history copy

    VersionHistoryDialog* dialog = customer_history();
    // Restoring closes both dialogs and may delete them, so they are watched through guarded
    // pointers and not used through the raw one.
    QPointer<VersionHistoryDialog> guard = dialog;
    QPointer<DataManagementDialog> first = dm_;
    // Nothing is shipped here, so row 0 is the history copy and not the default.
    select(dialog, 0);
    prompts_.yes_no_answers.push_back(true);
    dialog->restore_selected();

    EXPECT_EQ(read_text(user_copy(CUSTOMER_LIST_FILE)), old_version);
    EXPECT_EQ(fs::last_write_time(user_copy(CUSTOMER_LIST_FILE)), modified);
    EXPECT_EQ(read_text(chosen), old_version);  // the history copy stays
    // The file being replaced is saved under the fixed clock's stamp with its old content, which
    // shows it was kept before the overwrite.
    EXPECT_EQ(read_text(history("sage_CustomerList_20240601_090000.CSV")), fixture::CUSTOMER_CSV);

    ASSERT_EQ(prompts_.shown.size(), 2);
    EXPECT_EQ(prompts_.shown[0].title, "Confirm Restore");
    EXPECT_EQ(prompts_.shown[0].text, "Restore this version?\n\nJan 01, 2024 at 10:00 AM");
    EXPECT_EQ(prompts_.shown[1].title, "Restored");
    EXPECT_EQ(prompts_.shown[1].text, "Successfully restored: Jan 01, 2024 at 10:00 AM");

    // Either outcome is accepted: already deleted, or hidden and waiting for deletion.
    EXPECT_TRUE(!guard || !guard->isVisible());
    EXPECT_TRUE(!first || !first->isVisible());
    const auto reopened = fixture::visible_windows<DataManagementDialog>();
    ASSERT_EQ(reopened.size(), 1);
    // The window must be a new one, not the old dialog shown again, so that it is built from the
    // restored file.
    EXPECT_NE(reopened[0], first.data());
    EXPECT_TRUE(files_.customer_is_user);
    EXPECT_TRUE(reopened[0]->holds_wheel());
}

TEST_F(VersionHistoryTest, RestoringTheShippedDefaultDeletesTheUserCopyAfterKeepingIt) {
    write_text(shipped(CUSTOMER_LIST_FILE), fixture::CUSTOMER_CSV);
    const std::string own = "Customer ID,Customer Name\nOWN,Own Customer\n";
    write_text(user_copy(CUSTOMER_LIST_FILE), own);

    VersionHistoryDialog* dialog = customer_history();
    // Makes sure the user copy is the one in use at the start; otherwise the change to false
    // further down would prove nothing.
    ASSERT_TRUE(files_.customer_is_user);
    select(dialog, 0);
    prompts_.yes_no_answers.push_back(true);
    dialog->restore_selected();

    // Going back to the default removes the user copy instead of writing the default over it, so
    // the paths fall back to the shipped file.
    EXPECT_FALSE(fs::exists(user_copy(CUSTOMER_LIST_FILE)));
    EXPECT_EQ(read_text(history("sage_CustomerList_20240601_090000.CSV")), own);
    EXPECT_EQ(prompts_.last().text, QString("Successfully restored: ") + BUNDLED);
    EXPECT_FALSE(files_.customer_is_user);
    EXPECT_EQ(files_.customer_file, shipped(CUSTOMER_LIST_FILE));
    const auto reopened = fixture::visible_windows<DataManagementDialog>();
    ASSERT_EQ(reopened.size(), 1);
    EXPECT_TRUE(
        fixture::box_texts(reopened[0], "  Customer List  ").contains("\U0001F4E6 Using bundled default"));
}

TEST_F(VersionHistoryTest, RestoringTheShippedDefaultWithoutAUserCopyDeletesNothing) {
    write_text(shipped(CUSTOMER_LIST_FILE), fixture::CUSTOMER_CSV);
    VersionHistoryDialog* dialog = customer_history();
    select(dialog, 0);
    prompts_.yes_no_answers.push_back(true);
    dialog->restore_selected();
    EXPECT_EQ(prompts_.last().title, "Restored");
    // With no user copy there is nothing to keep, so a restore that reports success still adds no
    // history copy.
    EXPECT_TRUE(backup_names().empty());
    EXPECT_EQ(files_.customer_file, shipped(CUSTOMER_LIST_FILE));
}

TEST_F(VersionHistoryTest, AVersionWithoutTheExpectedColumnIsRefusedBeforeAnyQuestion) {
    // The heading is Name, not Customer Name, so the column check fails. It applies to the shipped
    // default as well as to history copies.
    write_text(shipped(CUSTOMER_LIST_FILE), "Customer ID,Name\nA,B\n");
    write_text(user_copy(CUSTOMER_LIST_FILE), fixture::CUSTOMER_CSV);
    VersionHistoryDialog* dialog = customer_history();
    select(dialog, 0);
    dialog->restore_selected();
    // A single prompt shows that the content is checked before the confirmation; no answer had to
    // be scripted.
    ASSERT_EQ(prompts_.shown.size(), 1);
    EXPECT_EQ(prompts_.last().title, "Invalid File");
    EXPECT_EQ(
        prompts_.last().text,
        "This file appears to be corrupted or the wrong type.\n\nExpected column 'Customer Name' not found.");
    EXPECT_EQ(read_text(user_copy(CUSTOMER_LIST_FILE)), fixture::CUSTOMER_CSV);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(VersionHistoryTest, AVanishedVersionCannotBeRead) {
    const fs::path chosen = history("sage_CustomerList_20240101_100000.CSV");
    write_text(chosen, fixture::CUSTOMER_CSV);
    VersionHistoryDialog* dialog = customer_history();
    // Removed after the dialog has listed it, so the row is still there to select but its file is
    // gone.
    fs::remove(chosen);
    select(dialog, 0);
    dialog->restore_selected();
    // The customer list's column check reads the file first, so the failure shows up there as a
    // read error, ahead of any confirmation.
    EXPECT_EQ(prompts_.last().title, "Error");
    EXPECT_TRUE(prompts_.last().text.startsWith("Could not read file:\n\n"));
}

TEST_F(VersionHistoryTest, AnsweringNoOrSelectingNothingRestoresNothing) {
    // Contains the expected column, so the version passes the content check and the test really
    // reaches the question.
    write_text(history("sage_CustomerList_20240101_100000.CSV"), "Customer Name\nX\n");
    write_text(user_copy(CUSTOMER_LIST_FILE), fixture::CUSTOMER_CSV);
    VersionHistoryDialog* dialog = customer_history();
    // No row is selected when the dialog opens, so restoring at once gets the message and not the
    // first version.
    dialog->restore_selected();
    EXPECT_EQ(prompts_.last().title, "No Selection");
    EXPECT_EQ(prompts_.last().text, "Please select a version to restore.");
    select(dialog, 0);
    dialog->restore_selected();  // unscripted: No
    EXPECT_EQ(prompts_.last().title, "Confirm Restore");
    EXPECT_EQ(read_text(user_copy(CUSTOMER_LIST_FILE)), fixture::CUSTOMER_CSV);
    // Still just the copy written above: answering No stops before the current file is kept, so no
    // extra copy appears.
    EXPECT_EQ(backup_names().size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(VersionHistoryTest, TheTaxMappingIsRestoredWithoutAContentTest) {
    // Plain text under an .xlsx name. The customer list's column check would stop such a file, but
    // the tax mapping is copied as it is.
    write_text(history("TaxID_Mapping_20240101_100000.xlsx"), "not a workbook");
    write_text(user_copy(TAX_MAPPING_FILE), "current workbook");
    VersionHistoryDialog* dialog = tax_history();
    select(dialog, 0);
    prompts_.yes_no_answers.push_back(true);
    dialog->restore_selected();
    EXPECT_EQ(prompts_.last().title, "Restored");
    EXPECT_EQ(read_text(user_copy(TAX_MAPPING_FILE)), "not a workbook");
    EXPECT_EQ(read_text(history("TaxID_Mapping_20240601_090000.xlsx")), "current workbook");
    EXPECT_EQ(files_.tax_file, user_copy(TAX_MAPPING_FILE));
}

TEST_F(VersionHistoryTest, AFailedCopyLeavesTheDialogOpenAndTheUserCopyWhole) {
    const fs::path chosen = history("TaxID_Mapping_20240101_100000.xlsx");
    write_text(chosen, "old");
    write_text(user_copy(TAX_MAPPING_FILE), "current");
    VersionHistoryDialog* dialog = tax_history();
    // The tax mapping has no content check to notice the loss, so this fails in the copy itself,
    // after the Yes, and gives "Could not restore" where the customer list gives "Could not read
    // file".
    fs::remove(chosen);
    select(dialog, 0);
    prompts_.yes_no_answers.push_back(true);
    dialog->restore_selected();
    EXPECT_EQ(prompts_.last().title, "Error");
    EXPECT_TRUE(prompts_.last().text.startsWith("Could not restore:\n\n"));
    // A failed restore must not leave the user copy empty or half written.
    EXPECT_EQ(read_text(user_copy(TAX_MAPPING_FILE)), "current");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dm_ && dm_->isVisible());
}

TEST_F(VersionHistoryTest, ARestoreThatCannotKeepTheCurrentFileDoesNotGoAhead) {
    write_text(history("TaxID_Mapping_20240101_100000.xlsx"), "old");
    write_text(user_copy(TAX_MAPPING_FILE), "current");
    VersionHistoryDialog* dialog = tax_history();
    // The history folder's disk is full, so the current file cannot be kept there.
    const fs::path folder = history("x").parent_path();
    // Fails writes whose target lies directly in the backups folder and lets others through. The
    // write to the user copy could therefore succeed, so finding it unchanged shows that the
    // restore stopped when keeping the file failed.
    set_write_fault_for_testing([folder](const fs::path& target, WriteStep, size_t) -> std::optional<int> {
        if (target.parent_path() == folder) return ENOSPC;
        return std::nullopt;
    });
    select(dialog, 0);
    prompts_.yes_no_answers.push_back(true);
    dialog->restore_selected();
    // TearDown does not reset this hook, so it is cleared here to keep the fault from reaching
    // later tests.
    set_write_fault_for_testing({});
    EXPECT_EQ(prompts_.last().title, "Error");
    EXPECT_TRUE(prompts_.last().text.startsWith("Could not restore:\n\n"))
        << prompts_.last().text.toStdString();
    EXPECT_EQ(read_text(user_copy(TAX_MAPPING_FILE)), "current");
}

TEST_F(VersionHistoryTest, DeleteRemovesOneHistoryCopyAndKeepsTheDefaultsLine) {
    write_text(shipped(CUSTOMER_LIST_FILE), fixture::CUSTOMER_CSV);
    const fs::path copy = history("sage_CustomerList_20240101_100000.CSV");
    write_text(copy, fixture::CUSTOMER_CSV);
    VersionHistoryDialog* dialog = customer_history();

    dialog->delete_selected();
    EXPECT_EQ(prompts_.last().title, "No Selection");
    EXPECT_EQ(prompts_.last().text, "Please select a version to delete.");
    // Row 0 is the shipped default, which is refused before any confirmation is asked; row 1 is
    // the history copy.
    select(dialog, 0);
    dialog->delete_selected();
    EXPECT_EQ(prompts_.last().title, "Cannot Delete");
    EXPECT_EQ(prompts_.last().text, "Cannot delete the bundled default.");
    select(dialog, 1);
    dialog->delete_selected();                          // unscripted: No
    EXPECT_EQ(prompts_.last().kind, "confirm_delete");  // No is its default button
    EXPECT_EQ(prompts_.last().title, "Confirm Delete");
    EXPECT_EQ(prompts_.last().text,
              "Delete this backup?\n\nJan 01, 2024 at 10:00 AM\n\nThis cannot be undone.");
    EXPECT_TRUE(fs::exists(copy));

    select(dialog, 1);
    prompts_.yes_no_answers.push_back(true);
    dialog->delete_selected();
    EXPECT_EQ(prompts_.last().title, "Deleted");
    EXPECT_EQ(prompts_.last().text, "Backup deleted.");
    EXPECT_FALSE(fs::exists(copy));
    // The same dialog refreshes its list after a delete, without being closed and reopened as
    // after a restore.
    EXPECT_EQ(lines(dialog), QStringList({QString(BUNDLED) + "  (0 KB)"}));
    // An assertion and not an expectation, because the next line indexes the first element.
    ASSERT_EQ(dialog->versions().size(), 1u);
    EXPECT_TRUE(dialog->versions()[0].is_bundled);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(VersionHistoryTest, DeletingAVanishedCopyFailsAndKeepsTheList) {
    const fs::path copy = history("sage_CustomerList_20240101_100000.CSV");
    write_text(copy, fixture::CUSTOMER_CSV);
    VersionHistoryDialog* dialog = customer_history();
    // The file goes after it was listed, so the delete finds nothing to remove. That is reported
    // as an error and not taken as already done.
    fs::remove(copy);
    select(dialog, 0);
    prompts_.yes_no_answers.push_back(true);
    dialog->delete_selected();
    EXPECT_EQ(prompts_.last().title, "Error");
    EXPECT_TRUE(prompts_.last().text.startsWith("Could not delete:\n\n"));
    // After a failed delete the row and its entry in versions() both stay, so row numbers still
    // match the entries.
    EXPECT_EQ(dialog->list()->count(), 1);
    EXPECT_EQ(dialog->versions().size(), 1u);
}

}  // namespace
}  // namespace tallyport
