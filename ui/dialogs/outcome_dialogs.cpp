/*
 * Builds the window that closes a conversion, either with the figures of the run or with the error
 * text. Both kinds start from the same bare dialog, fill a scrolling layout from top to bottom,
 * and are then made modal, sized and shown by one shared helper. Nothing here waits for the user:
 * the dialogs delete themselves when closed, so their button handlers hold copies of whatever they
 * need later.
 */
#include "ui/dialogs/outcome_dialogs.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/run/run_summary.h"
#include "engine/table/text_utils.h"
#include "ui/path_text.h"
#include "ui/platform/folder_opener.h"
#include "ui/widgets/look.h"
#include "ui/widgets/sized_text.h"
#include "ui/widgets/styled_label.h"

namespace tallyport {
namespace {

// A null colour becomes an empty one, which leaves the choice of colour to the label's look.
QLabel* helvetica_label(const QString& text, int points, bool bold, const char* colour = nullptr) {
    return styled_label(text, TextLook(points, bold, false, colour ? colour : "", "Helvetica"));
}

// The dialog deletes itself on close, so no pointer to it may be kept past that point. The object
// name lets other code find it among the main window's children.
QDialog* new_outcome_dialog(QWidget* main_window, const char* name, const char* title) {
    auto* dialog = new QDialog(main_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    return dialog;
}

// A total that is not a number is shown as zero dollars rather than stopping the message. All
// values go into one arg() call, which fills the places in a single pass; with chained calls, a
// file name containing "%2" would be taken for a place to fill.
QString success_message(const RunReport& report) {
    const double dollars = report.total_dollars.is_number() ? report.total_dollars.as_double() : 0.0;
    // What the journal holds follows the figures over every row: it is what Sage will show.
    return QString(
               "CMD billing data has been transformed and is ready for Sage.\n\n"
               "📄 File: %1\n📅 Dates: %2\n📋 Invoices: %3\n💰 Total: %4\n%5\n\n"
               "See the Results panel for detailed invoice breakdown.")
        .arg(qt_text(report.filename), qt_text(report.date_range_str), QString::number(report.total_invoices),
             qt_text(format_dollars(dollars)), qt_text(join(journal_figure_lines(report), "\n")));
}

// Sizing comes after the content is complete and before show(), so the dialog appears at its final
// size. show() returns at once, unlike exec(), and the caller goes on while the dialog is open.
void open_with_layout(QDialog* dialog, QWidget* main_window) {
    make_modal_to(dialog, main_window);
    auto_size_dialog(dialog);
    dialog->show();
}

}  // namespace

void show_success_dialog(QWidget* main_window, const RunReport& report) {
    QDialog* dialog = new_outcome_dialog(main_window, "success_dialog", "Success");
    QVBoxLayout* layout = scrolling_content(dialog);  // a small screen scrolls the dialog
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    layout->addWidget(helvetica_label("✓ Success!", 18, true, "#228B22"));
    layout->addSpacing(15);
    layout->addWidget(helvetica_label(success_message(report), 11, false));
    layout->addSpacing(15);
    // The two warning lines exist only when they have something to count, so a clean run shows
    // neither the lines nor their spacing.
    if (!report.voided_tickets.empty()) {
        layout->addWidget(helvetica_label(
            QString("⚠️ %1 voided ticket(s) were skipped").arg(report.voided_tickets.size()), 10, true,
            "#CC6600"));
        layout->addSpacing(10);
    }
    if (!report.sage_shortened.empty()) {
        auto* shortened =
            helvetica_label(QString("⚠️ Sage will shorten %1 value(s): see the Results panel")
                                .arg(report.sage_shortened.size()),
                            10, true, "#CC6600");
        shortened->setObjectName("sage_shortened_line");
        layout->addWidget(shortened);
        layout->addSpacing(10);
    }
    auto* steps = new QGroupBox("Next Steps");
    auto* steps_layout = new QVBoxLayout(steps);
    steps_layout->setContentsMargins(10, 10, 10, 10);
    auto* steps_text = new QLabel(
        "1. Open Sage 50\n"
        "2. Go to: File → Import/Export → Accounts Receivable → Sales Journal\n"
        "3. Select the output file and complete the import\n"
        "4. Verify the invoices appear correctly in Sage");
    steps_text->setFont(QFont("Segoe UI", 10));
    steps_layout->addWidget(steps_text);
    layout->addWidget(steps);
    layout->addSpacing(15);

    auto* open_folder = new QPushButton("Open Output Folder");
    auto* done = new QPushButton("Done");
    layout->addLayout(edge_button_row(open_folder, done));

    // The folder is copied out because `report` is a reference that may be gone by the time the
    // button is pressed.
    const std::filesystem::path folder = report.output_path.parent_path();
    // `dialog` is also the context object, so the connection ends with it and the captured pointer
    // is not used after deletion.
    QObject::connect(open_folder, &QPushButton::clicked, dialog, [dialog, folder] {
        open_folder_in_file_manager(folder);
        dialog->close();
    });
    QObject::connect(done, &QPushButton::clicked, dialog, &QDialog::close);
    open_with_layout(dialog, main_window);
}

void show_error_dialog(QWidget* main_window, const QString& error_detail) {
    QDialog* dialog = new_outcome_dialog(main_window, "error_dialog", "Error");
    QVBoxLayout* layout = scrolling_content(dialog);  // a small screen scrolls the dialog
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    layout->addWidget(helvetica_label("✗ Something Went Wrong", 16, true, "#CC0000"));
    layout->addSpacing(15);
    QLabel* intro = helvetica_label(
        "The transformation could not be completed.\nPlease check the details below and try again.", 10,
        false);
    intro->setAlignment(Qt::AlignCenter);
    layout->addWidget(intro);
    layout->addSpacing(15);

    auto* details = new QGroupBox("Error Details");
    auto* details_layout = new QVBoxLayout(details);
    details_layout->setContentsMargins(10, 10, 10, 10);
    auto* text = new SizedText(6, 50);
    text->setObjectName("error_detail");
    text->setPlainText(error_detail);
    details_layout->addWidget(text);
    // The stretch of 1 gives spare height to the error details; the other parts keep their natural
    // height.
    layout->addWidget(details, 1);
    layout->addSpacing(15);

    auto* contact = new QLabel("If this keeps happening, contact Corvin with the error details.");
    contact->setStyleSheet("color: #666666;");
    layout->addWidget(contact);
    layout->addSpacing(10);
    auto* ok = new QPushButton("OK");
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::close);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    open_with_layout(dialog, main_window);
}

}  // namespace tallyport
