/*
 * Puts a validation report before the user as tabs of missing entries and offers two ways on.
 * Going back closes the dialog and writes repair steps to the status text; proceeding opens a
 * second window, and its Yes closes both and passes the report to the transform flow. The dialog
 * works from its own copy of the report, which feeds the tabs, the advice and the continued run.
 * Both exits take what they need out of the members before closing, since closing gives the dialog
 * up for deletion.
 */
#include "ui/dialogs/validation_dialog.h"

#include "ui/widgets/styled_label.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/validation/issue_listing.h"
#include "ui/ledgerbeam_app.h"
#include "ui/path_text.h"
#include "ui/transform_flow.h"
#include "ui/widgets/look.h"
#include "ui/widgets/sized_text.h"

namespace tallyport {
namespace {

// A null colour becomes an empty string before it reaches TextLook, so a caller with no colour to
// name, such as the summary sentence, can pass nullptr.
QLabel* label(const QString& text, const char* family, int points, bool bold, const char* colour) {
    return styled_label(text, TextLook(points, bold, false, colour ? colour : "", family));
}

// A wrap_width of 0 skips the wrapping: issue_tab uses that, while option asks for 580.
QLabel* hint(const QString& text, int wrap_width) {
    QLabel* result = label(text, "Segoe UI", 10, false, "#666");
    if (wrap_width > 0) wrap_at(result, wrap_width);
    return result;
}

// The list has the stretch factor, so extra height goes to it and not to the explanation. The tab
// is made without a parent; addTab in build_tabs takes ownership.
QWidget* issue_tab(const QString& explanation, const QString& lines) {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    layout->addWidget(hint(explanation, 0), 0, Qt::AlignLeft);
    layout->addSpacing(5);
    auto* list = new SizedText(8, 70);
    list->setPlainText(lines);
    layout->addWidget(list, 1);
    return tab;
}

// Returns the body label, not the title, so that build_choices can give the text an object name.
QWidget* option(QVBoxLayout* layout, const QString& title, const char* colour, const QString& text) {
    layout->addWidget(label(title, "Helvetica", 10, true, colour), 0, Qt::AlignLeft);
    auto* indented = new QHBoxLayout;
    indented->setContentsMargins(15, 0, 0, 0);
    QLabel* body = hint(text, 580);
    indented->addWidget(body, 0, Qt::AlignLeft);
    layout->addLayout(indented);
    return body;
}

// Kind 0 is customers, 1 is products and any other value falls to taxes. The array in
// validation_stopped_text is indexed by the same numbers, so the two must keep one order.
size_t count_of(const ValidationReport& r, int kind) {
    return kind == 0   ? r.missing_customers.size()
           : kind == 1 ? r.missing_products.size()
                       : r.missing_taxes.size();
}

}  // namespace

QString validation_summary_sentence(const ValidationReport& report) {
    return qt_text(issue_summary_sentence(report));
}

QString validation_stopped_text(const ValidationReport& report) {
    const char* names[] = {"  • %1 customer(s) not found", "  • %1 product(s) not found",
                           "  • %1 tax location(s) not mapped"};
    QStringList lines;
    // A kind with nothing missing gets no line. With 2 customers, 0 products and 1 tax location,
    // the text lists "2 customer(s) not found" and "1 tax location(s) not mapped" and leaves
    // products out.
    for (int kind = 0; kind < 3; ++kind)
        if (const size_t n = count_of(report, kind)) lines << QString(names[kind]).arg(n);
    return "VALIDATION STOPPED\n\nFound items in CMD that don't exist in mapping files:\n" +
           lines.join("\n") +
           "\n\nTO FIX THIS:\n"
           "1. Add missing customers in Sage: Maintain > Customers/Prospects\n"
           "2. Add missing products in Sage: Maintain > Inventory Items\n"
           "3. For missing tax locations: 📁 Data > Edit Tax Mapping > Add New Location\n"
           "4. Click 📁 Data to import updated Sage exports\n"
           "5. Try the transformation again";
}

ValidationDialog::ValidationDialog(LedgerbeamApp& app, ValidationReport report)
    : QDialog(&app), app_(app), report_(std::move(report)) {
    // Closing deletes the dialog, so an instance has to be created with new, as
    // show_validation_issues does.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("validation_dialog");
    setWindowTitle("Validation Check");
    QVBoxLayout* layout = scrolling_content(this);  // a small screen scrolls the dialog
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(0);
    layout->addWidget(label("⚠️ Hold On - Some Items Not Found", "Helvetica", 14, true, "#CC6600"));
    layout->addSpacing(10);
    // The constructor's report was moved into report_ by the initialiser list, so from here on the
    // member must be read, not the parameter.
    QLabel* sentence = label(validation_summary_sentence(report_), "Helvetica", 10, false, nullptr);
    sentence->setObjectName("summary_sentence");
    sentence->setAlignment(Qt::AlignCenter);
    wrap_at(sentence, 600);
    layout->addWidget(sentence, 0, Qt::AlignHCenter);
    layout->addSpacing(15);
    layout->addWidget(build_tabs(), 1);
    layout->addSpacing(15);
    layout->addWidget(build_choices());
    layout->addSpacing(15);

    // In button text a single ampersand marks a shortcut key; the doubled one shows as one "&".
    auto* back = new QPushButton("Go Back && Fix First (Recommended)");
    auto* proceed = new QPushButton("Proceed Anyway");
    layout->addLayout(edge_button_row(back, proceed));
    connect(back, &QPushButton::clicked, this, &ValidationDialog::go_back);
    connect(proceed, &QPushButton::clicked, this, &ValidationDialog::proceed_anyway);
}

QWidget* ValidationDialog::build_tabs() {
    auto* tabs = new QTabWidget;
    // Tabs follow the order in which issue_sections returns the sections, and each heading carries
    // its entry count, such as "(3)" for three entries.
    for (const IssueSection& section : issue_sections(report_)) {
        QString lines;
        for (const std::string& entry : section.entries) lines += "  • " + qt_text(entry) + "\n";
        tabs->addTab(issue_tab(qt_text(section.explanation), lines),
                     QString("%1 (%2)").arg(qt_text(section.title)).arg(section.entries.size()));
    }
    tabs->setCurrentIndex(0);
    return tabs;
}

QWidget* ValidationDialog::build_choices() {
    auto* group = new QGroupBox("What Would You Like To Do?");
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    // The tax mapping editor is mentioned when tax locations are missing, because those can be
    // added inside the program; customers and products have to come from Sage.
    const QString fix_text =
        report_.missing_taxes.empty()
            ? "Add missing items to Sage, then click 📁 Data to refresh the mapping files. "
              "This is the recommended option."
            : "Add missing items to Sage, or use 📁 Data > Edit Tax Mapping to add new locations. "
              "This is the recommended option.";
    // The plain "&" is right here: a QLabel treats it as a shortcut mark only when it has a buddy
    // widget.
    option(layout, "✓ Go Back & Fix First", "#228B22", fix_text)->setObjectName("recommended_text");
    layout->addSpacing(10 + 8);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    layout->addSpacing(8);
    option(layout, "⚠️ Proceed Anyway", "#CC6600",
           "Create the file anyway. Invoices with missing items will be included but may cause errors "
           "when importing to Sage.");
    return group;
}

// The app reference and the finished text are locals, so nothing after close() depends on the
// dialog's members. The status is written last, once the dialog has closed.
void ValidationDialog::go_back() {
    LedgerbeamApp& app = app_;
    const QString stopped = validation_stopped_text(report_);
    close();
    app.update_status(stopped);
}

// The validation dialog stays open beneath the confirmation, so "Never Mind" closes the small
// window alone and returns the user to the two choices. The window is a child of this dialog and
// also deletes itself on close.
void ValidationDialog::proceed_anyway() {
    auto* confirm = new QDialog(this);
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    confirm->setObjectName("confirm_dialog");
    confirm->setWindowTitle("Confirm");
    auto* layout = new QVBoxLayout(confirm);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    layout->addWidget(label("⚠️ Are you sure?", "Helvetica", 12, true, "#CC6600"));
    layout->addSpacing(10);
    const size_t items = report_.missing_customers.size() + report_.missing_products.size();
    QLabel* text = label(QString("The output file will include %1 item(s) that Sage may not recognize.\n\n"
                                 "The Sage import might show errors or skip these invoices.")
                             .arg(items),
                         "Helvetica", 10, false, nullptr);
    text->setObjectName("confirm_text");
    text->setAlignment(Qt::AlignCenter);
    wrap_at(text, 350);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addSpacing(15);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch(1);
    auto* never_mind = new QPushButton("Never Mind");
    auto* yes = new QPushButton("Yes, Proceed Anyway");
    buttons->addWidget(never_mind);
    buttons->addWidget(yes);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(never_mind, &QPushButton::clicked, confirm, &QDialog::close);
    // The confirmation closes first, then confirm_proceed closes its parent. Using this dialog as
    // the connection's context drops the handler if the dialog is destroyed.
    connect(yes, &QPushButton::clicked, this, [this, confirm] {
        confirm->close();
        confirm_proceed();
    });
    make_modal_to(confirm, this);
    auto_size_dialog(confirm);
    confirm->show();
}

// The report is copied out before close() and the copy is moved into start_transform, so the run
// does not lean on a dialog that is about to be deleted. Closing first also takes the dialog off
// the main window before the work starts.
void ValidationDialog::confirm_proceed() {
    LedgerbeamApp& app = app_;
    ValidationReport report = report_;
    close();
    app.flow().start_transform(std::move(report));
}

void show_validation_issues(LedgerbeamApp& app, const ValidationReport& report) {
    // Whatever the answer, the invoices of a run before are not this export's.
    app.hide_invoices();
    // The dialog takes its own copy of the report, so the caller's may go out of scope while the
    // question is open. show() does not wait for an answer: this function returns at once, and the
    // run continues, if at all, from confirm_proceed.
    auto* dialog = new ValidationDialog(app, report);
    make_modal_to(dialog, &app);
    auto_size_dialog(dialog);
    dialog->show();
    app.update_progress("Waiting for your choice...");
}

}  // namespace tallyport
