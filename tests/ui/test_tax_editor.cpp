// The tax mapping editor, its entry form and the setup guide, driven through their widgets.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include "data/folders.h"
#include "data/history.h"
#include "data/mapping/tax_entry_rules.h"
#include "data/temp_home.h"
#include "engine/table/text_utils.h"
#include "engine/xlsx/read_workbook.h"
#include "support/run_fixture.h"
#include "ui/dialogs/tax_entry_form.h"
#include "ui/dialogs/tax_mapping_editor.h"
#include "ui/dialogs/tax_setup_guide.h"
#include "ui/fake_prompts.h"
#include "ui/qt_app_fixture.h"
#include "ui/ui_test_files.h"
#include "ui/widgets/wheel_scroll.h"

namespace tallyport {
namespace {

using fixture::num;
using fixture::real;
using fixture::txt;

// Opens the tax mapping editor on a small workbook, clicks and types as a user would, then reads
// back the grid, the working copy, the recorded prompts and the files on disk. An entry goes from
// the form through save_entry() into the editor's working copy; it reaches a workbook when the
// save button is clicked or the closing question is answered yes. Answers for the fake prompts
// have to be set before the click that asks. The fixture makes its home folder, prompts and
// mapping paths anew for each test.
const std::vector<std::string>& kColumns = TAX_MAPPING_COLUMNS;

// Builds one mapping row by position, so the cells have to stay in the order of kColumns. A count
// of 2 fills the second description and agency; with any other count both stay empty cells. Norby,
// with count 1, gets "State Tax" and "MN" for its first tax row and nothing for the second.
std::vector<CellValue> town(int64_t zip, const char* city, const char* state, const char* county,
                            const char* id, int64_t count) {
    return {num(zip),         txt(city),
            txt(state),       txt(county),
            txt(id),          num(count),
            txt("State Tax"), count == 2 ? txt("County Tax") : CellValue(),
            txt(state),       count == 2 ? txt("CO") : CellValue()};
}

// Gives each test a five-row mapping file and a fixed clock. TearDown() runs before the members
// are destroyed, so the editors are gone before the MappingFiles whose path a save replaces.
class TaxEditorTest : public ::testing::Test {
protected:
    // The application object has to exist before a widget is made. The clock is fixed because the
    // name of the history copy is built from it: 9:30:00 on March 3, 2025 becomes 20250303_093000.
    void SetUp() override {
        fixture::qt_app();
        fixture::set_clock(2025, 3, 3, 9, 30, 0);
        // The file lies in the scratch folder, not in data_dir(), so a test can tell the file that
        // was opened from the user copy that a save writes under the same name.
        files.tax_file = home.scratch() / "TaxID_Mapping.xlsx";
        // These rows get positions 0 to 4 in the working copy, and tests refer to them by those
        // numbers. Neither the cities nor the states are in alphabetical order, so a sort visibly
        // moves rows, and Norby is the one row with a count of 1.
        fixture::write_sheet(files.tax_file, {kColumns,
                                              {town(54612, "Marlowe Bend", "WI", "Tamarack", "WI TAM", 2),
                                               town(55031, "Halden", "MN", "Cedar", "MN HALD", 2),
                                               town(54020, "Kestrel Falls", "WI", "Kettle", "WI KET", 2),
                                               town(55033, "Norby", "MN", "Cedar", "MN", 1),
                                               town(54837, "Pinecrest", "WI", "Brule", "WI BRU", 2)}});
    }
    void TearDown() override {
        // An editor with unsaved changes would ask before closing: tests end it outright.
        QList<QPointer<QWidget>> editors;
        // The editors are collected first and deleted afterwards, so the list of top-level widgets
        // is not walked while windows disappear from it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TaxMappingEditor*>(w)) editors << w;
        // Deleting a widget sends it no close event, so the question about unsaved changes does
        // not come up. If one deletion takes another editor with it, its QPointer turns null and
        // deleting that does nothing.
        for (auto& editor : editors) delete editor.data();
        fixture::close_all_windows();
    }

    // The editor gets the fixture's own files object, which is how a test sees the path change
    // after a save.
    TaxMappingEditor* open_editor() { return show_tax_editor(nullptr, files); }

    // Reads the grid from top to bottom, so the result is the order on screen, which after a sort
    // differs from the order of the working copy.
    static QStringList column_texts(TaxMappingEditor* editor, int column) {
        QStringList out;
        for (int i = 0; i < editor->grid()->topLevelItemCount(); ++i)
            out << editor->grid()->topLevelItem(i)->text(column);
        return out;
    }
    // Takes a row as counted on screen, not a position in the working copy; the two differ once
    // the grid is sorted. The old selection is cleared first because the grid can hold several
    // selected rows, and the buttons act on the first of them.
    static void select_display_row(TaxMappingEditor* editor, int display_row) {
        editor->grid()->clearSelection();
        editor->grid()->topLevelItem(display_row)->setSelected(true);
    }
    // Finds the form among the visible windows, so a form that was saved or closed no longer
    // counts. Call it again after each click that opens a form; it returns null when none is
    // showing.
    static TaxEntryForm* open_form() {
        auto forms = fixture::visible_windows<TaxEntryForm>();
        return forms.isEmpty() ? nullptr : forms.back();
    }
    // Types into the named fields and leaves the others as they are, so calls build on each other.
    // Real key events are sent instead of setting the text, because parts of the form, such as the
    // second agency label, react to keys.
    static void fill(TaxEntryForm* form, const std::map<const char*, QString>& values) {
        for (const auto& [column, text] : values) {
            form->entry(column)->clear();
            QTest::keyClicks(form->entry(column), text);
        }
    }
    // An entry that passes the form's checks: Elk Hollow, WI is not in the fixture's mapping, and
    // a count of 2 comes with both agency IDs. The state is in lower case on purpose, to show that
    // it is stored as "WI".
    static std::map<const char*, QString> valid_entry() {
        return {{"City", "Elk Hollow"},        {"State", "wi"},
                {"County", "Tamarack"},        {"ZIP", "54614"},
                {"Sage_Tax_ID", "WI TAM"},     {"Tax_Row_Count", "2"},
                {"Tax_Row_1_Agency_ID", "WI"}, {"Tax_Row_2_Agency_ID", "TAMCO"}};
    }

    fixture::TempHome home;
    // Stands in for the message boxes: it records what was shown and answers from the lists a test
    // fills in.
    fixture::FakePrompts prompts;
    // tax_file names the workbook an editor opens. A successful save points it at the user copy,
    // so a test that needs the old path has to copy it beforehand.
    MappingFiles files;
};

TEST_F(TaxEditorTest, ShowsTheMappingInFiveColumnsInFileOrder) {
    auto* editor = open_editor();
    ASSERT_FALSE(editor->load_failed());
    QStringList headings;
    // The grid shows five of the ten columns. The ZIP, the descriptions and the agency IDs are in
    // the working copy but not on screen.
    for (int i = 0; i < 5; ++i) headings << editor->grid()->headerItem()->text(i);
    EXPECT_EQ(headings, (QStringList{"City", "State", "County", "Sage Tax ID", "Tax Row Count"}));
    EXPECT_EQ(column_texts(editor, 0),
              (QStringList{"Marlowe Bend", "Halden", "Kestrel Falls", "Norby", "Pinecrest"}));
    EXPECT_EQ(column_texts(editor, 4), (QStringList{"2", "2", "2", "1", "2"}));
}

TEST_F(TaxEditorTest, AWorkbookWithoutCountyShowsAnEmptyCountyColumn) {
    // The county "x" goes away with its column, so the row reaches the editor one cell shorter.
    fixture::write_sheet(
        files.tax_file,
        fixture::Sheet{kColumns, {town(54612, "Marlowe Bend", "WI", "x", "WI TAM", 2)}}.without("County"));
    auto* editor = open_editor();
    EXPECT_EQ(column_texts(editor, 2), QStringList{""});
    // The Sage Tax ID must still stand under its own heading: a missing column leaves a gap and
    // does not shift its neighbours to the left.
    EXPECT_EQ(column_texts(editor, 3), QStringList{"WI TAM"});
}

// A mapping that cannot be read still opens a window, but one with an error label and a close
// button in place of the grid. Code that uses grid() has to allow for null in that state.
TEST_F(TaxEditorTest, AnUnreadableMappingShowsTheLoadError) {
    fixture::write_text(files.tax_file, "not a workbook");
    auto* editor = open_editor();
    ASSERT_TRUE(editor->load_failed());
    EXPECT_TRUE(editor->error_label()->text().startsWith("Error loading tax mapping: "));
    EXPECT_EQ(editor->grid(), nullptr);
    editor->close_button()->click();
    fixture::flush_deletions();
    EXPECT_TRUE(fixture::visible_windows<TaxMappingEditor>().isEmpty());
}

TEST_F(TaxEditorTest, SortingIsByDisplayedTextWithADirectionPerHeading) {
    auto* editor = open_editor();
    editor->sort_by_heading(0);
    EXPECT_EQ(column_texts(editor, 0),
              (QStringList{"Halden", "Kestrel Falls", "Marlowe Bend", "Norby", "Pinecrest"}));
    editor->sort_by_heading(1);  // stable: within a state the city order stays
    EXPECT_EQ(column_texts(editor, 0),
              (QStringList{"Halden", "Norby", "Kestrel Falls", "Marlowe Bend", "Pinecrest"}));
    // The second click on City descends although State was clicked in between: a heading keeps its
    // own direction, and sorting by another one does not reset it.
    editor->sort_by_heading(0);
    EXPECT_EQ(column_texts(editor, 0),
              (QStringList{"Pinecrest", "Norby", "Marlowe Bend", "Kestrel Falls", "Halden"}));
    // Sorting is display only; a rebuild shows working-copy order and the next click ascends.
    EXPECT_EQ(text_form(editor->working_copy().at(0, "City")), "Marlowe Bend");
    editor->refresh_grid();
    EXPECT_EQ(column_texts(editor, 0).front(), "Marlowe Bend");
    editor->sort_by_heading(0);
    EXPECT_EQ(column_texts(editor, 0).front(), "Halden");
}

// Even a column that looks numeric is compared as text: "10" comes before "9" because the
// character 1 sorts before 9. Compared as numbers, the rows would stand the other way round.
TEST_F(TaxEditorTest, TextSortPutsTenBeforeNine) {
    fixture::write_sheet(files.tax_file,
                         {kColumns, {town(1, "A", "WI", "c", "9", 1), town(2, "B", "WI", "c", "10", 1)}});
    auto* editor = open_editor();
    editor->sort_by_heading(3);
    EXPECT_EQ(column_texts(editor, 3), (QStringList{"10", "9"}));
}

TEST_F(TaxEditorTest, DeleteAsksThenRenumbersTheLaterRows) {
    auto* editor = open_editor();
    // With no row selected the click must end in this message, before any confirmation is asked.
    editor->delete_button()->click();
    EXPECT_EQ(prompts.last().text, "Please select a row to delete.");

    select_display_row(editor, 2);
    // The first round answers No, which has to leave both the rows and the modified flag as they
    // were.
    prompts.yes_no_answers = {false};
    editor->delete_button()->click();
    EXPECT_EQ(prompts.last().kind, "confirm_delete");  // No is its default button
    EXPECT_EQ(prompts.last().title, "Confirm Delete");
    EXPECT_EQ(prompts.last().text,
              "Delete tax mapping for Kestrel Falls, WI?\n\nIt is removed from the file when you click Save "
              "Changes.");
    EXPECT_EQ(editor->working_copy().row_count(), 5u);
    EXPECT_FALSE(editor->modified());

    select_display_row(editor, 2);
    prompts.yes_no_answers = {true};
    editor->delete_button()->click();
    EXPECT_TRUE(editor->modified());
    EXPECT_EQ(column_texts(editor, 0), (QStringList{"Marlowe Bend", "Halden", "Norby", "Pinecrest"}));
    // Positions index the working copy, so after a removal they have to run from 0 without a gap.
    EXPECT_EQ(editor->displayed_positions(), (std::vector<size_t>{0, 1, 2, 3}));

    // Position 2 is now the former row 3.
    select_display_row(editor, 2);
    // With stale numbering this display row would still carry position 3, which after the removal
    // is Pinecrest, and the form would open on the wrong town.
    editor->edit_button()->click();
    auto* form = open_form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->entry("City")->text(), "Norby");
}

// The sort moves Pinecrest from position 4 to the top of the screen. The edit has to find its way
// back from display row 0 to position 4; used directly as a position, the 0 would change Marlowe
// Bend.
TEST_F(TaxEditorTest, EditingASortedRowChangesThatSameRow) {
    auto* editor = open_editor();
    editor->sort_by_heading(0);
    editor->sort_by_heading(0);  // descending: Pinecrest first
    select_display_row(editor, 0);
    editor->edit_button()->click();
    auto* form = open_form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title_label()->text(), "Edit Tax Entry");
    // Just the county is typed; the other fields keep what the form loaded from the row, so the
    // saved entry is still Pinecrest, WI.
    fill(form, {{"County", "Brule North"}});
    EXPECT_TRUE(form->save_entry());
    EXPECT_EQ(text_form(editor->working_copy().at(4, "County")), "Brule North");
    EXPECT_EQ(column_texts(editor, 0).front(), "Marlowe Bend");  // working-copy order again
    EXPECT_EQ(
        prompts.last().text,
        "Tax entry updated for Pinecrest, WI.\n\nDon't forget to click 'Save Changes' to keep your changes!");
}

TEST_F(TaxEditorTest, ChecksRunInOrderAndKeepTheFormOpen) {
    auto* editor = open_editor();
    editor->add_button()->click();
    auto* form = open_form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Add New Tax Location");

    // One round in the form: what is typed, and the title and text of the prompt that must follow.
    // The steps run in a single form, so the values typed earlier stay in place and each round
    // gets past the check that stopped the one before.
    struct Step {
        std::map<const char*, QString> typed;
        const char* title;
        const char* text;
    };
    // The order is City, State, Sage Tax ID, count, first agency, second agency, duplicate. The
    // count is matched as trimmed text: "2 " passes while "2.0" does not. The duplicate check
    // ignores case, so "marlowe BEND" with "wi" meets Marlowe Bend, WI. County and ZIP stay empty
    // throughout and are not asked for.
    const Step steps[] = {
        {{}, "Missing Field", "City is required."},
        {{{"City", "  Elk Hollow "}}, "Missing Field", "State is required."},
        {{{"State", "wi"}}, "Missing Field", "Sage Tax ID is required."},
        {{{"Sage_Tax_ID", "WI TAM"}, {"Tax_Row_Count", "3"}},
         "Invalid Value",
         "Tax Row Count must be 1 or 2."},
        {{{"Tax_Row_Count", "2.0"}}, "Invalid Value", "Tax Row Count must be 1 or 2."},
        {{{"Tax_Row_Count", "2 "}},
         "Missing Field",
         "Tax Row 1 Agency ID is required.\n\nFind this in Sage under the Sales Tax setup."},
        {{{"Tax_Row_1_Agency_ID", "WI"}},
         "Missing Field",
         "Tax Row 2 Agency ID is required when Tax Row Count = 2.\n\nFind this in Sage under the Sales Tax "
         "setup."},
        {{{"Tax_Row_2_Agency_ID", "TAMCO"}, {"City", "marlowe BEND"}},
         "Duplicate Entry",
         "A tax mapping for marlowe BEND, WI already exists.\n\nEdit that entry instead."},
    };
    for (const Step& step : steps) {
        fill(form, step.typed);
        EXPECT_FALSE(form->save_entry());
        EXPECT_EQ(prompts.last().title, step.title) << step.text;
        EXPECT_EQ(prompts.last().text, step.text);
        EXPECT_TRUE(form->isVisible());
    }
    // A refused entry must leave no trace in the editor, neither a half-made row nor the modified
    // flag.
    EXPECT_EQ(editor->working_copy().row_count(), 5u);
    EXPECT_FALSE(editor->modified());
}

TEST_F(TaxEditorTest, EnterInTheFormSavesTheEntryAndNeverOpensTheGuide) {
    auto* editor = open_editor();
    editor->add_button()->click();
    auto* form = open_form();
    ASSERT_NE(form, nullptr);
    form->activateWindow();
    // Qt gives keyboard focus to widgets in the active window, so the focus check below means
    // nothing until the form is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    EXPECT_EQ(QApplication::focusWidget(), form->entry("City"));  // the cursor waits in City
    EXPECT_TRUE(form->save_button()->isDefault());
    // In a QDialog, Enter presses the default button, and a button with autoDefault can take over
    // that role when it gets the focus. Both flags have to be off here, or Enter could open the
    // guide or cancel the entry.
    for (QPushButton* b : {form->help_button(), form->cancel_button()}) {
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
    }
    fill(form, valid_entry());
    QTest::keyClick(form->entry("Tax_Row_2_Agency_ID"), Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(fixture::visible_windows<TaxSetupGuide>().isEmpty());
    EXPECT_EQ(editor->working_copy().row_count(), 6u);
    EXPECT_EQ(prompts.last().title, "Success");

    // Enter in an incomplete form runs the checks like Save Entry and keeps the form open.
    editor->add_button()->click();
    // The first form closed when it saved, so the pointer has to be fetched again.
    form = open_form();
    // The keypad's Enter is a different key code from Return, which was used above, so it is
    // checked as well.
    QTest::keyClick(form->entry("City"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(prompts.last().text, "City is required.");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(fixture::visible_windows<TaxSetupGuide>().isEmpty());
}

TEST_F(TaxEditorTest, TheFilterShowsTheRowsWhoseNameOrCodeContainsTheText) {
    auto* editor = open_editor();
    // Its hint is read whole, beside the clear button.
    QLineEdit* box = editor->filter_box();
    QStyleOptionFrame frame;
    frame.initFrom(box);
    // This is the room inside the frame of the box as the current style draws it, so the check
    // follows whichever style is in use.
    const QRect text_room = box->style()->subElementRect(QStyle::SE_LineEditContents, &frame, box);
    // One font height is taken off the room as the space for the clear button; the whole
    // placeholder has to fit in what is left.
    EXPECT_GE(text_room.width() - box->fontMetrics().height(),
              box->fontMetrics().horizontalAdvance(box->placeholderText()));
    const QStringList all{"Marlowe Bend", "Halden", "Kestrel Falls", "Norby", "Pinecrest"};
    const struct {
        const char* typed;
        QStringList cities;
    } cases[] = {
        {"cedar", {"Halden", "Norby"}},  // County
        {"FALLS", {"Kestrel Falls"}},    // City, whatever the case
        {"wi k", {"Kestrel Falls"}},     // Sage Tax ID "WI KET"
        {"mn", {"Halden", "Norby"}},     // State and Sage Tax ID
        {"  norby ", {"Norby"}},         // blanks around the text do not count
        {"2", {}},                       // Tax Row Count is not looked in
        {"54612", {}},                   // nor the ZIP, which the grid does not show
        {"", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        editor->filter_box()->clear();
        // The text is typed key by key, so this also shows that the filter follows typing. For the
        // empty case, clear() alone has to bring back the full list.
        QTest::keyClicks(editor->filter_box(), c.typed);
        QStringList shown;
        // The cities are looked up through the positions and not read off the grid, which shows
        // that the positions still lead to the right rows while others are hidden.
        for (size_t position : editor->displayed_positions())
            shown << QString::fromStdString(text_form(editor->working_copy().at(position, "City")));
        EXPECT_EQ(shown, c.cities);
    }
    // Sorting keeps the filter: the rows it hid stay hidden.
    editor->set_filter("wi");
    editor->sort_by_heading(0);
    // "wi" leaves Marlowe Bend (0), Kestrel Falls (2) and Pinecrest (4). Sorted by city they read
    // Kestrel Falls, Marlowe Bend, Pinecrest, hence 2, 0, 4.
    EXPECT_EQ(editor->displayed_positions(), (std::vector<size_t>{2, 0, 4}));
}

TEST_F(TaxEditorTest, EditCopyAndDeleteActOnTheRowsTheFilterShows) {
    auto* editor = open_editor();
    editor->grid()->selectAll();  // every row selected, then most of them filtered away
    editor->set_filter("cedar");
    // Marlowe Bend at position 0 was selected too, but it is hidden now. The first row that counts
    // is Halden at position 1.
    ASSERT_EQ(editor->first_selected_position(), std::optional<size_t>(1));
    editor->edit_button()->click();
    auto* form = open_form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->entry("City")->text(), "Halden");
    form->close();

    // The filter is lifted before selecting again, so that the selection takes in rows which the
    // next filter will hide.
    editor->set_filter("");
    editor->grid()->selectAll();
    editor->set_filter("pine");
    editor->copy_button()->click();
    form = open_form();
    ASSERT_NE(form, nullptr);
    // A copy clears the city, so the county is what shows that the form was filled from Pinecrest.
    EXPECT_EQ(form->entry("County")->text(), "Brule");
    form->close();

    editor->set_filter("");
    editor->grid()->selectAll();
    editor->set_filter("norby");
    prompts.yes_no_answers = {true};
    editor->delete_button()->click();
    EXPECT_EQ(
        prompts.last().text,
        "Delete tax mapping for Norby, MN?\n\nIt is removed from the file when you click Save Changes.");
    // Five rows were selected and one was visible: only that one may go, which leaves four.
    EXPECT_EQ(editor->working_copy().row_count(), 4u);
    // No row matches "norby" any more, so an empty grid is right here and does not mean that rows
    // were lost.
    EXPECT_TRUE(editor->displayed_positions().empty());  // the rebuilt grid keeps the filter
    editor->set_filter("");
    EXPECT_EQ(editor->displayed_positions(), (std::vector<size_t>{0, 1, 2, 3}));

    // A filter that hides the only selected row leaves nothing selected to act on.
    select_display_row(editor, 0);
    editor->set_filter("halden");
    editor->delete_button()->click();
    EXPECT_EQ(prompts.last().text, "Please select a row to delete.");
    EXPECT_EQ(editor->working_copy().row_count(), 4u);
}

// The star on the second agency label marks it as required, which depends on the count typed so
// far. The label has to change while the user types, not when the entry is saved.
TEST_F(TaxEditorTest, TheAgencyLabelFollowsTheCountAtEveryKeyRelease) {
    open_editor()->add_button()->click();
    auto* form = open_form();
    EXPECT_EQ(form->agency_2_label()->text(), "Tax Row 2 Agency ID");
    QTest::keyClicks(form->entry("Tax_Row_Count"), "2");
    EXPECT_EQ(form->agency_2_label()->text(), "Tax Row 2 Agency ID *");
    QTest::keyClicks(form->entry("Tax_Row_Count"), " ");
    EXPECT_EQ(form->agency_2_label()->text(), "Tax Row 2 Agency ID *");
    // The field holds "2 " at this point. The first backspace leaves "2" and the second empties
    // the field, which takes the star away.
    QTest::keyClick(form->entry("Tax_Row_Count"), Qt::Key_Backspace);
    QTest::keyClick(form->entry("Tax_Row_Count"), Qt::Key_Backspace);
    EXPECT_EQ(form->agency_2_label()->text(), "Tax Row 2 Agency ID");
    EXPECT_EQ(form->agency_1_label()->text(), "Tax Row 1 Agency ID *");
}

// The duplicate check has to leave out the row being edited. Typing "mn" over "MN" gives the same
// place once case is ignored, so Halden would otherwise collide with itself and could not be
// saved.
TEST_F(TaxEditorTest, EditingARowWithoutChangingItsPlaceIsNoDuplicate) {
    auto* editor = open_editor();
    select_display_row(editor, 1);
    editor->edit_button()->click();
    auto* form = open_form();
    EXPECT_EQ(form->entry("ZIP")->text(), "55031");
    fill(form, {{"State", "mn"}});
    EXPECT_TRUE(form->save_entry());
    EXPECT_EQ(text_form(editor->working_copy().at(1, "State")), "MN");
}

// A copy is a new entry with the tax fields filled in. City, State and ZIP start empty, because
// with the old place the entry would be refused as a duplicate.
TEST_F(TaxEditorTest, CopyKeepsCountyAndTaxFieldsAndClearsThePlace) {
    auto* editor = open_editor();
    select_display_row(editor, 0);
    editor->copy_button()->click();
    auto* form = open_form();
    EXPECT_EQ(form->windowTitle(), "Add New Tax Location");
    EXPECT_EQ(form->title_label()->text(), "Add New Location (Copied)");
    EXPECT_EQ(form->entry("City")->text(), "");
    EXPECT_EQ(form->entry("State")->text(), "");
    EXPECT_EQ(form->entry("ZIP")->text(), "");
    EXPECT_EQ(form->entry("County")->text(), "Tamarack");
    EXPECT_EQ(form->entry("Sage_Tax_ID")->text(), "WI TAM");
    EXPECT_EQ(form->entry("Tax_Row_Count")->text(), "2");
    EXPECT_EQ(form->entry("Tax_Row_2_Agency_ID")->text(), "CO");
    // The star is there before a key is pressed: the label has to be set from the copied count
    // when the form opens, not just on typing.
    EXPECT_EQ(form->agency_2_label()->text(), "Tax Row 2 Agency ID *");
}

TEST_F(TaxEditorTest, TheStoredRecordHasTheRightKinds) {
    auto* editor = open_editor();
    editor->add_button()->click();
    auto* form = open_form();
    auto entry = valid_entry();
    // A ZIP with a trailing ".0" has to end up as the whole number 54614, not as text.
    entry["ZIP"] = "54614.0";
    fill(form, entry);
    ASSERT_TRUE(form->save_entry());
    const DataTable& working = editor->working_copy();
    ASSERT_EQ(working.row_count(), 6u);
    // A new entry is added at the end, so with five rows in the file it gets position 5, and the
    // second one below gets 6.
    EXPECT_TRUE(working.at(5, "ZIP").is_integer());
    EXPECT_EQ(working.at(5, "ZIP").as_integer(), 54614);
    EXPECT_EQ(text_form(working.at(5, "State")), "WI");
    EXPECT_TRUE(working.at(5, "Tax_Row_Count").is_integer());
    // Nothing was entered for the description, so the cell has to be empty.
    EXPECT_TRUE(working.at(5, "Tax_Row_1_Description").is_empty());
    EXPECT_TRUE(editor->modified());
    EXPECT_EQ(
        prompts.last().text,
        "Tax entry added for Elk Hollow, WI.\n\nDon't forget to click 'Save Changes' to keep your changes!");

    editor->add_button()->click();
    form = open_form();
    entry["City"] = "Dunmore";
    // A ZIP with a hyphen is no number, so it has to be kept as text, exactly as typed.
    entry["ZIP"] = "54618-1234";
    entry["Tax_Row_Count"] = "1";
    fill(form, entry);
    ASSERT_TRUE(form->save_entry());
    EXPECT_EQ(editor->working_copy().at(6, "ZIP").as_text(), "54618-1234");
    EXPECT_EQ(text_form(editor->working_copy().at(6, "Tax_Row_2_Agency_ID")), "TAMCO");  // kept at count 1
}

TEST_F(TaxEditorTest, AnEntryAddsTheColumnsTheMappingLacksInOrder) {
    fixture::write_sheet(files.tax_file, fixture::Sheet{{"City", "State", "Sage_Tax_ID"},
                                                        {{txt("Halden"), txt("MN"), txt("MN HALD")}}});
    auto* editor = open_editor();
    editor->add_button()->click();
    fill(open_form(), valid_entry());
    ASSERT_TRUE(open_form()->save_entry());
    // The three columns of the file stay where they are. The missing ones are added behind them in
    // the order of kColumns, and the row that was there before gets empty cells for them.
    EXPECT_EQ(editor->working_copy().columns(),
              (std::vector<std::string>{"City", "State", "Sage_Tax_ID", "ZIP", "County", "Tax_Row_Count",
                                        "Tax_Row_1_Description", "Tax_Row_2_Description",
                                        "Tax_Row_1_Agency_ID", "Tax_Row_2_Agency_ID"}));
    EXPECT_TRUE(editor->working_copy().at(0, "ZIP").is_empty());
}

TEST_F(TaxEditorTest, SaveWritesTheUserCopyAndAHistoryCopyAndSwitchesThePath) {
    auto* editor = open_editor();
    // Without a change the save button reports that and goes no further; the path switch is looked
    // at after the real save below.
    editor->save_button()->click();
    EXPECT_EQ(prompts.last().title, "No Changes");
    EXPECT_EQ(prompts.last().text, "No changes have been made.");

    editor->add_button()->click();
    fill(open_form(), valid_entry());
    ASSERT_TRUE(open_form()->save_entry());
    // The path is copied now because the save replaces files.tax_file; without the copy the
    // original workbook could not be found again below.
    const auto shipped = files.tax_file;
    editor->save_button()->click();
    EXPECT_EQ(prompts.last().title, "Saved");
    EXPECT_EQ(
        prompts.last().text,
        "Tax mapping saved!\n\nYour changes will be used for future transforms.\n\nBackup saved to history.");
    const auto user_copy = home.data_dir() / "TaxID_Mapping.xlsx";
    EXPECT_EQ(files.tax_file, user_copy);
    EXPECT_FALSE(editor->modified());

    const DataTable saved = read_workbook(user_copy);
    const DataTable history = read_workbook(get_backup_dir() / "TaxID_Mapping_20250303_093000.xlsx");
    const DataTable original = read_workbook(shipped);
    ASSERT_EQ(saved.row_count(), 6u);
    EXPECT_EQ(original.row_count(), 5u);  // the file it came from is untouched
    // Both written files are read back and compared cell by cell with the working copy, so a value
    // that changes its kind on the way through the workbook is noticed too. Comparing the columns
    // first keeps the cell indexes valid.
    for (const DataTable* t : {&saved, &history}) {
        ASSERT_EQ(t->columns(), editor->working_copy().columns());
        for (size_t r = 0; r < t->row_count(); ++r)
            for (size_t c = 0; c < t->column_count(); ++c)
                EXPECT_TRUE(values_equal(t->at(r, c), editor->working_copy().at(r, c))) << r << "," << c;
    }
}

TEST_F(TaxEditorTest, CloseAsksAboutUnsavedChanges) {
    using Answer = Prompts::Answer;
    // Makes an unsaved change by deleting the first row. The deletion asks for confirmation, so an
    // answer has to be ready in yes_no_answers.
    auto make_change = [](TaxMappingEditor* editor) {
        editor->grid()->topLevelItem(0)->setSelected(true);
        editor->delete_button()->click();
    };
    prompts.yes_no_answers = {true, true, true};

    auto* editor = open_editor();
    make_change(editor);
    // Cancel has to stop the close and keep the window open, with the change still pending for the
    // next attempt.
    prompts.yes_no_cancel_answers = {Answer::Cancel};
    editor->close_button()->click();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(prompts.last().title, "Unsaved Changes");
    EXPECT_EQ(prompts.last().text,
              "You have unsaved changes to the tax mapping.\n\nDo you want to save before closing?");

    prompts.yes_no_cancel_answers = {Answer::No};
    editor->close();  // the close box asks the same
    fixture::flush_deletions();
    EXPECT_TRUE(fixture::visible_windows<TaxMappingEditor>().isEmpty());
    // After No, no user copy may exist and the path must still name the scratch file: the change
    // is dropped, not saved.
    EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "TaxID_Mapping.xlsx"));
    EXPECT_EQ(files.tax_file, home.scratch() / "TaxID_Mapping.xlsx");

    // The first editor was deleted after it closed, so the old pointer must not be used again.
    editor = open_editor();
    EXPECT_EQ(editor->working_copy().row_count(), 5u);  // a new opening starts from the file
    make_change(editor);
    // Yes saves first and then closes. The user copy holds four rows: the five from the file less
    // the deleted one.
    prompts.yes_no_cancel_answers = {Answer::Yes};
    editor->close_button()->click();
    fixture::flush_deletions();
    EXPECT_TRUE(fixture::visible_windows<TaxMappingEditor>().isEmpty());
    EXPECT_EQ(read_workbook(home.data_dir() / "TaxID_Mapping.xlsx").row_count(), 4u);
}

TEST_F(TaxEditorTest, AFailedSaveKeepsTheEditorAndTheEdits) {
    // A folder where the user copy belongs makes the write fail, as a locked file would.
    std::filesystem::create_directories(home.data_dir() / "TaxID_Mapping.xlsx" / "blocked");
    auto* editor = open_editor();
    editor->grid()->topLevelItem(0)->setSelected(true);
    prompts.yes_no_answers = {true};
    editor->delete_button()->click();
    prompts.yes_no_cancel_answers = {Prompts::Answer::Yes};
    // The close asks, the Yes starts the save, and the save fails. The window has to stay, because
    // closing now would lose the edits.
    editor->close_button()->click();
    fixture::flush_deletions();
    EXPECT_EQ(prompts.last().title, "Save Error");
    EXPECT_TRUE(prompts.last().text.startsWith("Could not save tax mapping:\n"));
    ASSERT_EQ(fixture::visible_windows<TaxMappingEditor>().size(), 1);
    // The flag stays set and the path stays on the old file, so the user can try again and nothing
    // points to a copy that was not written.
    EXPECT_TRUE(editor->modified());
    EXPECT_EQ(editor->working_copy().row_count(), 4u);
    EXPECT_EQ(files.tax_file, home.scratch() / "TaxID_Mapping.xlsx");
}

TEST_F(TaxEditorTest, TheGuideWrapsItsTextsOnlyWhereALineIsWiderThanItsWidth) {
    auto* guide = show_tax_setup_guide(nullptr);
    fixture::flush_deletions();
    int wrapped_labels = 0;
    for (QLabel* label : guide->findChildren<QLabel*>()) {
        // Labels without word wrap have no wrap width to hold to, so they are passed over.
        if (!label->wordWrap()) continue;
        ++wrapped_labels;
        SCOPED_TRACE(label->text().left(40).toStdString());
        // Three of the texts are recognised by how they begin and have the narrower width of 500;
        // the other wrapped labels get 520. A change to these openings in the guide has to be made
        // here too.
        const int wrap_width = label->text().startsWith("1. Go to") || label->text().startsWith("Usually") ||
                                       label->text().startsWith("Now add")
                                   ? 500
                                   : 520;
        EXPECT_LE(label->width(), wrap_width);
        const QFontMetrics metrics(label->font());
        for (const QString& line : label->text().split('\n')) {
            // A line that fits the width stands whole: no last word alone on a line of its own.
            if (metrics.horizontalAdvance(line) < wrap_width - 4) {
                EXPECT_GE(label->contentsRect().width(), metrics.horizontalAdvance(line))
                    << line.toStdString();
            }
        }
    }
    // A fixed count shows that the loop really looked at the labels; if none wrapped, the checks
    // above would pass without testing anything.
    EXPECT_EQ(wrapped_labels, 6);
}

TEST_F(TaxEditorTest, TheGuideTakesTheWheelUntilItCloses) {
    QScrollArea below;
    auto* tall = new QWidget;
    // Content of 3000 pixels in a window of 300 leaves plenty to scroll, so a position of 0 means
    // that the wheel did not arrive and not that there was nowhere to go.
    tall->setMinimumHeight(3000);
    below.setWidget(tall);
    below.resize(300, 300);
    below.show();
    WheelScrollGrab below_grab(&below);

    auto* guide = show_tax_setup_guide(&below);
    EXPECT_EQ(guide->size(), QSize(580, 650));
    auto wheel = [](QWidget* target, int delta) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // The event goes to the window below, yet the guide has to scroll: the grab made last takes
    // the wheel, wherever the event is sent.
    wheel(&below, -240);
    EXPECT_GT(guide->scroll_area()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(below.verticalScrollBar()->value(), 0);

    guide->close();
    fixture::flush_deletions();
    wheel(&below, -240);
    // With the guide gone the window below has the wheel again. A delta of -240 is two notches of
    // 120, and one unit is a tenth of the viewport's height: a height of 300 would give 2 * 30 =
    // 60.
    EXPECT_EQ(below.verticalScrollBar()->value(), 2 * (below.viewport()->height() / 10));
    // Half a notch gives no unit at all. The sign is turned round, so a positive delta, wheel up,
    // lowers the scroll value.
    EXPECT_EQ(WheelScrollGrab::units_for_delta(60), 0);
    EXPECT_EQ(WheelScrollGrab::units_for_delta(120), -1);
}

}  // namespace
}  // namespace tallyport
