// What a screen reader is given: the drop zone's words in each of its looks, names without
// emoji for the buttons that start with one, the names of the progress line, the Results tabs
// and the tax grid, and the end of a run told as an alert.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include "app_fixture.h"
#include "ui/dialogs/tax_mapping_editor.h"
#include "ui/widgets/accessible_text.h"
#include "ui/widgets/drop_zone.h"
#include "ui/widgets/invoices_view.h"

namespace tallyport::uitest {
namespace {

using fixture::ExportLine;

// Checks the words a screen reader is given, by asking Qt's accessibility layer for the name and
// description of real widgets. The word-stripping functions are tested alone, without a window.
// The other tests build the main window, bring it into a state (a file chosen, a drag under way, a
// run ended) and compare what is heard then. The states follow one another within a test, so the
// order of the steps matters.
class AccessibilityTest : public AppTest {};

// A widget without an interface gives a readable text instead of a null access, so the comparison
// fails with a clear message. The interface belongs to Qt and is not deleted here.
QString heard(QWidget* widget, QAccessible::Text part) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(part) : QString("(no interface)");
}

TEST(AccessibleWords, EmojiAndShortcutMarksAreNotRead) {
    // Besides the emoji, the spacing around it goes: double spaces become one and an empty line
    // vanishes, so "Here\n\nor" is read as "Here\nor". The bullet, a single & and the minus sign
    // in an amount are kept.
    const struct {
        QString shown;
        QString words;
    } cases[] = {
        {"📂  Drag & Drop CMD Export File Here\n\nor click to browse",
         "Drag & Drop CMD Export File Here\nor click to browse"},
        {"📋 2 invoices  •  4 tickets  •  2 customers\n📅 12/29/25\n💰 $-17,390.25",
         "2 invoices • 4 tickets • 2 customers\n12/29/25\n$-17,390.25"},
        {"🗑️ Run Cleanup Now", "Run Cleanup Now"},
        {"ℹ️ About", "About"},
        {"⚠️ 1 voided ticket(s) were skipped", "1 voided ticket(s) were skipped"},
        {"Plain words", "Plain words"},
    };
    for (const auto& c : cases) EXPECT_EQ(words_without_emoji(c.shown), c.words) << c.shown.toStdString();
    EXPECT_TRUE(starts_with_emoji("✨ Transform && Save"));
    EXPECT_TRUE(starts_with_emoji("🌐 Tutorials"));
    EXPECT_FALSE(starts_with_emoji("Browse"));
    // An empty text has no first character to look at and must count as not starting with an
    // emoji.
    EXPECT_FALSE(starts_with_emoji(""));
}

TEST_F(AccessibilityTest, TheDropZoneIsReadInEachOfItsLooks) {
    LedgerbeamApp& w = make_app();
    DropZone* zone = w.drop_zone();
    const auto good = write_export(fixture::export_sheet({ExportLine{}}), "good.xlsx");
    // The cases are steps of one story, run in this order on one window: "chosen" picks no file
    // itself but waits for the summary that "reading" started.
    const struct {
        const char* what;
        std::function<void()> act;
        DropZone::Look look;
        QString name;
        QString description;
    } cases[] = {
        {"idle", [&] { w.clear_cmd_file(); }, DropZone::Look::Idle, "Drag & Drop CMD Export File Here",
         "or click to browse"},
        // The summary is read on another thread: until it is back the zone says so.
        {"reading", [&] { choose_export(good); }, DropZone::Look::Reading, "good.xlsx",
         "Reading…\nDrag another or click to change"},
        {"chosen", [&] { wait_for_summary(); }, DropZone::Look::Chosen, "good.xlsx",
         "1 invoices • 1 tickets • 1 customers\n03/03/25\n$1,055.00\nDrag another or click to change"},
        {"drag over", [&] { w.handle_drag_enter(); }, DropZone::Look::DragOver, "Drop file here!", ""},
        {"refused",
         [&] {
             // This file can be read but lacks the columns of an export, so the zone gives the
             // missing columns as the reason. The check after the table covers a path that cannot
             // be read at all.
             choose_export(maps.tax);
             wait_for_summary();
         },
         DropZone::Look::Error, QString::fromStdString(maps.tax.filename().string()),
         "CMD file is missing required columns: Order, Customer, Product ID, Product Name\n"
         "This doesn't look like a valid CMD billing export.\nDrag another or click to change"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        // A wrong look ends the test here, because the words would then belong to another state
        // and the later steps build on this one.
        ASSERT_EQ(zone->look(), c.look);
        EXPECT_EQ(heard(zone, QAccessible::Name), c.name);
        EXPECT_EQ(heard(zone, QAccessible::Description), c.description);
    }
    // A file that cannot be read at all: the reason is heard too.
    choose_export(home.scratch());
    wait_for_summary();
    ASSERT_EQ(zone->look(), DropZone::Look::Error);
    // Only the start is compared, as the rest is the reason the failed read gave.
    EXPECT_TRUE(heard(zone, QAccessible::Description).startsWith("Could not read file: "))
        << heard(zone, QAccessible::Description).toStdString();
}

TEST_F(AccessibilityTest, ButtonsThatStartWithAnEmojiAndThePartsOfTheWindowHaveNames) {
    LedgerbeamApp& w = make_app();
    // Child widgets count as visible only once their window is shown; without this the loop over
    // the buttons would skip them all and check nothing.
    w.show();
    settle();
    const struct {
        QWidget* widget;
        QString name;
    } cases[] = {
        {w.transform_btn(), "Transform & Save"},
        {w.data_btn(), "Data"},
        {w.tutorials_btn(), "Tutorials"},
        {w.about_btn(), "About"},
        {w.progress_label(), "Progress"},
        {w.results_tabs(), "Results"},
        {w.status_text(), "Summary"},
        {w.invoices_view(), "Invoices"},
    };
    for (const auto& c : cases) EXPECT_EQ(heard(c.widget, QAccessible::Name), c.name);
    // Every button of the window that starts with an emoji, not only those above.
    for (QAbstractButton* button : w.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !starts_with_emoji(button->text())) continue;
        const QString name = heard(button, QAccessible::Name);
        // Looser than the table above, since the loop has no expected words for a button: the name
        // must be there and must not begin with an emoji.
        EXPECT_FALSE(name.isEmpty() || starts_with_emoji(name)) << button->text().toStdString();
    }

    TaxMappingEditor* editor = show_tax_editor(&w, w.mapping_files());
    ASSERT_NE(editor, nullptr);
    settle();
    EXPECT_EQ(heard(editor->grid(), QAccessible::Name), "Tax mappings");
    for (QAbstractButton* button : editor->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !starts_with_emoji(button->text())) continue;
        // Qt writes a literal & in a button's text as && because a single one marks a shortcut.
        // The pair is joined first, so "Transform && Save" would be expected as "Transform &
        // Save".
        EXPECT_EQ(heard(button, QAccessible::Name), words_without_emoji(button->text().replace("&&", "&")));
    }
}

TEST_F(AccessibilityTest, TheEndOfARunIsAnnounced) {
    LedgerbeamApp& w = make_app();
    choose_export(write_export(orders(1)));
    click_and_wait();
    // The journal is read by index below, so there must be exactly one; on failure the titles of
    // the prompts shown tell what got in the way.
    ASSERT_EQ(journals().size(), 1u) << prompts.titles().join("|").toStdString();
    // The expected sentence is built from the journal file itself, leaving out the first 17
    // characters of the line that describes it, so the announcement is held against what was
    // really written.
    EXPECT_EQ(heard(w.progress_label(), QAccessible::Description),
              "Transformation successful. CMDtoSageBilling_03-03-25.csv written. In the journal: " +
                  QString::fromStdString(fixture::journal_line_of_file(journals()[0]).substr(17)) + ".");

    close_all_dialogs();
    // Ticket 777 was not in the first run, so the question about converted tickets stays away, and
    // the missing Unit Price column is what ends this run.
    choose_export(
        write_export(orders(1).set_all("Ticket", fixture::num(777)).without("Unit Price"), "broken.xlsx"));
    click_and_wait();
    EXPECT_EQ(heard(w.progress_label(), QAccessible::Description),
              "Transformation failed. CMD file is missing required columns: Unit Price");
}

}  // namespace
}  // namespace tallyport::uitest
