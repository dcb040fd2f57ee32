/*
 * Collects one location and its tax settings and writes them into the editor's working copy in
 * memory. The constructor builds the fields from two tables and registers each under its column
 * name; filling, checking and saving then reach the fields through that name. Saving reads the
 * fields, checks them, turns them into a record, stores it, marks the editor as modified and calls
 * the refresh callback before the form closes. No file is written here: that waits for the
 * editor's own save.
 */
#include "ui/dialogs/tax_entry_form.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/mapping/tax_entry_rules.h"
#include "engine/table/cell_value.h"
#include "ui/dialogs/tax_mapping_editor.h"
#include "ui/dialogs/tax_setup_guide.h"
#include "ui/path_text.h"
#include "ui/platform/prompts.h"
#include "ui/widgets/look.h"

namespace tallyport {
namespace {

struct ModeTexts {
    const char* window_title;
    const char* title;
    const char* subtitle;
};

// Add leaves the switch by break, so the final return serves it and also gives every path a
// result.
ModeTexts texts_of(TaxEntryForm::Mode mode) {
    switch (mode) {
        case TaxEntryForm::Mode::Copy:
            return {"Add New Tax Location", "Add New Location (Copied)",
                    "Tax settings copied from selected location. Just change the City/State."};
        case TaxEntryForm::Mode::Edit:
            return {"Edit Tax Entry", "Edit Tax Entry", "Modify the tax settings for this location."};
        case TaxEntryForm::Mode::Add:
            break;
    }
    return {"Add New Tax Location", "Add New Tax Location",
            "Enter the delivery location and its tax settings."};
}

// `column` does double duty: it is the key under which entry() finds the field and the column name
// that fill_from looks up in the working copy. Changing one spelling breaks both.
struct Field {
    const char* label;
    const char* column;
    const char* hint;
};
const Field kLocationFields[] = {{"City *", "City", "Exactly as it appears in CMD billing"},
                                 {"State *", "State", "2-letter code (WI, MN, etc.)"},
                                 {"County", "County", "County name (for reference)"},
                                 {"ZIP", "ZIP", "ZIP code (optional)"}};
const Field kTaxFields[] = {{"Sage Tax ID *", "Sage_Tax_ID", "e.g., WI TAM, WI KET, MN HALD"},
                            {"Tax Row Count *", "Tax_Row_Count", "1=state only, 2=state+county"},
                            {"Tax Row 1 Description", "Tax_Row_1_Description", "(optional)"},
                            {"Tax Row 1 Agency ID *", "Tax_Row_1_Agency_ID", "e.g., WI, MN"},
                            {"Tax Row 2 Description", "Tax_Row_2_Description", "(if Tax Row Count = 2)"},
                            {"Tax Row 2 Agency ID", "Tax_Row_2_Agency_ID", "e.g., TAMCO, HALDEN"}};

QLabel* styled_label(const QString& text, const char* style) {
    auto* label = new QLabel(text);
    label->setStyleSheet(style);
    return label;
}

// Width in pixels for about `chars` average characters, plus 12 for the frame: at 7 px a
// character, 30 characters give 222 px.
int chars_wide(QWidget* widget, int chars) { return widget->fontMetrics().averageCharWidth() * chars + 12; }

}  // namespace

// An edit row takes precedence over a copy row when the mode is chosen, and with neither the form
// adds a blank entry. The editor passes at most one of them. The rows are positions in the working
// copy, so they hold only while no row before them is removed; being modal to the editor keeps the
// user from deleting rows meanwhile.
TaxEntryForm::TaxEntryForm(TaxMappingEditor* editor, std::optional<size_t> edit_row,
                           std::function<void()> refresh, std::optional<size_t> copy_row)
    : QDialog(editor),
      editor_(editor),
      mode_(edit_row   ? Mode::Edit
            : copy_row ? Mode::Copy
                       : Mode::Add),
      edit_row_(edit_row),
      refresh_(std::move(refresh)) {
    const ModeTexts texts = texts_of(mode_);
    setWindowTitle(texts.window_title);
    make_modal_to(this, editor);
    setAttribute(Qt::WA_DeleteOnClose);

    QVBoxLayout* layout = scrolling_content(this);  // a small screen scrolls the form
    layout->setContentsMargins(20, 20, 20, 20);
    title_ = styled_label(texts.title, "font-weight: bold; font-size: 12pt;");
    layout->addWidget(title_);
    layout->addWidget(styled_label(texts.subtitle, "color: #666;"));
    auto* required = styled_label("* = required field", "font-size: 8pt; color: #888;");
    required->setAlignment(Qt::AlignLeft);
    layout->addWidget(required);

    for (const Field& f : kLocationFields) {
        auto* top = new QHBoxLayout;
        top->addWidget(styled_label(f.label, "font-weight: bold; font-size: 9pt;"));
        top->addWidget(styled_label(f.hint, "font-size: 8pt; color: #666;"));
        top->addStretch(1);
        layout->addLayout(top);
        auto* entry = new QLineEdit;
        entry->setFixedWidth(chars_wide(entry, 30));
        layout->addWidget(entry);
        // Only the pointer to the column name is stored, which is fine for the string literals of
        // the tables above because they live as long as the program.
        entries_.emplace_back(f.column, entry);
    }

    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    layout->addWidget(separator);
    auto* settings_line = new QHBoxLayout;
    settings_line->addWidget(styled_label("Tax Settings", "font-weight: bold; font-size: 10pt;"));
    settings_line->addStretch(1);
    help_button_ = new QPushButton("? Help");
    help_button_->setFixedWidth(chars_wide(help_button_, 8) + 12);
    settings_line->addWidget(help_button_);
    layout->addLayout(settings_line);
    layout->addWidget(
        styled_label("Copy from a nearby location in the same county, or click Help for new jurisdictions.",
                     "font-size: 8pt; color: #666;"));

    auto* tax_grid = new QGridLayout;
    int row = 0;
    for (const Field& f : kTaxFields) {
        auto* label = styled_label(f.label, "font-size: 9pt;");
        auto* entry = new QLineEdit;
        entry->setFixedWidth(chars_wide(entry, 25));
        tax_grid->addWidget(label, row, 0);
        tax_grid->addWidget(entry, row, 1);
        tax_grid->addWidget(styled_label(f.hint, "font-size: 8pt; color: #888;"), row, 2);
        entries_.emplace_back(f.column, entry);
        // The two agency labels are remembered because apply_agency_label_rule rewrites their text
        // later.
        if (std::string_view(f.column) == "Tax_Row_1_Agency_ID") agency_1_label_ = label;
        if (std::string_view(f.column) == "Tax_Row_2_Agency_ID") agency_2_label_ = label;
        ++row;
    }
    layout->addLayout(tax_grid);

    auto* buttons = new QHBoxLayout;
    cancel_button_ = new QPushButton("Cancel");
    save_button_ = new QPushButton("Save Entry");
    set_button_style(cancel_button_, ButtonStyle::Close);
    set_button_style(save_button_, ButtonStyle::Save);
    buttons->addWidget(cancel_button_);
    buttons->addStretch(1);
    buttons->addWidget(save_button_);
    layout->addLayout(buttons);

    // Enter in an entry saves; the help and Cancel buttons act only when pressed themselves.
    for (QPushButton* b : {help_button_, cancel_button_}) b->setAutoDefault(false);
    save_button_->setDefault(true);
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::close);
    connect(save_button_, &QPushButton::clicked, this, [this] { save_entry(); });
    connect(help_button_, &QPushButton::clicked, this, [this] { show_tax_setup_guide(this); });
    // This needs the field to exist already, as entry() gives null for a name that was not
    // registered.
    entry("Tax_Row_Count")->installEventFilter(this);

    // Filling comes before the label rule: setText causes no key release, so a row count of 2
    // taken from the row would otherwise leave the second agency without its star.
    if (edit_row) fill_from(*edit_row);
    if (copy_row) fill_from(*copy_row);
    apply_agency_label_rule();
    auto_size_dialog(this);
    entry("City")->setFocus(Qt::OtherFocusReason);  // the first thing to type
}

// Compares the text of the names, not the pointers, so any equal string finds the field. An
// unknown name gives null, and the callers here use the result unchecked, so a column renamed in
// the tables must be renamed in them too.
QLineEdit* TaxEntryForm::entry(const char* column) const {
    for (const auto& [name, edit] : entries_)
        if (std::string_view(name) == column) return edit;
    return nullptr;
}

// Copies a row of the working copy into the fields. A row past the end, a missing column or an
// empty cell leaves the fields concerned blank.
void TaxEntryForm::fill_from(size_t row) {
    const DataTable& working = editor_->working_copy();
    if (row >= working.row_count()) return;
    const bool copying = mode_ == Mode::Copy;
    for (const auto& [column, edit] : entries_) {
        const std::string_view name(column);
        // A copy is meant for another place, so City, State and ZIP stay blank. County is carried
        // over along with the tax settings, since nearby locations often share it.
        if (copying && (name == "City" || name == "State" || name == "ZIP")) continue;
        const size_t* c = working.find_column(name);
        if (!c) continue;
        const CellValue& value = working.at(row, *c);
        if (value.is_empty()) continue;
        const bool location = name == "City" || name == "State" || name == "County" || name == "ZIP";
        // ZIP and the tax settings each have their own conversion to text; the other location
        // fields use the plain text form of the cell.
        const std::string text = name == "ZIP" ? zip_field_text(value)
                                 : location    ? text_form(value)
                                               : tax_field_text(value);
        edit->setText(qt_text(text));
    }
}

// The second agency is marked as required when the trimmed row count is exactly "2": " 2 " counts,
// while "2.0" or an empty field does not. This changes the label alone; whether an entry is
// accepted is decided in save_entry.
void TaxEntryForm::apply_agency_label_rule() {
    agency_1_label_->setText("Tax Row 1 Agency ID *");
    const bool two_rows = entry("Tax_Row_Count")->text().trimmed() == "2";
    agency_2_label_->setText(two_rows ? "Tax Row 2 Agency ID *" : "Tax Row 2 Agency ID");
}

// On key release the field already holds the typed character, so the rule sees the new text. The
// event is passed on to the base class either way, and typing is not disturbed.
bool TaxEntryForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry("Tax_Row_Count") && event->type() == QEvent::KeyRelease) apply_agency_label_rule();
    return QDialog::eventFilter(watched, event);
}

// Hands over the text as typed, without trimming or converting.
TaxEntryInput TaxEntryForm::input() const {
    auto text = [this](const char* column) { return entry(column)->text().toStdString(); };
    TaxEntryInput in;
    in.city = text("City");
    in.state = text("State");
    in.county = text("County");
    in.zip = text("ZIP");
    in.sage_tax_id = text("Sage_Tax_ID");
    in.tax_row_count = text("Tax_Row_Count");
    in.tax_row_1_description = text("Tax_Row_1_Description");
    in.tax_row_1_agency_id = text("Tax_Row_1_Agency_ID");
    in.tax_row_2_description = text("Tax_Row_2_Description");
    in.tax_row_2_agency_id = text("Tax_Row_2_Agency_ID");
    return in;
}

// A problem found by the check, or an exception while storing, is shown over the form and gives
// false, with the form left open so the user can correct the fields.
bool TaxEntryForm::save_entry() {
    const TaxEntryInput in = input();
    // `edit_row_` tells the check which row is being replaced; it is empty for a new or copied
    // entry.
    if (auto problem = check_tax_entry(in, editor_->working_copy(), edit_row_)) {
        Prompts::current().error(this, qt_text(problem->title), qt_text(problem->text));
        return false;
    }
    try {
        const auto record = tax_entry_record(in);
        // With an edit row the record goes to that row; without one it is a new entry. The editor
        // is marked as modified only after this call has returned, so a failed store raises no
        // question about unsaved changes.
        store_tax_entry(editor_->working_copy(), record, edit_row_);
        editor_->set_modified();
        if (refresh_) refresh_();
        // The message takes its names from the record, so it shows them as stored and not as
        // typed. This relies on the record keeping City at index 1 and State at index 2.
        const QString city = qt_text(text_form(record[1].second));
        const QString state = qt_text(text_form(record[2].second));
        // The form deletes itself once closed, so everything the message needs is put in locals
        // first, and the message is shown over the editor instead of the form.
        TaxMappingEditor* editor = editor_;
        const QString action = mode_ == Mode::Edit ? "updated" : "added";
        close();
        Prompts::current().info(editor, "Success",
                                QString("Tax entry %1 for %2, %3.\n\nDon't forget to click 'Save Changes' "
                                        "to keep your changes!")
                                    .arg(action, city, state));
        return true;
    } catch (const std::exception& e) {
        Prompts::current().error(this, "Error",
                                 QString("Failed to save entry:\n\n%1").arg(qt_text(e.what())));
        return false;
    }
}

// The form belongs to the editor and deletes itself on close, so the returned pointer is good only
// while the form is open.
TaxEntryForm* show_tax_entry_form(TaxMappingEditor* editor, std::optional<size_t> edit_row,
                                  std::function<void()> refresh, std::optional<size_t> copy_row) {
    auto* form = new TaxEntryForm(editor, edit_row, std::move(refresh), copy_row);
    form->show();
    return form;
}

}  // namespace tallyport
