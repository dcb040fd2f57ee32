/*
 * Checks a Sage sales export against conversion journals and shows the findings in a window. The
 * button leads to verify_import, which reads the export, finds the journals through the conversion
 * ledger or asks for them, compares the two and opens the dialog on the result. The dialog keeps
 * that result as its one source: the table, the verdict and the saved report all come from it.
 * Choosing other journals replaces the result and redraws the same widgets. Read and comparison
 * failures arrive as exceptions and end in a message box.
 */
#include "ui/dialogs/verify_import_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "data/ledger_journals.h"
#include "data/ledger_location.h"
#include "engine/os/utf8_path.h"
#include "engine/verify/sage_sales_export.h"
#include "engine/verify/verification_report.h"
#include "ui/path_text.h"
#include "ui/platform/prompts.h"
#include "ui/widgets/look.h"
#include "ui/widgets/styled_label.h"

namespace tallyport {
namespace {

// Both cases of the extension are listed because a file dialog may match patterns
// case-sensitively, and the export is asked for as SALES.CSV.
const QList<Prompts::FileFilter> CSV_FILTERS = {{"CSV files", "*.csv *.CSV"}, {"All files", "*"}};

// The journals the user picks; none when cancelled.
std::vector<std::filesystem::path> pick_journals(QWidget* parent) {
    // Empty names are dropped, so an empty vector means there is nothing to work with; both
    // callers then stop without a message.
    std::vector<std::filesystem::path> journals;
    for (const QString& file :
         Prompts::current().open_files(parent, "Choose the Journals You Imported", CSV_FILTERS))
        if (!file.isEmpty()) journals.push_back(path_of_qt_text(file));
    return journals;
}

// A failure to read the export or a journal, in a box; the wrong kind of file says so.
void show_read_error(QWidget* parent, const std::exception& e) {
    // The cast gives null for any other exception type. It depends on the handlers catching by
    // reference, which keeps the exception's real type.
    if (dynamic_cast<const WrongFileType*>(&e))
        Prompts::current().error(parent, "Wrong File Type", qt_text(e.what()));
    else
        Prompts::current().error(parent, "Error Reading File",
                                 "Could not read file:\n\n" + qt_text(e.what()));
}

// Counts just the findings that are differences; others still appear in the table. Five findings
// with two differences give "2 invoice(s) differ", and a list without differences gives the good
// verdict.
QString verdict_of(const ImportVerification& result) {
    size_t differences = 0;
    for (const VerifyFinding& f : result.findings) differences += f.is_difference() ? 1 : 0;
    if (differences == 0) return "✅ Every journal invoice is in Sage once, as the journal wrote it.";
    return QString("⚠️ %1 invoice(s) differ between Sage and the journals: see the list below.")
        .arg(differences);
}

}  // namespace

VerifyImportDialog::VerifyImportDialog(std::filesystem::path sage_export, ImportVerification result,
                                       std::filesystem::path ledger_file, QWidget* parent)
    : QDialog(parent),
      sage_export_(std::move(sage_export)),
      ledger_file_(std::move(ledger_file)),
      result_(std::move(result)) {
    setObjectName("verify_import_dialog");
    setWindowTitle("Verify Import");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(styled_label("🔎 What Sage Holds", {16, true, false, "#2c3e50"}));
    heading_ = styled_label("", {10, true});
    heading_->setObjectName("verify_verdict");
    layout->addWidget(heading_);
    total_ = styled_label("", {11, true, false, "#2c3e50"});
    total_->setObjectName("verify_total_line");
    total_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(total_);
    layout->addSpacing(5);

    // Starts with no rows; show_result adds them. Its cells must stay in the order of these six
    // headings, because they are placed by index.
    table_ = new QTableWidget(0, 6);
    table_->setObjectName("verify_findings");
    table_->setHorizontalHeaderLabels(
        {"Finding", "Invoice/CM #", "Customer ID", "Date", "Journal", "Detail"});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumSize(820, 260);
    layout->addWidget(table_, 1);

    notes_ = styled_label("", {9, false, false, "#555"});
    notes_->setWordWrap(true);
    notes_->setObjectName("verify_notes");
    layout->addWidget(notes_);
    layout->addSpacing(10);

    auto* row = new QHBoxLayout;
    journals_ = new QPushButton("Choose Journals…");
    journals_->setObjectName("verify_choose_journals");
    save_ = new QPushButton("Save Report…");
    save_->setObjectName("verify_save_report");
    set_button_style(save_, ButtonStyle::Save);
    auto* close = new QPushButton("Close");
    set_button_style(close, ButtonStyle::Close);
    row->addWidget(journals_);
    row->addStretch(1);
    row->addWidget(save_);
    row->addWidget(close);
    layout->addLayout(row);
    connect(journals_, &QPushButton::clicked, this, &VerifyImportDialog::choose_journals);
    connect(save_, &QPushButton::clicked, this, &VerifyImportDialog::save_report);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Has to come last: show_result writes to the labels and the table made above.
    show_result();
}

// Redraws everything from result_, so it serves both the first display and a new choice of
// journals. An empty first_day leaves the date range out of the heading.
void VerifyImportDialog::show_result() {
    QString days = result_.first_day.empty()
                       ? QString()
                       : QString(", %1 to %2").arg(qt_text(result_.first_day), qt_text(result_.last_day));
    heading_->setText("Sage export: " + qt_text_of_path(sage_export_.filename()) + days + "\n" +
                      verdict_of(result_));
    total_->setText(qt_text(result_.total_line()));
    // Setting the count also removes surplus rows when a new result has fewer findings than the
    // last one.
    table_->setRowCount(int(result_.findings.size()));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const VerifyFinding& f = result_.findings[size_t(r)];
        const QStringList cells = {qt_text(finding_name(f.kind)),
                                   qt_text(f.invoice_number),
                                   qt_text(f.customer_id),
                                   qt_text(f.date),
                                   qt_text(f.journal),
                                   qt_text(f.detail)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            if (f.is_difference()) item->setForeground(QColor("#C0392B"));
            // The table takes ownership of the item and deletes the one that was in the cell
            // before.
            table_->setItem(r, c, item);
        }
    }
    // Columns must be fitted to their contents before the widths are added up below.
    table_->resizeColumnsToContents();
    // As wide as the details ask, so that they read without widening the dialog by hand.
    int width = 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < table_->columnCount(); ++c) width += table_->horizontalHeader()->sectionSize(c);
    // Keeps the minimum between 820 and 1200 pixels: a sum of 700 gives 820, 1000 stays 1000, and
    // 1500 gives 1200, where the table scrolls sideways if it is no wider.
    table_->setMinimumWidth(std::clamp(width, 820, 1200));
    QStringList notes;
    for (const std::string& note : result_.notes) notes << qt_text(note);
    if (result_.outside_days > 0)
        notes << QString("%1 journal invoice(s) dated outside the export's days were not looked for.")
                     .arg(result_.outside_days);
    notes_->setText(notes.join("\n"));
    // Hidden when there are no notes, so that an empty label takes no room in the layout.
    notes_->setVisible(!notes.isEmpty());
}

// Proposes a file name in the export's own folder. Cancelling, or declining to replace a file,
// returns with nothing written.
void VerifyImportDialog::save_report() {
    const QString chosen =
        Prompts::current().save_file(this, "Save Report", {{"CSV files", "*.csv"}},
                                     qt_text_of_path(sage_export_.parent_path() / "Sage_Import_Check.csv"));
    if (chosen.isEmpty()) return;
    const std::filesystem::path file = path_of_qt_text(chosen);
    std::error_code error;
    // The error_code form does not throw. If the check itself fails it yields false, so no
    // question is asked and the save is tried with replace off.
    const bool replace = std::filesystem::exists(file, error);
    if (replace && !Prompts::current().ask_yes_no(
                       this, "Replace File?",
                       qt_text_of_path(file.filename()) + " already exists.\n\nDo you want to replace it?"))
        return;
    try {
        // At this point replace is true only if the file was there and the user agreed to
        // overwrite it. A failed save is reported and leaves the dialog open for another try.
        save_verification_report(result_, file, replace);
        Prompts::current().info(this, "Report Saved", "The report was saved to:\n" + qt_text_of_path(file));
    } catch (const std::exception& e) {
        Prompts::current().error(
            this, "Error", "Failed to save file to:\n" + qt_text_of_path(file) + "\n\n" + qt_text(e.what()));
    }
}

void VerifyImportDialog::choose_journals() {
    const std::vector<std::filesystem::path> journals = pick_journals(this);
    if (journals.empty()) return;
    try {
        // Reads the export again from its path along with the picked journals. The assignment
        // happens only after the check has succeeded, so an exception leaves the earlier result
        // both stored and on screen.
        result_ = verify_import_files(sage_export_, journals);
        show_result();
    } catch (const std::exception& e) {
        show_read_error(this, e);
    }
}

// Returns the open dialog, or null when the user cancels or something fails. The dialog deletes
// itself on closing, so a caller must not keep the pointer beyond that.
VerifyImportDialog* verify_import(QWidget* parent, const std::filesystem::path& ledger_file) {
    const QString chosen =
        Prompts::current().open_file(parent, "Choose Sage's Sales Journal Export (SALES.CSV)", CSV_FILTERS);
    if (chosen.isEmpty()) return nullptr;
    const std::filesystem::path sage_export = path_of_qt_text(chosen);
    try {
        // The wrong file, or one with nothing to check, is named before anything else is asked.
        const std::vector<BookedInvoice> sage = read_export_to_check(sage_export);
        // An empty path stands for the ledger currently in use.
        const std::filesystem::path ledger = ledger_file.empty() ? ledger_path_in_use() : ledger_file;
        KnownJournals known = known_journals(ledger);
        if (!known.warning.empty())
            Prompts::current().warning(parent, "Conversion Ledger", qt_text(known.warning));
        // The journals known to the ledger are used without asking; the user picks by hand only
        // when there are none.
        std::vector<std::filesystem::path> journals = known.files;
        if (journals.empty()) {
            Prompts::current().info(parent, "Choose the Journals",
                                    "The conversion ledger knows no journal whose file is still where it was "
                                    "written.\n\nChoose the journals you imported into Sage.");
            journals = pick_journals(parent);
            if (journals.empty()) return nullptr;
        }
        // Works on the invoices already read above, so the export is not read a second time here.
        ImportVerification result = verify_import_against(sage, journals);
        // The note on gone journals has to be added before the result is moved into the dialog,
        // whose constructor draws the notes.
        if (const std::string note = gone_journals_note(known.gone); !note.empty())
            result.notes.push_back(note);
        auto* dialog = new VerifyImportDialog(sage_export, std::move(result), ledger, parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        make_modal_to(dialog, parent);
        auto_size_dialog(dialog);
        dialog->show();
        return dialog;
    } catch (const std::exception& e) {
        show_read_error(parent, e);
        return nullptr;
    }
}

QPushButton* verify_import_button(QWidget* parent, std::function<std::filesystem::path()> ledger_file) {
    auto* button = new QPushButton("🔎 Verify Import…", parent);
    button->setObjectName("verify_import_button");
    button->setToolTip("After the import: check what Sage holds against the journals");
    // ledger_file is called at each click, so the path is the one valid then and not when the
    // button was made. An empty function gives an empty path, which verify_import turns into the
    // ledger in use.
    QObject::connect(button, &QPushButton::clicked, button, [button, ledger_file = std::move(ledger_file)] {
        verify_import(button->window(), ledger_file ? ledger_file() : std::filesystem::path());
    });
    return button;
}

}  // namespace tallyport
