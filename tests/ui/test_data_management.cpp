// The Data Management dialog: status lines, the imports of the customer and item lists with
// their checks, the rebuilt dialog, the wheel and the history folder.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <filesystem>
#include <vector>

#include "data/conversion_ledger.h"
#include "data/ledger_location.h"
#include "data/settings.h"
#include "data/temp_home.h"
#include "fake_prompts.h"
#include "qt_app_fixture.h"
#include "ui/dialogs/conversion_ledger_box.h"
#include "ui/dialogs/data_management_dialog.h"
#include "ui/dialogs/version_history_dialog.h"
#include "ui/path_text.h"
#include "ui/platform/folder_opener.h"
#include "ui/platform/prompts.h"
#include "ui/widgets/look.h"
#include "ui_test_files.h"

namespace tallyport {
namespace {
namespace fs = std::filesystem;
using fixture::read_text;
using fixture::write_text;

// Gives each test its own temporary home, a fake for the prompts and a recorder in place of the
// system's folder opener. A test queues its answers in prompts_, drives the dialog, then reads
// prompts_.shown and the files under home_. The dialog works on files_ itself, so an import can be
// checked there as well as on disk.
class DataManagementTest : public ::testing::Test {
protected:
    // Qt needs the application object before a widget is made, so this runs once ahead of the
    // suite's first test.
    static void SetUpTestSuite() { fixture::qt_app(); }

    // The bundled lists have to be on disk before load_default_paths looks for them. The clock is
    // fixed because history names carry the time: 5 March 2024, 14:30:00 becomes 20240305_143000
    // in the names expected below.
    void SetUp() override {
        write_text(home_.resources() / "mapping" / CUSTOMER_LIST_FILE, fixture::CUSTOMER_CSV);
        write_text(home_.resources() / "mapping" / ITEM_LIST_FILE, fixture::ITEM_CSV);
        load_default_paths(files_);
        fixture::set_clock(2024, 3, 5, 14, 30, 0);
        set_folder_opener_for_testing([this](const fs::path& folder) { opened_.push_back(folder); });
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so the windows close while files_ and
        // prompts_, which they use, still exist.
        fixture::close_all_windows();
        // The opener set in SetUp captures this. It is taken out here because the fixture object
        // does not outlive the test.
        set_folder_opener_for_testing({});
    }

    // Shows the dialog without a parent window. A successful import replaces the dialog, so tests
    // that import hold the result in a QPointer rather than a plain pointer. The callback stands
    // in for the tax editor and notes which widget it was asked to open over.
    DataManagementDialog* open() {
        return show_data_management(nullptr, files_,
                                    [this](QWidget* over) { tax_editor_over_.push_back(over); });
    }
    fs::path scratch_file(const std::string& name, const std::string& bytes) {
        const fs::path path = home_.scratch() / name;
        write_text(path, bytes);
        return path;
    }
    fs::path backups() const { return home_.data_dir() / "backups"; }
    // With the error code, a missing folder gives an empty list instead of an exception, so "no
    // backups" and "no folder yet" read alike. The names are sorted because a directory iterator
    // promises no order.
    std::vector<std::string> backup_names() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(backups(), ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared first and so destroyed last: the folders outlive the other members.
    fixture::TempHome home_;
    fixture::FakePrompts prompts_;
    MappingFiles files_;
    std::vector<fs::path> opened_;
    // Kept for comparing addresses; the widgets are not owned and may be gone by the time a test
    // ends.
    std::vector<QWidget*> tax_editor_over_;
};

TEST_F(DataManagementTest, OpensAtTheFixedSizeWithTheShippedDefaultsShown) {
    DataManagementDialog* dialog = open();
    EXPECT_EQ(dialog->windowTitle(), "Data Management");
    // 620 x 700 as far as the screen holds it (title bar included), centred.
    const QRect place = fixed_dialog_geometry({620, 700}, dialog->screen()->availableGeometry());
    EXPECT_EQ(dialog->size(), place.size());
    EXPECT_EQ(dialog->pos(), place.topLeft());

    QStringList captions;
    for (const QGroupBox* box : dialog->findChildren<QGroupBox*>()) captions << box->title();
    // The two spaces on either side are part of the captions. box_texts and box_button are given
    // the same padded text throughout these tests, so a changed caption has to be changed there
    // too.
    EXPECT_EQ(captions, QStringList({"  Customer List  ", "  Product/Item List  ", "  Tax Mapping  ",
                                     "  Backup Management  ", "  Conversion Ledger  "}));
    const QString data_line = "Data folder: " + qt_text_of_path(home_.data_dir());
    for (const QString caption : {"  Customer List  ", "  Product/Item List  "}) {
        const QStringList texts = fixture::box_texts(dialog, caption);
        EXPECT_TRUE(texts.contains("\U0001F4E6 Using bundled default")) << caption.toStdString();
        EXPECT_TRUE(texts.contains(data_line)) << texts.join("|").toStdString();
    }
    EXPECT_TRUE(fixture::box_texts(dialog, "  Backup Management  ").contains(qt_text_of_path(backups())));
    EXPECT_TRUE(fs::is_directory(backups()));
}

// The callback opens nothing, so what is tested is the hand-over: one call, with the dialog itself
// as the widget to open over, and the dialog not closed by it.
TEST_F(DataManagementTest, EditTaxMappingOpensTheEditorOverTheDialogWhichStaysOpen) {
    DataManagementDialog* dialog = open();
    fixture::box_button(dialog, "  Tax Mapping  ", "\U0001F4CB Edit Tax Mapping")->click();
    ASSERT_EQ(tax_editor_over_.size(), 1u);
    EXPECT_EQ(tax_editor_over_[0], dialog);
    EXPECT_TRUE(dialog->isVisible());
}

// One import that must succeed. The name becomes the end of the test's name, so it may hold just
// letters, digits and underscores and must be unique in the table. The history name has the
// fixture's fixed clock time built in.
struct GoodImport {
    const char* name;
    bool customers;
    const char* user_file;
    const char* history_name;
    const char* success_start;
    const char* caption;
    std::string bytes;
};

class GoodImportTest : public DataManagementTest, public ::testing::WithParamInterface<GoodImport> {};

// Imports a file through the fake file dialog and follows it to its three results: the user copy
// in the data folder, the history copy in backups, and a new dialog that shows the updated file.
TEST_P(GoodImportTest, KeepsAHistoryCopyReplacesTheUserCopyAndReopens) {
    const GoodImport& c = GetParam();
    const fs::path source = scratch_file("export.csv", c.bytes);
    // Both copies must carry this write time, so the import has to bring over the source's time
    // and not leave the moment of copying.
    const auto modified = fixture::age_file(source);
    // This is mode 0640. A file newly made under the common umask of 022 would get 0644, so a copy
    // that did not take over the source's bits would show.
    const auto bits = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(source, bits);
    // The import puts another dialog in this one's place. Should the old one be deleted meanwhile,
    // the QPointer turns null instead of dangling.
    QPointer<DataManagementDialog> first = open();
    prompts_.chosen_files.push_back(qt_text_of_path(source));
    if (c.customers)
        first->import_customers();
    else
        first->import_items();

    const fs::path dest = home_.data_dir() / c.user_file;
    EXPECT_EQ(read_text(dest), c.bytes);
    EXPECT_EQ(fs::last_write_time(dest), modified);
    // The source's bits as the system keeps them (on Windows only the read-only flag).
    EXPECT_EQ(fs::status(dest).permissions(), fs::status(source).permissions());
    EXPECT_EQ(backup_names(), std::vector<std::string>{c.history_name});
    // The history keeps the bytes just imported, under the time of the import; it is not a copy of
    // the list that was in use before.
    EXPECT_EQ(read_text(backups() / c.history_name), c.bytes);
    EXPECT_EQ(fs::last_write_time(backups() / c.history_name), modified);

    ASSERT_EQ(prompts_.shown.size(), 2u);  // the file dialog, then the message
    EXPECT_EQ(prompts_.last().kind, "info");
    EXPECT_EQ(prompts_.last().title, "Success");
    EXPECT_EQ(prompts_.last().text, QString(c.success_start) + "\n\nSaved to:\n" + qt_text_of_path(dest) +
                                        QString("\n\nFile size: %1 bytes").arg(c.bytes.size()) +
                                        "\n\nBackup saved to history.");
    // The dialog writes the new path and the "is user" flag back into the fixture's files_, which
    // is how the rest of the program learns which list to use.
    EXPECT_EQ(c.customers ? files_.customer_file : files_.item_file, dest);
    EXPECT_TRUE(c.customers ? files_.customer_is_user : files_.item_is_user);

    const auto open_now = fixture::visible_windows<DataManagementDialog>();
    ASSERT_EQ(open_now.size(), 1);
    // Holds whether the old dialog is merely hidden or already deleted: the one now visible
    // differs from its address and from null.
    EXPECT_NE(open_now[0], first.data());
    // One dialog closes while another opens, and the wheel must end up with the new one, whichever
    // of the two steps comes first.
    EXPECT_TRUE(open_now[0]->holds_wheel());
    const QStringList texts = fixture::box_texts(open_now[0], c.caption);
    EXPECT_TRUE(texts.contains("\u2713 Using updated file")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("Path: " + qt_text_of_path(dest)));
}

// HeaderOnly shows that a list without rows is accepted and that the columns may come in another
// order. ItemsWithGLSalesAccountOnly shows that one expected column beside Item ID is enough. The
// Windows-1252 literals are split after \xF1 and \x92 because a hex escape takes in all hex digits
// that follow: the "a" of "aConstruction"-like text and the "B" of "Brien" would otherwise become
// part of the number.
INSTANTIATE_TEST_SUITE_P(
    Lists, GoodImportTest,
    ::testing::Values(
        GoodImport{"Customers", true, CUSTOMER_LIST_FILE, "sage_CustomerList_20240305_143000.CSV",
                   "Customer list updated!", "  Customer List  ", fixture::CUSTOMER_CSV},
        // Sage writes its lists in Windows-1252: the bytes are taken as they are.
        GoodImport{"Windows1252Customers", true, CUSTOMER_LIST_FILE, "sage_CustomerList_20240305_143000.CSV",
                   "Customer list updated!", "  Customer List  ",
                   "Customer ID,Customer Name\nPENA,Pe\xF1"
                   "a Construction\nOBRIEN,O\x92"
                   "Brien Excavating\n"},
        GoodImport{"HeaderOnly", true, CUSTOMER_LIST_FILE, "sage_CustomerList_20240305_143000.CSV",
                   "Customer list updated!", "  Customer List  ", "Customer Name,Customer ID\n"},
        GoodImport{"Items", false, ITEM_LIST_FILE, "sage_all_InventoryItemList_20240305_143000.CSV",
                   "Item list updated!", "  Product/Item List  ", fixture::ITEM_CSV},
        GoodImport{"ItemsWithGLSalesAccountOnly", false, ITEM_LIST_FILE,
                   "sage_all_InventoryItemList_20240305_143000.CSV", "Item list updated!",
                   "  Product/Item List  ", "Item ID,GL Sales Account\nCONC4000,40000\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// No file is queued in prompts_, so the fake answers both dialogs as cancelled. The two entries in
// shown are the file dialogs themselves; a cancelled choice brings up no message.
TEST_F(DataManagementTest, TheFileDialogAsksForCsvFilesFirst) {
    DataManagementDialog* dialog = open();
    dialog->import_customers();
    dialog->import_items();
    ASSERT_EQ(prompts_.shown.size(), 2);
    EXPECT_EQ(prompts_.shown[0].title, "Select Sage Customer List Export");
    EXPECT_EQ(prompts_.shown[1].title, "Select Sage Inventory Item List Export");
    // The first index is the file dialog in order of asking, the second the filter within it. The
    // CSV filter has to stand first, ahead of the one for all files.
    ASSERT_EQ(prompts_.file_filters[0].size(), 2);
    EXPECT_EQ(prompts_.file_filters[0][0].name, "CSV files");
    EXPECT_EQ(prompts_.file_filters[0][0].patterns, "*.csv");
    EXPECT_EQ(prompts_.file_filters[0][1].name, "All files");
    EXPECT_EQ(prompts_.file_filters[0][1].patterns, "*.*");
    // In the user's Documents, not the working folder (the program's own, from its shortcut).
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(prompts_.start_folders, QStringList({documents, documents}));
    // Cancelled: nothing written, the dialog stays.
    EXPECT_FALSE(fs::exists(home_.data_dir() / CUSTOMER_LIST_FILE));
    EXPECT_TRUE(dialog->isVisible());
}

// One file that must be refused, with the message expected for it. As in GoodImport, the name ends
// up in the test's name.
struct Refusal {
    const char* name;
    bool customers;
    // A std::string, so that a case can hold zero bytes. NotText gives its length of 12 for that
    // reason: built from the bare literal, the string would end at the first zero, after 4 bytes.
    std::string bytes;
    const char* title;
    const char* text;  // the whole text, or its start when `starts` is set
    // Set where the message goes on with the reader's own error text, which the test does not pin
    // down.
    bool starts = false;
};

class RefusedImportTest : public DataManagementTest, public ::testing::WithParamInterface<Refusal> {};

// Runs a bad file through the same path as the good imports and checks that nothing moved: no user
// copy, no history copy, the same paths in files_.
TEST_P(RefusedImportTest, ShowsWhyAndChangesNothing) {
    const Refusal& c = GetParam();
    const MappingFiles before = files_;
    QPointer<DataManagementDialog> dialog = open();
    prompts_.chosen_files.push_back(qt_text_of_path(scratch_file("chosen.csv", c.bytes)));
    if (c.customers)
        dialog->import_customers();
    else
        dialog->import_items();

    EXPECT_EQ(prompts_.last().kind, "error");
    EXPECT_EQ(prompts_.last().title, c.title);
    if (c.starts)
        EXPECT_TRUE(prompts_.last().text.startsWith(c.text)) << prompts_.last().text.toStdString();
    else
        EXPECT_EQ(prompts_.last().text, QString(c.text));
    EXPECT_FALSE(fs::exists(home_.data_dir() / (c.customers ? CUSTOMER_LIST_FILE : ITEM_LIST_FILE)));
    // The checks on the content come before the history copy, so a refused file leaves no trace
    // there. An import that fails later, at the copying, does leave one.
    EXPECT_TRUE(backup_names().empty());
    EXPECT_EQ(files_.customer_file, before.customer_file);
    EXPECT_EQ(files_.item_file, before.item_file);
    // A refusal keeps the same dialog open, unlike a success, which replaces it. The null test
    // comes first because the QPointer is empty if the dialog was deleted.
    EXPECT_TRUE(dialog && dialog->isVisible());
}

// The message lists at most five of the file's columns and then dots: A to G is shown as "A, B, C,
// D, E...". The dots follow even when all are listed, as with the three columns of
// CustomerNameMissing. A row with more fields than the header counts as a file that cannot be
// read, not as one of the wrong type.
INSTANTIATE_TEST_SUITE_P(
    Checks, RefusedImportTest,
    ::testing::Values(
        // The journal test comes before the test for the required columns.
        Refusal{
            "CustomerListThatIsAJournal", true, "Customer ID,Customer Name,Invoice/CM #\nA,B,1\n",
            "Wrong File Type",
            "This looks like a ledgerbeam OUTPUT file, not a Sage Customer List.\n\n"
            "Please export the Customer List from Sage:\n"
            "File \u2192 Select Import/Export \u2192 Accounts Receivable \u2192 Customer List \u2192 Export"},
        Refusal{"ItemListThatIsAJournal", false, "Item ID,Item Class,Number of Distributions\nA,B,1\n",
                "Wrong File Type",
                "This looks like a ledgerbeam OUTPUT file, not a Sage Item List.\n\n"
                "Please export the Inventory Item List from Sage:\n"
                "File \u2192 Select Import/Export \u2192 Inventory \u2192 Inventory Item List \u2192 Export"},
        Refusal{
            "CustomerNameMissing", true, "Customer ID,Balance,Phone\nA,1,2\n", "Wrong File Type",
            "This doesn't look like a Sage Customer List export.\n\nMissing required columns: Customer Name"
            "\n\nColumns in file: Customer ID, Balance, Phone..."},
        Refusal{
            "BothCustomerColumnsMissing", true, "A,B,C,D,E,F,G\n1,2,3,4,5,6,7\n", "Wrong File Type",
            "This doesn't look like a Sage Customer List export.\n\nMissing required columns: Customer ID, "
            "Customer Name\n\nColumns in file: A, B, C, D, E..."},
        Refusal{"ItemIdMissing", false, "Item,Item Class\nA,B\n", "Wrong File Type",
                "This doesn't look like a Sage Inventory Item List export.\n\nExpected column 'Item ID' not "
                "found.\n\nColumns in file: Item, Item Class..."},
        // "G/L Sales Account" is not one of the four names the test looks for.
        Refusal{"ItemListWithoutItemColumns", false, "Item ID,G/L Sales Account\nA,40000\n",
                "Wrong File Type",
                "This doesn't look like a Sage Inventory Item List export.\n\n"
                "The file has 'Item ID' but is missing other expected columns\n"
                "like 'Item Class' or 'Costing Method'.\n\n"
                "Make sure you're exporting from:\n"
                "File \u2192 Select Import/Export \u2192 Inventory \u2192 Inventory Item List \u2192 Export"},
        Refusal{"NotText", true, std::string("PK\x03\x04\0\0binary", 12), "Error Reading File",
                "Could not read file:\n\n", true},
        Refusal{"MoreFieldsThanTheHeader", true, "Customer ID,Customer Name\nA,B,C\n", "Error Reading File",
                "Could not read file:\n\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataManagementTest, AFileThatHasGoneCannotBeRead) {
    DataManagementDialog* dialog = open();
    prompts_.chosen_files.push_back(qt_text_of_path(home_.scratch() / "gone.csv"));
    dialog->import_customers();
    EXPECT_EQ(prompts_.last().title, "Error Reading File");
    EXPECT_TRUE(prompts_.last().text.startsWith("Could not read file:\n\n"));
    // Longer than the fixed opening, so some reason for the failure must follow it.
    EXPECT_GT(prompts_.last().text.size(), QString("Could not read file:\n\n").size());
}

// Picks the user copy as the file to import, so source and target are the same file. The content
// passes the checks and the copying is what fails.
TEST_F(DataManagementTest, ImportingTheUserCopyOntoItselfIsRefusedAndLeavesItWhole) {
    const fs::path user_copy = home_.data_dir() / CUSTOMER_LIST_FILE;
    write_text(user_copy, fixture::CUSTOMER_CSV);
    // SetUp looked for the paths before the user copy existed, so they are loaded again to make it
    // the list in use.
    load_default_paths(files_);
    const MappingFiles before = files_;
    QPointer<DataManagementDialog> dialog = open();
    prompts_.chosen_files.push_back(qt_text_of_path(user_copy));
    dialog->import_customers();

    EXPECT_EQ(prompts_.last().title, "Copy Error");
    EXPECT_TRUE(prompts_.last().text.startsWith("Failed to copy file:\n\n"))
        << prompts_.last().text.toStdString();
    // The list must survive the failed copy. Emptying the target before reading the source would
    // lose it here, since both are one file.
    EXPECT_EQ(read_text(user_copy), fixture::CUSTOMER_CSV);
    // The history copy is there although the user copy was not replaced: a failure at that step
    // does not take it back.
    EXPECT_EQ(backup_names(), std::vector<std::string>{"sage_CustomerList_20240305_143000.CSV"});
    EXPECT_EQ(files_.customer_file, before.customer_file);
    EXPECT_TRUE(dialog && dialog->isVisible());
}

TEST_F(DataManagementTest, TheWheelScrollsTheContentUntilTheDialogCloses) {
    DataManagementDialog* dialog = open();
    dialog->resize(620, 300);  // shorter than the content, so that there is something to scroll
    fixture::flush_deletions();
    // With this height the content must stay at least two units, a fifth of the viewport, taller
    // than the viewport. Otherwise the bar would stop at its maximum short of the 2 * unit
    // expected below.
    QScrollBar* bar = dialog->scroll_area()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // One notch moves a tenth of the viewport's height, so this is read after the resize: at a
    // height of 250, for example, a unit is 25 and two notches give 50.
    const int unit = dialog->scroll_area()->viewport()->height() / 10;
    // The events go to a button and not to the scroll area, to show that the dialog takes the
    // wheel from its other widgets too.
    QWidget* target = fixture::button_named(dialog, "Close");

    // Qt counts 120 to a notch, positive away from the user. So -240 is two notches down, and 60
    // is half a notch, which comes to no whole one.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    wheel(-240);  // two notches toward the user: two units down
    EXPECT_EQ(bar->value(), 2 * unit);
    wheel(60);  // less than a notch moves nothing
    EXPECT_EQ(bar->value(), 2 * unit);
    wheel(120);
    EXPECT_EQ(bar->value(), unit);

    fixture::button_named(dialog, "Close")->click();
    // Both checks come before any flush_deletions, while the closed dialog can still be asked.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->holds_wheel());
}

// Tries clicks, keys and the wheel on a window under the dialog, then repeats the clicks and keys
// once the dialog is closed. The second round shows that it was the dialog that held them back and
// not the way the test sends them.
TEST_F(DataManagementTest, WhileOpenItHoldsTheInputAndTheWheelOverTheWindowBelowToo) {
    QWidget below;
    auto* layout = new QVBoxLayout(&below);
    auto* below_button = new QPushButton("Below");
    auto* below_entry = new QLineEdit;
    // Adding them to the layout makes the button and the entry children of the window, which
    // deletes them when it goes out of scope.
    layout->addWidget(below_button);
    layout->addWidget(below_entry);
    int below_clicks = 0;
    QObject::connect(below_button, &QPushButton::clicked, [&] { ++below_clicks; });
    below.show();
    // One of the clicks below is sent to the native window at a position, so the window has to be
    // on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));

    DataManagementDialog* dialog = show_data_management(&below, files_, {});
    dialog->resize(620, 300);
    fixture::flush_deletions();
    // The toolkit's modality would drop the wheel over the window below before the program
    // saw it; the dialog holds the grab itself.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);

    // The click is tried by two routes, straight to the button and through the native window at
    // the button's place, since a block on one alone would let the other through.
    QTest::mouseClick(below_button, Qt::LeftButton);
    QTest::mouseClick(below.windowHandle(), Qt::LeftButton, {}, below_button->geometry().center());
    QTest::keyClicks(below_entry, "typed");
    EXPECT_EQ(below_clicks, 0);
    EXPECT_EQ(below_entry->text(), "");

    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(below_entry, &wheel);
    // One notch toward the user over the entry below scrolls the dialog by one unit, a tenth of
    // its viewport.
    EXPECT_EQ(dialog->scroll_area()->verticalScrollBar()->value(),
              dialog->scroll_area()->viewport()->height() / 10);

    // A window opened over the dialog takes its own input.
    QPointer<QMessageBox> box = make_message_box(MessageKind::Info, dialog, "Success", "Done");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    fixture::flush_deletions();
    // The box deletes itself on closing, so an empty QPointer proves that its OK button received
    // the click in spite of the dialog's hold on the input.
    EXPECT_TRUE(box.isNull());

    fixture::button_named(dialog, "Close")->click();
    // The closed dialog is cleared away before the window below is tried again.
    fixture::flush_deletions();
    QTest::mouseClick(below_button, Qt::LeftButton);
    QTest::keyClicks(below_entry, "typed");
    EXPECT_EQ(below_clicks, 1);
    EXPECT_EQ(below_entry->text(), "typed");
}

TEST_F(DataManagementTest, OpenBackupFolderMakesTheFolderAgainWhenItHasGone) {
    DataManagementDialog* dialog = open();
    // Removed after the dialog has opened, so the folder can be back only through the button.
    fs::remove_all(home_.data_dir());
    fixture::box_button(dialog, "  Backup Management  ", "\U0001F4C2 Open Backup Folder")->click();
    EXPECT_TRUE(fs::is_directory(backups()));
    // Exactly one folder was opened, and the check above shows that it exists.
    EXPECT_EQ(opened_, std::vector<fs::path>{backups()});
}

TEST_F(DataManagementTest, ViewHistoryOpensEachFilesHistoryOverTheDialog) {
    DataManagementDialog* dialog = open();
    const struct {
        const char* caption;
        const char* title;
    } boxes[] = {{"  Customer List  ", "Customer List - Version History"},
                 {"  Product/Item List  ", "Item List - Version History"},
                 {"  Tax Mapping  ", "Tax Mapping - Version History"}};
    for (const auto& box : boxes) {
        fixture::box_button(dialog, box.caption, "\U0001F4DC View History")->click();
        const auto histories = fixture::visible_windows<VersionHistoryDialog>();
        ASSERT_EQ(histories.size(), 1) << box.caption;
        EXPECT_EQ(histories[0]->windowTitle(), box.title);
        EXPECT_EQ(histories[0]->parentWidget(), dialog);
        histories[0]->close();
        // The history is closed and cleared away before the next round, so that each round finds
        // exactly one visible.
        fixture::flush_deletions();
    }
}

}  // namespace
}  // namespace tallyport

namespace tallyport {
namespace {

// The key goes into two of the fields, so that one argument makes distinct tickets; the tests look
// tickets up by that key.
JournalTicket ledger_ticket(const std::string& key) { return {key, "5001", key, "2025-03-03"}; }

// Adds the conversion ledger to the fixture. The tests and the dialog meet in the ledger file: a
// test records journals through its own ConversionLedger, opens the dialog, and afterwards reads
// the file again through a new object to see what really changed.
class LedgerBoxTest : public DataManagementTest {
protected:
    // Two tickets in the first journal and one in the second, a day apart, no ticket in both. The
    // ledger object ends with this method, before the dialog opens the same file.
    void record_two_journals() {
        ConversionLedger ledger(default_ledger_path());
        ledger.record("/exports/CMDtoSageBilling_03-03-25.csv", "/exports/a.xlsx", "2025-03-03 09:00:00",
                      {ledger_ticket("1"), ledger_ticket("2")});
        ledger.record("/exports/CMDtoSageBilling_03-04-25.csv", "/exports/b.xlsx", "2025-03-04 09:00:00",
                      {ledger_ticket("3")});
    }
    // Finds the box by its object name; the result is null if the dialog has no such child.
    ConversionLedgerBox* box_of(DataManagementDialog* dialog) {
        return dialog->findChild<ConversionLedgerBox*>("conversion_ledger_box");
    }
};

TEST_F(LedgerBoxTest, AnEmptyLedgerSaysSoAndOffersNothingToForget) {
    ConversionLedgerBox* box = box_of(open());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->status_line()->text(), "No conversions recorded yet");
    EXPECT_FALSE(box->forget_button()->isEnabled());
    EXPECT_EQ(box->forget_button()->text(), "Forget a Journal…");
    EXPECT_TRUE(fixture::box_texts(open(), "  Conversion Ledger  ")
                    .contains("Ledger: " + qt_text_of_path(home_.data_dir() / "conversions.sqlite")));
}

TEST_F(LedgerBoxTest, CountsTicketsAndJournalsSinceTheFirstRun) {
    record_two_journals();
    ConversionLedgerBox* box = box_of(open());
    ASSERT_NE(box, nullptr);
    // 2 + 1 tickets in two journals, and the time is that of the earlier one.
    EXPECT_EQ(box->status_line()->text(),
              "\U0001F9FE 3 ticket(s) in 2 journal(s), since 2025-03-03 09:00:00");
    EXPECT_TRUE(box->forget_button()->isEnabled());
}

TEST_F(LedgerBoxTest, ForgettingAChosenJournalAfterConfirmingRemovesOnlyIt) {
    record_two_journals();
    ConversionLedgerBox* box = box_of(open());
    // The fake picks a line by its text, so this must match the offered line exactly, with the
    // three spaces between the parts.
    prompts_.chosen_items = {
        "2025-03-03 09:00:00   CMDtoSageBilling_03-03-25.csv   (2 ticket(s))   in /exports"};
    prompts_.yes_no_answers = {true};
    box->forget_button()->click();
    ASSERT_EQ(prompts_.choice_buttons.size(), 1);
    // Newest first.
    EXPECT_EQ(
        prompts_.choice_buttons[0],
        (QStringList{"2025-03-04 09:00:00   CMDtoSageBilling_03-04-25.csv   (1 ticket(s))   in /exports",
                     "2025-03-03 09:00:00   CMDtoSageBilling_03-03-25.csv   (2 ticket(s))   in /exports"}));
    ASSERT_EQ(prompts_.of_kind("confirm_delete").size(), 1u);
    EXPECT_EQ(prompts_.of_kind("confirm_delete")[0].title, "Forget Journal?");
    EXPECT_TRUE(prompts_.of_kind("confirm_delete")[0].text.startsWith(
        "Forget CMDtoSageBilling_03-03-25.csv (converted 2025-03-03 09:00:00)?\n\nIts 2 ticket(s) can then "
        "be "
        "converted again."));
    EXPECT_EQ(prompts_.last().title, "Journal Forgotten");
    // The earliest journal is the one forgotten, so the "since" time moves on to the remaining
    // journal, and 3 - 2 leaves 1 ticket. The same box shows it without being opened again.
    EXPECT_EQ(box->status_line()->text(),
              "\U0001F9FE 1 ticket(s) in 1 journal(s), since 2025-03-04 09:00:00");
    // A new ledger object reads the file, so this checks what was stored and not just what the box
    // displays.
    ConversionLedger ledger(default_ledger_path());
    EXPECT_TRUE(ledger.find({"1", "2"}).empty());
    EXPECT_EQ(ledger.find({"3"}).size(), 1u);
}

TEST_F(LedgerBoxTest, NoOrCancelForgetsNothing) {
    record_two_journals();
    ConversionLedgerBox* box = box_of(open());
    // No item is queued yet, so the choice counts as cancelled and the question whether to forget
    // must not come up.
    box->forget_button()->click();  // the choice cancelled
    EXPECT_TRUE(prompts_.of_kind("confirm_delete").empty());
    prompts_.chosen_items = {
        "2025-03-04 09:00:00   CMDtoSageBilling_03-04-25.csv   (1 ticket(s))   in /exports"};
    prompts_.yes_no_answers = {false};
    box->forget_button()->click();
    EXPECT_EQ(prompts_.of_kind("confirm_delete").size(), 1u);
    EXPECT_EQ(ConversionLedger(default_ledger_path()).journals().size(), 2u);
    EXPECT_EQ(box->status_line()->text(),
              "\U0001F9FE 3 ticket(s) in 2 journal(s), since 2025-03-03 09:00:00");
}

// Monday's journal holds tickets 1, 2, 3, Tuesday's 2, 3, 4 and the third journal just 3.
// Forgetting a journal frees the tickets that no other journal holds, and both messages must name
// the journals that keep the rest.
TEST_F(LedgerBoxTest, ForgettingAJournalSaysWhichOfItsTicketsOtherJournalsStillHold) {
    {
        ConversionLedger ledger(default_ledger_path());
        ledger.record("/exports/monday/CMDtoSageBilling_03-03-25.csv", "/exports/a.xlsx",
                      "2025-03-03 09:00:00", {ledger_ticket("1"), ledger_ticket("2"), ledger_ticket("3")});
        ledger.record("/exports/tuesday/CMDtoSageBilling_03-04-25.csv", "/exports/b.xlsx",
                      "2025-03-04 09:00:00", {ledger_ticket("2"), ledger_ticket("3"), ledger_ticket("4")});
        ledger.record("/exports/CMDtoSageBilling_03-05-25.csv", "/exports/c.xlsx", "2025-03-05 09:00:00",
                      {ledger_ticket("3")});
    }
    struct Case {
        const char* picked;
        QString asked;
        QString told;
    };
    // The cases build on each other, so their order matters. Forgetting Monday's journal frees
    // ticket 1, while 2 and 3 stay: Tuesday's holds both and the third holds 3, so the counts per
    // journal add up to 3 although 2 tickets are meant. The third journal's ticket 3 is then held
    // by Tuesday's alone, since Monday's is gone, so none is freed.
    const std::vector<Case> cases{
        {"2025-03-03 09:00:00   CMDtoSageBilling_03-03-25.csv   (3 ticket(s))   in /exports/monday",
         "Forget CMDtoSageBilling_03-03-25.csv (converted 2025-03-03 09:00:00)?\n\n"
         "2 of its 3 ticket(s) are also recorded in other journals and stay recorded, so the next transform "
         "still asks about them:\n"
         "  • CMDtoSageBilling_03-04-25.csv (converted 2025-03-04 09:00:00, in /exports/tuesday): 2 "
         "ticket(s)\n"
         "  • CMDtoSageBilling_03-05-25.csv (converted 2025-03-05 09:00:00, in /exports): 1 ticket(s)\n\n"
         "Only the other 1 ticket(s) can then be converted again. Do this only when the journal was not "
         "imported "
         "into Sage.\n\nThe journal file itself is left as it is.",
         "CMDtoSageBilling_03-03-25.csv was removed from the ledger; 1 of its 3 ticket(s) can be converted "
         "again, "
         "and 2 stay recorded in:\n"
         "  • CMDtoSageBilling_03-04-25.csv (converted 2025-03-04 09:00:00, in /exports/tuesday): 2 "
         "ticket(s)\n"
         "  • CMDtoSageBilling_03-05-25.csv (converted 2025-03-05 09:00:00, in /exports): 1 ticket(s)"},
        {"2025-03-05 09:00:00   CMDtoSageBilling_03-05-25.csv   (1 ticket(s))   in /exports",
         "Forget CMDtoSageBilling_03-05-25.csv (converted 2025-03-05 09:00:00)?\n\n"
         "1 of its 1 ticket(s) are also recorded in other journals and stay recorded, so the next transform "
         "still asks about them:\n"
         "  • CMDtoSageBilling_03-04-25.csv (converted 2025-03-04 09:00:00, in /exports/tuesday): 1 "
         "ticket(s)\n\n"
         "None of its tickets can then be converted again. Do this only when the journal was not imported "
         "into "
         "Sage.\n\nThe journal file itself is left as it is.",
         "CMDtoSageBilling_03-05-25.csv was removed from the ledger; 0 of its 1 ticket(s) can be converted "
         "again, "
         "and 1 stay recorded in:\n"
         "  • CMDtoSageBilling_03-04-25.csv (converted 2025-03-04 09:00:00, in /exports/tuesday): 1 "
         "ticket(s)"},
    };
    ConversionLedgerBox* box = box_of(open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        // Clears the prompts of the round before, so that the count of confirmations starts again
        // from zero.
        prompts_.clear();
        prompts_.chosen_items = {c.picked};
        prompts_.yes_no_answers = {true};
        box->forget_button()->click();
        ASSERT_EQ(prompts_.of_kind("confirm_delete").size(), 1u);
        // Compared as std::string so that a failure prints these long texts readably.
        EXPECT_EQ(prompts_.of_kind("confirm_delete")[0].text.toStdString(), c.asked.toStdString());
        EXPECT_EQ(prompts_.last().title, "Journal Forgotten");
        EXPECT_EQ(prompts_.last().text.toStdString(), c.told.toStdString());
    }
    ConversionLedger ledger(default_ledger_path());
    EXPECT_TRUE(ledger.find({"1"}).empty());
    // Tuesday's journal is the one left, and it holds all three.
    EXPECT_EQ(ledger.find({"2", "3", "4"}).size(), 3u) << "what the other journal holds stays recorded";
}

// Three journals share a file name and a time, and two of them the folder as well, so neither
// name, time nor folder is enough to tell which one was picked.
TEST_F(LedgerBoxTest, JournalsOfOneNameInDifferentFoldersOrAtOneMomentAreToldApart) {
    std::vector<int64_t> ids;
    {
        ConversionLedger ledger(default_ledger_path());
        // The folder is also the ticket's key, so the two southern journals hold the same ticket.
        // Removal that went by ticket or by path instead of by journal would take both.
        for (const char* folder : {"/office/north", "/office/south", "/office/south"})
            ids.push_back(ledger.record(std::string(folder) + "/CMDtoSageBilling_03-03-25.csv",
                                        "/exports/a.xlsx", "2025-03-03 09:00:00", {ledger_ticket(folder)}));
    }
    ConversionLedgerBox* box = box_of(open());
    const QString line = "2025-03-03 09:00:00   CMDtoSageBilling_03-03-25.csv   (1 ticket(s))   in ";
    // The journal's number is added just to the two lines that would otherwise be identical; the
    // northern one is plain. At equal times the journal recorded last stands first.
    const QStringList expected{line + QString("/office/south   [journal %1]").arg(ids[2]),
                               line + QString("/office/south   [journal %1]").arg(ids[1]),
                               line + "/office/north"};
    prompts_.chosen_items = {expected[1]};
    prompts_.yes_no_answers = {true};
    box->forget_button()->click();
    ASSERT_EQ(prompts_.choice_buttons.size(), 1);
    EXPECT_EQ(prompts_.choice_buttons[0], expected);
    std::vector<int64_t> left;
    for (const LedgerJournal& j : ConversionLedger(default_ledger_path()).journals()) left.push_back(j.id);
    // Picking the middle line must remove ids[1]. The two left come back in the order they were
    // recorded, the reverse of the order offered in the choice.
    EXPECT_EQ(left, (std::vector<int64_t>{ids[0], ids[2]})) << "the journal picked, not its twin";
}

// Which ledger is in use is a stored setting: a path means a shared ledger, no entry means the
// user's own. These tests watch that setting beside what the box shows.
class SharedLedgerTest : public LedgerBoxTest {
protected:
    // Gives the path alone and does not make the folder, which the test of a ledger out of reach
    // relies on.
    fs::path office() const { return home_.scratch() / "office share"; }
    // Loads the settings anew, so it sees what was stored. A missing entry and one that is not a
    // string both come back as no value. The text is copied out, as the loaded settings end with
    // the call.
    std::optional<std::string> setting() const {
        const AppSettings stored = load_settings();
        const auto it = stored.values.find(LEDGER_FILE_KEY);
        if (it == stored.values.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    }
};

TEST_F(SharedLedgerTest, ANewSharedLedgerIsMadeKeptAndShownThenTheOwnOneTakenBack) {
    const fs::path shared = office() / "conversions.sqlite";
    ConversionLedgerBox* box = box_of(open());
    EXPECT_FALSE(box->own_button()->isEnabled()) << "the own ledger is in use";
    // Picked in a save dialog, since the ledger need not exist yet.
    prompts_.files_to_save = {qt_text_of_path(shared)};
    box->shared_button()->click();
    ASSERT_EQ(prompts_.of_kind("save_file").size(), 1u);
    EXPECT_EQ(prompts_.of_kind("save_file")[0].title, "Choose or Create the Shared Ledger");
    EXPECT_EQ(prompts_.last().title, "Shared Ledger");
    EXPECT_TRUE(prompts_.last().text.startsWith("A new shared ledger was made."))
        << prompts_.last().text.toStdString();
    EXPECT_EQ(setting(), path_to_utf8(shared));
    EXPECT_EQ(box->path_line()->text(), "Shared ledger: " + qt_text_of_path(shared));
    EXPECT_TRUE(box->own_button()->isEnabled());

    // Someone at another computer converts with it.
    ConversionLedger(shared).record("/share/CMDtoSageBilling_03-03-25.csv", "/share/a.xlsx",
                                    "2025-03-03 09:00:00", {ledger_ticket("1")});
    // A second dialog reads the shared file afresh and so sees the journal recorded above, past
    // the first dialog.
    ConversionLedgerBox* again = box_of(open());
    EXPECT_EQ(again->status_line()->text(),
              "\U0001F9FE 1 ticket(s) in 1 journal(s), since 2025-03-03 09:00:00");
    again->shared_button()->click();  // looked at, then cancelled
    // With no file queued the dialog is cancelled, but it has already been given its start folder:
    // that of the shared ledger in use.
    EXPECT_EQ(prompts_.start_folders.back().toStdString(), path_to_utf8(office()))
        << "the next choice starts there";
    EXPECT_EQ(setting(), path_to_utf8(shared));

    prompts_.yes_no_answers = {false};
    again->own_button()->click();
    // After No, the question is still the last prompt: no message follows it. After Yes the last
    // one is the "Own Ledger" message.
    EXPECT_EQ(prompts_.last().title, "Use My Own Ledger?");
    EXPECT_EQ(setting(), path_to_utf8(shared)) << "No keeps the shared ledger";
    prompts_.yes_no_answers = {true};
    again->own_button()->click();
    EXPECT_EQ(prompts_.last().title, "Own Ledger");
    // Going back removes the entry; the own ledger's path is not stored in its place.
    EXPECT_EQ(setting(), std::nullopt);
    EXPECT_EQ(again->path_line()->text(),
              "Ledger: " + qt_text_of_path(home_.data_dir() / "conversions.sqlite"));
    // The journal was recorded in the shared ledger, and going back brings nothing over from it.
    EXPECT_EQ(again->status_line()->text(), "No conversions recorded yet");
    EXPECT_FALSE(again->own_button()->isEnabled());
    EXPECT_EQ(ConversionLedger(shared).journals().size(), 1u) << "the shared ledger itself stays";
}

TEST_F(SharedLedgerTest, AnExistingLedgerIsChosenAnythingElseIsRefusedUntouched) {
    // The good ledger is the last case, after three refusals. It has a name other than the default
    // one, so the choice goes by content and not by file name.
    const fs::path ledger = office() / "tickets.sqlite";
    ConversionLedger(ledger).record("/share/j.csv", "/share/a.xlsx", "2025-03-03 09:00:00",
                                    {ledger_ticket("1")});
    const fs::path sheet = scratch_file("billing.xlsx", "PK\x03\x04 not a ledger");
    // SQLite itself opens a file of no bytes as an empty database, so the refusal cannot be left
    // to a failing open.
    const fs::path empty = scratch_file("empty.sqlite", "");
    // An ordinary file that one case uses as if it were a folder, so no ledger can be reached or
    // made under it.
    write_text(home_.scratch() / "a file", "x");
    struct Case {
        fs::path picked;
        const char* title;
    };
    const std::vector<Case> cases{
        {sheet, "Not a Ledger"},
        {empty, "Not a Ledger"},
        {home_.scratch() / "a file" / "conversions.sqlite", "Shared Ledger Unavailable"},
        {ledger, "Shared Ledger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.string());
        ConversionLedgerBox* box = box_of(open());
        prompts_.files_to_save = {qt_text_of_path(c.picked)};
        box->shared_button()->click();
        EXPECT_EQ(prompts_.last().title, c.title) << prompts_.last().text.toStdString();
    }
    EXPECT_EQ(read_text(sheet), "PK\x03\x04 not a ledger");
    EXPECT_EQ(read_text(empty), "");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home_.scratch()))
        names.push_back(e.path().filename().string());
    // A damaged own ledger is set aside, but a file picked by mistake belongs to somebody and must
    // not be renamed or replaced.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find("damaged") != std::string::npos; }),
              0);
    EXPECT_EQ(setting(), path_to_utf8(ledger));
    EXPECT_TRUE(prompts_.last().text.startsWith("The shared ledger was chosen."));

    prompts_.clear();
    box_of(open())->shared_button()->click();  // cancelled
    EXPECT_EQ(prompts_.of_kind("save_file").size(), 1u);
    // The save dialog is the one thing shown; a cancelled choice brings no message and leaves the
    // setting alone.
    EXPECT_EQ(prompts_.shown.size(), 1);
    EXPECT_EQ(setting(), path_to_utf8(ledger));
}

TEST_F(SharedLedgerTest, ASharedLedgerOutOfReachIsSaidSoAndTheOwnOneCanBeTakenBack) {
    const fs::path offline = office() / "conversions.sqlite";
    // Stores the choice directly, without the dialog's picking and checking, so the setting can
    // name a ledger whose folder is not there.
    ASSERT_TRUE(use_shared_ledger(offline));
    ConversionLedgerBox* box = box_of(open());
    EXPECT_TRUE(
        box->status_line()->text().startsWith("\u26A0\uFE0F The ledger could not be read: The shared "
                                              "ledger " +
                                              qt_text_of_path(offline) + " cannot be reached"))
        << box->status_line()->text().toStdString();
    EXPECT_FALSE(box->forget_button()->isEnabled());
    EXPECT_FALSE(fs::exists(offline)) << "no ledger of its own for an offline share";
    // Going back must remain possible when the shared ledger cannot be read, or the user would be
    // left without a working one.
    EXPECT_TRUE(box->own_button()->isEnabled());
    prompts_.yes_no_answers = {true};
    box->own_button()->click();
    // The same box now reads the own ledger, with no need to open the dialog again.
    EXPECT_EQ(box->status_line()->text(), "No conversions recorded yet");
}

TEST_F(LedgerBoxTest, ADamagedLedgerIsSetAsideAndSaidSo) {
    fs::create_directories(home_.data_dir());
    // Written before the dialog opens, at the path of the own ledger, so the box meets it on its
    // first reading.
    write_text(home_.data_dir() / "conversions.sqlite", "not a ledger");
    ConversionLedgerBox* box = box_of(open());
    EXPECT_TRUE(box->status_line()->text().startsWith("\u26A0\uFE0F The conversion ledger was damaged."))
        << box->status_line()->text().toStdString();
    // The line carries both parts, the warning first and then the count, which shows that the box
    // goes on with an empty ledger.
    EXPECT_TRUE(box->status_line()->text().endsWith("No conversions recorded yet"));
}

}  // namespace
}  // namespace tallyport
