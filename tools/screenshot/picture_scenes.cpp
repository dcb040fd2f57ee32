// The scenes of the user guide: which window each picture shows, and how a user gets there.
#include "tools/screenshot/window_states.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <fstream>
#include <stdexcept>
#include <string>

#include "data/ledger_journals.h"
#include "data/ledger_location.h"
#include "support/sage_export_fixture.h"
#include "ui/dialogs/cleanup_dialog.h"
#include "ui/dialogs/data_management_dialog.h"
#include "ui/dialogs/tax_entry_form.h"
#include "ui/dialogs/tax_mapping_editor.h"
#include "ui/dialogs/tax_setup_guide.h"
#include "ui/dialogs/validation_dialog.h"
#include "ui/dialogs/verify_import_dialog.h"
#include "ui/dialogs/version_history_dialog.h"
#include "ui/ledgerbeam_app.h"
#include "ui/path_text.h"
#include "ui/widgets/invoices_view.h"

namespace tallyport::shots {
namespace {

// Ends a scene whose window can't be reached. The exception leaves the scene's function, and the
// window size test catches it, records the failure and goes on with the next scene.
[[noreturn]] void not_reached(const std::string& what) { throw std::runtime_error(what); }

// The visible top-level window of type T that `pick` accepts.
template <class T>
T* shown(const char* what, bool (*pick)(T*) = nullptr) {
    // The window is chosen by type, visibility and `pick`; `what` serves only the error message.
    // With two visible windows of one type the first in Qt's list wins, so such a case needs
    // `pick`.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<T*>(widget); window && window->isVisible() && (!pick || pick(window)))
            return window;
    // Throwing instead of returning null is what lets callers dereference the result unchecked.
    not_reached(std::string("no window: ") + what);
}

// Finds by object name the dialogs that the scenes don't look up by a class of their own. Like
// shown(), it throws rather than return null.
QDialog* shown_dialog(const char* object_name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->isVisible() && dialog->objectName() == object_name)
            return dialog;
    not_reached(std::string("no dialog: ") + object_name);
}

// Presses the first push button under `root` with exactly this text, including any emoji,
// variation selector or ellipsis character. A changed caption in the interface therefore ends the
// scene with "no button". Qt ignores click() on a disabled button, and that case raises no error
// here.
void click(QWidget* root, const QString& text) {
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->text() == text) return button->click();
    not_reached("no button: " + text.toStdString());
}

// The editor's first location with two tax rows: the fullest form to show.
void select_two_row_location(TaxMappingEditor& editor) {
    QTreeWidget* grid = editor.grid();
    // Leaves the found row as the only selected one, whatever was selected before.
    grid->clearSelection();
    for (int i = 0; i < grid->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = grid->topLevelItem(i);
        // Column 4 is compared as displayed text, so the match depends on the grid's column order.
        if (item->text(4) == "2") {
            item->setSelected(true);
            grid->setCurrentItem(item);
            grid->scrollToItem(item);
            return;
        }
    }
    not_reached("no location with two tax rows");
}

// topLevelWidgets() returns a list of its own, so closing dialogs doesn't disturb the loop. Only
// dialogs are closed; a main window that is no QDialog stays open.
void close_shown_dialogs() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->close();
    settle();
}

// --- the scenes ---

QWidget* main_idle(WindowStates& s) { return &s.fresh_app(); }

QWidget* main_export_chosen(WindowStates& s) {
    LedgerbeamApp& app = s.fresh_app();
    app.set_cmd_file(qt_text_of_path(s.export_path(WindowStates::Export::Sample)));
    // The picture is to show the window with its summary, so the scene returns only after this
    // wait and not straight after the file is set.
    s.wait_for_summary();
    return &app;
}

// An export that is no workbook at all (a text file saved under an .xlsx name): the error look.
QWidget* main_export_unreadable(WindowStates& s) {
    LedgerbeamApp& app = s.fresh_app();
    const auto path =
        s.export_path(WindowStates::Export::Sample).parent_path() / "CMD_Billing_Export_Notes.xlsx";
    // The stream is a temporary, destroyed at the end of this statement. The text is thus written
    // out and the file closed before the window is given its path.
    std::ofstream(path, std::ios::binary) << "Notes for the billing run, not an export\n";
    app.set_cmd_file(qt_text_of_path(path));
    s.wait_for_summary();
    return &app;
}

// Also a step for later scenes: main_after_run closes this dialog, and invoices_tab and
// verify_import_check continue from there.
QWidget* success_dialog(WindowStates& s) {
    s.fresh_app();
    s.transform(WindowStates::Export::Sample);
    return shown_dialog("success_dialog");
}

// Returns the window the run was made in; another fresh_app() call here would not be the window
// that shows the results.
QWidget* main_after_run(WindowStates& s) {
    success_dialog(s)->close();
    settle();
    return &s.app();
}

QWidget* invoices_tab(WindowStates& s) {
    auto* app = static_cast<LedgerbeamApp*>(main_after_run(s));
    app->results_tabs()->setCurrentIndex(1);
    // With no invoice in the list the tab is pictured as it is, without an error.
    if (QTreeWidgetItem* first = app->invoices_view()->topLevelItem(0)) {
        first->setExpanded(true);
        // Its longest description current: the pane under the list shows it whole.
        QTreeWidgetItem* longest = first;
        for (int k = 1; k < first->childCount(); ++k)
            if (first->child(k)->text(1).size() > longest->text(1).size()) longest = first->child(k);
        app->invoices_view()->setCurrentItem(longest);
    }
    settle();
    return app;
}

// After the import: Sage's export of the sample's journal with one invoice left out, one
// imported twice, one a cent off and one keyed in by hand, checked from the Results panel.
QWidget* verify_import_check(WindowStates& s) {
    // Run for its effect: the conversion puts the journal into the ledger, which is read next.
    main_after_run(s);
    const KnownJournals known = known_journals(ledger_path_in_use());
    if (known.files.empty()) not_reached("no journal in the ledger");
    const std::filesystem::path journal = known.files.back();
    fixture::SageExport sage = fixture::SageExport::of_journal(journal);
    const std::vector<std::string> invoices = sage.invoice_numbers();
    // Three invoices are altered below, each in its own way, so four are the least that leave one
    // untouched for the check to match.
    if (invoices.size() < 4) not_reached("too few invoices in the sample");
    sage.leave_out(invoices[0]).double_invoice(invoices[1]).change_amount(invoices[2], 0, 1);
    sage.add_by_hand("5512", sage.rows().front().front(), "10/16/24", 48000);
    // Written beside the journal, and complete before the button is clicked.
    const std::filesystem::path sales = journal.parent_path() / "SALES.CSV";
    sage.write(sales, fixture::SageEncoding::Windows1252);
    // The answer to the file prompt has to be in place before the click that asks for it.
    s.prompts().files_to_open = {qt_text_of_path(sales)};
    click(&s.app(), "\U0001F50E Verify Import\u2026");
    return shown<VerifyImportDialog>("Verify Import");
}

QWidget* failure_dialog(WindowStates& s) {
    s.fresh_app();
    s.transform(WindowStates::Export::MissingColumn);
    return shown_dialog("error_dialog");
}

QWidget* validation_check(WindowStates& s) {
    s.fresh_app();
    s.transform(WindowStates::Export::Unknowns);
    return shown<ValidationDialog>("Validation Check");
}

QWidget* validation_confirm(WindowStates& s) {
    // The cast holds because validation_check returns what shown<ValidationDialog> found.
    auto* check = static_cast<ValidationDialog*>(validation_check(s));
    click(check, "Proceed Anyway");
    return shown_dialog("confirm_dialog");
}

QWidget* large_batch_question(WindowStates& s) {
    s.fresh_app();
    s.transform(WindowStates::Export::LargeBatch);
    // Message boxes are taken from the scripted prompts, not from the visible windows. The title
    // is checked as well, since the last box may belong to another question.
    QMessageBox* box = s.prompts().last_box();
    if (!box || box->windowTitle() != "Large Batch Detected") not_reached("no large-batch question");
    return box;
}

QWidget* already_converted_question(WindowStates& s) {
    s.fresh_app();
    s.transform(WindowStates::Export::Sample);
    // The first run leaves its success dialog open. It is closed here so that only the second run
    // of the same export, which brings up the question, has a window to show.
    close_shown_dialogs();
    s.transform(WindowStates::Export::Sample, true);
    QMessageBox* box = s.prompts().last_box();
    if (!box || box->windowTitle() != "Already Converted") not_reached("no Already Converted question");
    return box;
}

// Starts from a fresh application window, so a scene that needs files or a ledger in place has to
// prepare them before calling this.
DataManagementDialog& open_data_management(WindowStates& s) {
    s.fresh_app().data_btn()->click();
    return *shown<DataManagementDialog>("Data Management");
}

QWidget* data_management(WindowStates& s) { return &open_data_management(s); }

QWidget* conversion_ledger(WindowStates& s) {
    s.fresh_app();
    // Has to come before open_data_management, which asks for a fresh window again: the picture
    // relies on the journal staying in the ledger across that call.
    s.transform(WindowStates::Export::Sample);  // one journal in the ledger
    DataManagementDialog& dialog = open_data_management(s);
    QScrollBar* bar = dialog.scroll_area()->verticalScrollBar();
    // Scrolls to the end of the dialog, where this picture differs from data_management.
    bar->setValue(bar->maximum());
    settle();
    return &dialog;
}

QWidget* version_history(WindowStates& s) {
    // The copies are made first, so they exist by the time the history is opened.
    s.make_history_copies();
    open_data_management(s).show_cust_history();
    auto* history = shown<VersionHistoryDialog>("Customer List - Version History");
    // The newest history copy selected, as before "Restore Selected".
    if (history->list() && history->list()->count() > 1) history->list()->setCurrentRow(1);
    return history;
}

QWidget* cleanup(WindowStates& s) {
    click(&open_data_management(s), "\U0001F5D1\uFE0F Cleanup Old Versions");
    return shown<CleanupDialog>("Version History Cleanup");
}

// Goes through Data Management as a user would, so that dialog is opened first and the editor from
// its button.
TaxMappingEditor& open_tax_editor(WindowStates& s) {
    click(&open_data_management(s), "\U0001F4CB Edit Tax Mapping");
    return *shown<TaxMappingEditor>("Tax Mapping Editor");
}

QWidget* tax_editor(WindowStates& s) { return &open_tax_editor(s); }

QWidget* tax_editor_filtered(WindowStates& s) {
    TaxMappingEditor& editor = open_tax_editor(s);
    editor.set_filter("Tamarack");
    // A filter that matches nothing ends the scene, so an empty grid is not pictured by mistake.
    if (editor.displayed_positions().empty()) not_reached("no location in Tamarack County");
    return &editor;
}

// Opens the form in one of its three modes through the editor's own buttons. Add needs no
// location; Copy and Edit start from one, so a row is selected before their button is clicked.
TaxEntryForm& open_entry_form(WindowStates& s, TaxEntryForm::Mode mode) {
    TaxMappingEditor& editor = open_tax_editor(s);
    if (mode == TaxEntryForm::Mode::Add) {
        editor.add_button()->click();
    } else {
        select_two_row_location(editor);
        (mode == TaxEntryForm::Mode::Copy ? editor.copy_button() : editor.edit_button())->click();
    }
    return *shown<TaxEntryForm>("tax entry form");
}

QWidget* entry_add(WindowStates& s) { return &open_entry_form(s, TaxEntryForm::Mode::Add); }
QWidget* entry_copy(WindowStates& s) { return &open_entry_form(s, TaxEntryForm::Mode::Copy); }
QWidget* entry_edit(WindowStates& s) { return &open_entry_form(s, TaxEntryForm::Mode::Edit); }

QWidget* setup_guide(WindowStates& s) {
    // The guide is reached from the help button of an Add form, so the whole chain of Data
    // Management, editor and form is opened on the way.
    open_entry_form(s, TaxEntryForm::Mode::Add).help_button()->click();
    return shown<TaxSetupGuide>("Tax Setup Guide");
}

QWidget* about(WindowStates& s) {
    s.fresh_app().about_btn()->click();
    return shown_dialog("about_dialog");
}

}  // namespace

// The list is built on the first call and kept, so the reference stays valid. Each entry gives the
// picture's name, its size rule, a fixed size and the function that reaches the window. The size
// test reads the fixed size only under FixedSize, hence the empty braces elsewhere. It also looks
// for the name "main_window_idle" to check the start-up geometry; under another name that check
// would silently drop out.
const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = {
        {"main_window_idle", SizeRule::MainWindow, {}, main_idle},
        {"main_window_export_chosen", SizeRule::MainWindow, {}, main_export_chosen},
        {"main_window_export_unreadable", SizeRule::MainWindow, {}, main_export_unreadable},
        {"main_window", SizeRule::MainWindow, {}, main_after_run},
        {"invoices_tab", SizeRule::MainWindow, {}, invoices_tab},
        {"success_dialog", SizeRule::AutoSized, {}, success_dialog},
        {"verify_import", SizeRule::AutoSized, {}, verify_import_check},
        {"failure_dialog", SizeRule::AutoSized, {}, failure_dialog},
        {"validation_check", SizeRule::AutoSized, {}, validation_check},
        {"validation_confirm", SizeRule::AutoSized, {}, validation_confirm},
        {"large_batch_question", SizeRule::MessageBox, {}, large_batch_question},
        {"already_converted_question", SizeRule::MessageBox, {}, already_converted_question},
        {"data_management", SizeRule::FixedSize, {620, 700}, data_management},
        {"conversion_ledger", SizeRule::FixedSize, {620, 700}, conversion_ledger},
        {"version_history", SizeRule::AutoSized, {}, version_history},
        {"cleanup", SizeRule::AutoSized, {}, cleanup},
        {"tax_mapping_editor", SizeRule::AutoSized, {}, tax_editor},
        {"tax_mapping_editor_filtered", SizeRule::AutoSized, {}, tax_editor_filtered},
        {"tax_entry_add", SizeRule::AutoSized, {}, entry_add},
        {"tax_entry_copy", SizeRule::AutoSized, {}, entry_copy},
        {"tax_entry_edit", SizeRule::AutoSized, {}, entry_edit},
        {"tax_setup_guide", SizeRule::FixedSize, {580, 650}, setup_guide},
        {"about", SizeRule::AutoSized, {}, about},
    };
    return all;
}

}  // namespace tallyport::shots
