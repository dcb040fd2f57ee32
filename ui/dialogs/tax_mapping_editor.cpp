/*
 * Shows the tax mapping workbook as a grid and lets the user change it in memory before saving it
 * as a whole. The constructor reads the workbook into `working_`; if that fails, the dialog holds
 * just the error and a Close button. The grid is a view: each item carries the position of its row
 * in `working_`, and every change to the table is followed by refresh_grid, which rebuilds the
 * items and applies the filter again. `modified_` records unsaved edits, and the ways of closing
 * share may_close, which asks about them, and `closing_`, which stops a second question.
 */
#include "ui/dialogs/tax_mapping_editor.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "data/folders.h"
#include "data/mapping/tax_mapping_save.h"
#include "engine/table/text_utils.h"
#include "engine/xlsx/read_workbook.h"
#include "ui/dialogs/tax_entry_form.h"
#include "ui/path_text.h"
#include "ui/platform/prompts.h"
#include "ui/widgets/look.h"
#include "ui/widgets/styled_label.h"

namespace tallyport {
namespace {

// `width` is the starting width in pixels and also the column's share when the window is resized.
struct GridColumn {
    const char* column;
    const char* heading;
    int width;
};
// The order matters: the filter looks in the first kFilteredColumns entries, so a column added
// among them changes what can be searched.
const GridColumn kGridColumns[] = {{"City", "City", 150},
                                   {"State", "State", 60},
                                   {"County", "County", 150},
                                   {"Sage_Tax_ID", "Sage Tax ID", 100},
                                   {"Tax_Row_Count", "Tax Row Count", 100}};
constexpr int kGridColumnCount = int(std::size(kGridColumns));
constexpr int kMinColumnWidth = 50;
// Item data role, used on column 0, that holds the row's position in the working copy.
constexpr int kPositionRole = Qt::UserRole;
// The grid columns the filter looks in: City, State, County, Sage Tax ID.
constexpr int kFilteredColumns = 4;

const char* kHelpText =
    "When a customer's delivery location (City + State) is processed, this tool looks it up here "
    "to find:\n"
    "• Sage Tax ID: The tax code Sage uses (e.g., 'WI TAM' for Marlowe Bend, 'WI' for a Wisconsin "
    "state-only location)\n"
    "• Tax Row Count: 1 = just state tax, 2 = state + county tax (e.g., Tamarack County, Kettle "
    "County)\n"
    "\n"
    "To add a new delivery location:\n"
    "1. Click \"Add New Location\" or select a similar location and click \"Copy Selected\"\n"
    "2. Fill in the City and State exactly as they appear in CMD billing data (case doesn't matter)\n"
    "3. For the tax codes, copy from a nearby location in the same county\n"
    "4. Click \"Save Changes\" when done";

}  // namespace

// On a failed read the constructor returns before the grid is built, which is why the methods that
// use the grid first test for null.
TaxMappingEditor::TaxMappingEditor(QWidget* parent, MappingFiles& files) : QDialog(parent), files_(files) {
    setWindowTitle("Tax Mapping Editor");
    make_modal_to(this, parent);
    setAttribute(Qt::WA_DeleteOnClose);
    try {
        working_ = read_workbook(files_.tax_file);
    } catch (const std::exception& e) {
        build_load_failed(QString("Error loading tax mapping: %1").arg(qt_text(e.what())));
        return;
    }
    modified_ = false;
    build_editor();
    refresh_grid();
    auto_size_dialog(this);
}

// Lays out the reduced dialog. `load_failed_` makes may_close agree at once, as there are no edits
// to lose.
void TaxMappingEditor::build_load_failed(const QString& message) {
    load_failed_ = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    auto* heading = new QLabel("Tax ID Mapping");
    heading->setStyleSheet("font-weight: bold; font-size: 12pt;");
    layout->addWidget(heading);
    error_label_ = new QLabel(message);
    error_label_->setWordWrap(true);
    layout->addWidget(error_label_);
    close_button_ = new QPushButton("Close");
    layout->addWidget(close_button_);
    connect(close_button_, &QPushButton::clicked, this, [this] {
        closing_ = true;
        close();
    });
}

void TaxMappingEditor::build_editor() {
    auto* layout = new QGridLayout;
    QVBoxLayout* content = scrolling_content(this);  // a small screen scrolls the editor
    content->setContentsMargins(0, 0, 0, 0);
    content->addLayout(layout);
    layout->setContentsMargins(15, 15, 15, 15);
    auto* heading = new QLabel("Tax ID Mapping");
    heading->setStyleSheet("font-weight: bold; font-size: 12pt;");
    // On a long list a location is found by typing part of its name or code.
    auto* top = new QHBoxLayout;
    top->addWidget(heading);
    top->addStretch(1);
    top->addWidget(new QLabel("Filter:"));
    filter_box_ = new QLineEdit;
    filter_box_->setPlaceholderText("City, State, County or Sage Tax ID");
    filter_box_->setClearButtonEnabled(true);
    // The hint whole, with room for the clear button and the frame.
    filter_box_->setMinimumWidth(
        filter_box_->fontMetrics().horizontalAdvance(filter_box_->placeholderText()) +
        filter_box_->fontMetrics().height() * 2 + 16);
    filter_box_->setToolTip(
        "Shows only the locations whose City, State, County or Sage Tax ID\n"
        "contains this text (capitals or not)");
    // Runs at each change of the text, whether typed, cleared with the button or set by
    // set_filter.
    connect(filter_box_, &QLineEdit::textChanged, this, [this] { apply_filter(); });
    top->addWidget(filter_box_);
    layout->addLayout(top, 0, 0);

    grid_ = new QTreeWidget;
    grid_->setAccessibleName("Tax mappings");
    grid_->setColumnCount(kGridColumnCount);
    QStringList headings;
    for (const auto& c : kGridColumns) headings << c.heading;
    grid_->setHeaderLabels(headings);
    grid_->setRootIsDecorated(false);
    grid_->setItemsExpandable(false);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setSortingEnabled(false);  // sorting is ours: stable, by displayed text
    QHeaderView* header = grid_->header();
    header->setMinimumSectionSize(kMinColumnWidth);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int i = 0; i < kGridColumnCount; ++i) grid_->setColumnWidth(i, kGridColumns[i].width);
    // The filter sits on the viewport and not on the grid, because the viewport's width is what
    // the columns can really use, without the scroll bar and frame.
    grid_->viewport()->installEventFilter(this);  // columns stretch with the window
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { sort_by_heading(column); });
    layout->addWidget(grid_, 1, 0);
    layout->setRowStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    add_button_ = new QPushButton("+ Add New Location");
    copy_button_ = new QPushButton("Copy Selected");
    edit_button_ = new QPushButton("Edit Selected");
    delete_button_ = new QPushButton("Delete Selected");
    save_button_ = new QPushButton("Save Changes");
    close_button_ = new QPushButton("Close");
    set_button_style(save_button_, ButtonStyle::Save);
    set_button_style(close_button_, ButtonStyle::Close);
    for (auto* b : {add_button_, copy_button_, edit_button_, delete_button_}) buttons->addWidget(b);
    // Enter in the filter box or the grid presses nothing; a focused button takes its own Enter.
    for (auto* b : {add_button_, copy_button_, edit_button_, delete_button_, save_button_, close_button_})
        b->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(close_button_);
    buttons->addWidget(save_button_);
    layout->addLayout(buttons, 2, 0);

    auto* help = new QGroupBox("  How Tax Mapping Works  ");
    auto* help_layout = new QVBoxLayout(help);
    auto* help_text = new QLabel(kHelpText);
    help_text->setAlignment(Qt::AlignLeft);
    help_text->setStyleSheet("font-size: 9pt; color: #555;");
    wrap_at(help_text, 780);
    help_layout->addWidget(help_text);
    layout->addWidget(help, 3, 0);

    // With neither an edit row nor a copy row the form opens in Add mode. The callback may hold
    // `this` because the form is a child of the editor and cannot outlive it.
    connect(add_button_, &QPushButton::clicked, this, [this] {
        show_tax_entry_form(
            this, std::nullopt, [this] { refresh_grid(); }, std::nullopt);
    });
    connect(copy_button_, &QPushButton::clicked, this, [this] { copy_selected(); });
    connect(edit_button_, &QPushButton::clicked, this, [this] { edit_selected(); });
    connect(delete_button_, &QPushButton::clicked, this, [this] { delete_selected(); });
    connect(save_button_, &QPushButton::clicked, this, [this] { save_changes(); });
    connect(close_button_, &QPushButton::clicked, this, [this] { request_close(); });
}

bool TaxMappingEditor::eventFilter(QObject* watched, QEvent* event) {
    if (grid_ && watched == grid_->viewport() && event->type() == QEvent::Resize) {
        // Each column keeps its share of the given widths, and never narrows below 50 px.
        int total = 0;
        // The widths add up to 560, so a viewport of 1120 px doubles them: City gets 150 * 1120 /
        // 560 = 300 and State 120. At the least, 250 px are shared out: City gets 66, while State
        // would get 26 and is raised to 50. The columns may then be wider in sum than the
        // viewport.
        for (const auto& c : kGridColumns) total += c.width;
        const int available = std::max(grid_->viewport()->width(), kGridColumnCount * kMinColumnWidth);
        for (int i = 0; i < kGridColumnCount; ++i)
            grid_->setColumnWidth(i, std::max(kMinColumnWidth, kGridColumns[i].width * available / total));
    }
    return QDialog::eventFilter(watched, event);
}

// Rebuilds all items from the working copy. The rows return to table order, so an earlier sort by
// heading and the selection are lost, while the filter text stays in force.
void TaxMappingEditor::refresh_grid() {
    if (!grid_) return;
    grid_->clear();
    std::vector<const size_t*> columns;
    // Looked up once for all rows. A column the workbook lacks gives null and shows as blank cells
    // instead of failing.
    for (const auto& c : kGridColumns) columns.push_back(working_.find_column(c.column));
    for (size_t r = 0; r < working_.row_count(); ++r) {
        auto* item = new QTreeWidgetItem;
        for (int i = 0; i < kGridColumnCount; ++i)
            item->setText(i, columns[i] ? qt_text(text_form(working_.at(r, *columns[i]))) : QString());
        // Sorting moves the items, so an item's index in the grid does not tell its row; this
        // stored position does. Removing a row shifts the positions after it, so the grid must be
        // rebuilt after a removal.
        item->setData(0, kPositionRole, QVariant::fromValue<qulonglong>(r));
        grid_->addTopLevelItem(item);
    }
    apply_filter();
}

void TaxMappingEditor::set_filter(const QString& text) {
    if (filter_box_) filter_box_->setText(text);  // textChanged applies it
}

// Hides the rows in which none of the searched columns contains the trimmed text; an empty or
// blank filter shows all rows. Hidden items stay in the grid, so loops over the items must test
// isHidden themselves.
void TaxMappingEditor::apply_filter() {
    if (!grid_ || !filter_box_) return;
    const QString wanted = filter_box_->text().trimmed();
    for (int i = 0; i < grid_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = grid_->topLevelItem(i);
        bool shown = wanted.isEmpty();
        for (int c = 0; c < kFilteredColumns && !shown; ++c)
            shown = item->text(c).contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        // A row the user no longer sees is no longer acted on.
        if (!shown) item->setSelected(false);
    }
}

// Positions in the working copy, in the order shown on screen and without the rows the filter
// hides.
std::vector<size_t> TaxMappingEditor::displayed_positions() const {
    std::vector<size_t> positions;
    if (!grid_) return positions;
    for (int i = 0; i < grid_->topLevelItemCount(); ++i)
        if (!grid_->topLevelItem(i)->isHidden())
            positions.push_back(grid_->topLevelItem(i)->data(0, kPositionRole).toULongLong());
    return positions;
}

// The topmost selected row on screen, not the one clicked first. The grid allows several rows to
// be selected, but Copy, Edit and Delete act on this one alone.
std::optional<size_t> TaxMappingEditor::first_selected_position() const {
    if (!grid_) return std::nullopt;
    for (int i = 0; i < grid_->topLevelItemCount(); ++i)
        if (grid_->topLevelItem(i)->isSelected() && !grid_->topLevelItem(i)->isHidden())
            return grid_->topLevelItem(i)->data(0, kPositionRole).toULongLong();
    return std::nullopt;
}

// The first click on a heading sorts ascending and each further click on it turns the direction.
// The direction is remembered per column: after City, State, City the last click sorts City
// descending.
void TaxMappingEditor::sort_by_heading(int column) {
    if (!grid_ || column < 0 || column >= kGridColumnCount) return;
    auto last = last_ascending_.find(column);
    const bool ascending = last == last_ascending_.end() ? true : !last->second;
    last_ascending_[column] = ascending;

    std::vector<std::pair<std::string, QTreeWidgetItem*>> rows;
    // takeTopLevelItem hands the item over to the caller, so each one must go back into the grid
    // below or it would leak. The lowercase key is made once per row here and not at each
    // comparison.
    while (grid_->topLevelItemCount() > 0) {
        QTreeWidgetItem* item = grid_->takeTopLevelItem(0);
        rows.emplace_back(to_lower(item->text(column).toStdString()), item);
    }
    // UTF-8 byte order is code-point order: "10" before "9".
    std::stable_sort(rows.begin(), rows.end(), [ascending](const auto& a, const auto& b) {
        // Descending swaps the operands instead of reversing the result, so rows with equal keys
        // keep their order in both directions. Sorting by State after City therefore leaves the
        // cities in order within each state.
        return ascending ? a.first < b.first : b.first < a.first;
    });
    for (auto& [key, item] : rows) grid_->addTopLevelItem(item);
    apply_filter();  // rows taken out and put back are shown again
}

// Passes the selected row as the copy row and leaves the edit row empty, so the form saves a new
// entry and the source row stays as it is.
void TaxMappingEditor::copy_selected() {
    const auto selected = first_selected_position();
    if (!selected) {
        Prompts::current().warning(this, "No Selection", "Please select a row to copy from.");
        return;
    }
    show_tax_entry_form(
        this, std::nullopt, [this] { refresh_grid(); }, selected);
}

void TaxMappingEditor::edit_selected() {
    const auto selected = first_selected_position();
    if (!selected) {
        Prompts::current().warning(this, "No Selection", "Please select a row to edit.");
        return;
    }
    show_tax_entry_form(
        this, selected, [this] { refresh_grid(); }, std::nullopt);
}

void TaxMappingEditor::delete_selected() {
    const auto selected = first_selected_position();
    if (!selected) {
        Prompts::current().warning(this, "No Selection", "Please select a row to delete.");
        return;
    }
    // Reads a cell of the row for the question; a missing column gives an empty text.
    auto cell_text = [this, row = *selected](const char* column) {
        const size_t* c = working_.find_column(column);
        return c ? qt_text(text_form(working_.at(row, *c))) : QString();
    };
    const QString question =
        QString("Delete tax mapping for %1, %2?\n\nIt is removed from the file when you click Save Changes.")
            .arg(cell_text("City"), cell_text("State"));
    if (!Prompts::current().confirm_delete(this, "Confirm Delete", question)) return;
    // Removes the row from memory only; the file changes at the next save. The refresh that
    // follows is required, since the items still carry the old positions.
    working_.remove_row(*selected);
    modified_ = true;
    refresh_grid();
}

// True means that nothing is left unsaved, which includes the case with no changes. False is
// returned only for a failed save, and may_close relies on that to keep the editor open.
bool TaxMappingEditor::save_changes() {
    if (!modified_) {
        Prompts::current().info(this, "No Changes", "No changes have been made.");
        return true;
    }
    try {
        const TaxMappingSaved saved = save_tax_mapping(working_);
        // Later reads through `files_` go to the user copy just written, whichever file was loaded
        // at the start. `modified_` is cleared only once the save has returned; if it throws, the
        // edits still count as unsaved.
        files_.tax_file = saved.user_copy;
        modified_ = false;
        QString message = "Tax mapping saved!\n\nYour changes will be used for future transforms.";
        if (saved.history_written) message += "\n\nBackup saved to history.";
        Prompts::current().info(this, "Saved", message);
        return true;
    } catch (const std::exception& e) {
        Prompts::current().error(this, "Save Error",
                                 QString("Could not save tax mapping:\n%1").arg(qt_text(e.what())));
        return false;
    }
}

// Decides whether closing is allowed and asks only when there are edits to lose. No drops them,
// Yes closes if the save succeeds, and Cancel keeps the editor open.
bool TaxMappingEditor::may_close() {
    if (load_failed_ || !modified_) return true;
    const auto answer = Prompts::current().ask_yes_no_cancel(
        this, "Unsaved Changes",
        "You have unsaved changes to the tax mapping.\n\nDo you want to save before closing?");
    if (answer == Prompts::Answer::Cancel) return false;
    // A failed save keeps the editor open so the edits the user asked to keep survive.
    return answer == Prompts::Answer::No || save_changes();
}

bool TaxMappingEditor::request_close() {
    if (!may_close()) return false;
    // Set before close(), because close() calls closeEvent at once, and that would otherwise ask
    // the same question again after the user has answered No.
    closing_ = true;
    close();
    return true;
}

void TaxMappingEditor::closeEvent(QCloseEvent* event) {
    // The close box asks like the Close button; asking happens here, not in a nested close().
    if (closing_ || may_close()) {
        closing_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}

// Escape in a dialog arrives here and not in closeEvent, so it needs the same question. Setting
// `closing_` first lets the close() below pass without asking twice.
void TaxMappingEditor::reject() {
    if (closing_ || may_close()) {
        closing_ = true;
        close();
    }
}

// Returns at once with the editor open. The editor deletes itself when closed, so the pointer must
// not be used after that, and `files` must outlive it because the editor keeps a reference.
TaxMappingEditor* show_tax_editor(QWidget* parent, MappingFiles& files) {
    auto* editor = new TaxMappingEditor(parent, files);
    editor->show();
    return editor;
}

}  // namespace tallyport
