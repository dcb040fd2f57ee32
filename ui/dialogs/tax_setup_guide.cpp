/*
 * Builds a scrolling help window from fixed text and offers nothing but reading and closing. Small
 * helpers give each kind of text its style and wrap width, and the constructor stacks the results
 * from top to bottom inside one scroll area. The window holds a wheel grab for as long as it is
 * open and gives it up in closeEvent, before the dialog's own close handling. It deletes itself
 * once closed.
 */
#include "ui/dialogs/tax_setup_guide.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/widgets/look.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/wheel_scroll.h"

namespace tallyport {
namespace {

// A wrap_width of 0 leaves wrap_at out, so the text breaks only at its own newlines; the short
// headings use this. The label is made without a parent and belongs to one once its layout is
// installed on a widget.
QLabel* label(const QString& text, const QString& style, int wrap_width = 0) {
    auto* l = new QLabel(text);
    l->setStyleSheet(style);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (wrap_width) wrap_at(l, wrap_width);
    return l;
}

// Indented by the layout, not by a style-sheet margin: such a margin narrows the text inside a
// label sized for it, and its last words wrapped onto lines of their own.
QWidget* indented(const QString& text) {
    // With the content margin of 20, the indent of 10 and the wrap width of 520, the text ends at
    // 550 of the 580 requested for the window, which leaves 30 for the scroll bar.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(10, 0, 0, 0);
    row->addWidget(label(text, "color: #555;", 520));
    // The stretch takes up spare width, so the text stays against its indent when the row is wider
    // than the label.
    row->addStretch(1);
    return holder;
}

QFrame* separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

// Wraps at 500 rather than the 520 of the indented texts, which leaves room for the group box's
// own frame and margins.
QGroupBox* section(const QString& title, const QString& text) {
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(label(text, "color: #333;", 500));
    return box;
}

}  // namespace

// The texts are added in reading order, and the content widget goes into the scroll area only when
// it is complete. The wheel grab comes after that, since it works on the filled scroll area.
TaxSetupGuide::TaxSetupGuide(QWidget* opener) : QDialog(opener) {
    setWindowTitle("Tax Setup Guide");
    make_modal_to(this, opener);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* outer = new QVBoxLayout(this);
    // Without margins the scroll area reaches the window's edges; the visible spacing comes from
    // the content's own margins of 20.
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the view. Otherwise it would keep its own size and the
    // scroll area would not adjust it.
    scroll_->setWidgetResizable(true);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The texts wrap at their own widths; at most the right margin could lie beyond the view.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    layout->addWidget(label("Tax Setup Guide", "font-weight: bold; font-size: 14pt;"));
    layout->addWidget(
        label("Same County as Existing Location?", "font-weight: bold; font-size: 11pt; color: #2e7d32;"));
    layout->addWidget(
        indented("Just copy from a nearby location! Use 'Copy' button in the tax editor\n"
                 "to duplicate an existing entry, then change the City name."));
    layout->addWidget(separator());
    layout->addWidget(
        label("Brand New State/County?", "font-weight: bold; font-size: 11pt; color: #c62828;"));
    layout->addWidget(
        indented("If this is a location in a state or county you've NEVER done business in,\n"
                 "you need to set it up in BOTH Sage and Command first."));
    // The IDs noted at the end of this step are the ones typed in at step 3, so the examples in
    // the two steps should stay in the same form.
    layout->addWidget(section("Step 1: Create Tax in Sage",
                              "1. Go to Maintain > Sales Taxes... > Set up a new sales tax\n"
                              "2. Create the Sales Tax ID (e.g., 'IA DUB' for Dubuque, Iowa)\n"
                              "3. Add the tax agencies:\n"
                              "   • State tax agency (e.g., 'IA' at 6%)\n"
                              "   • County/city tax agency if applicable (e.g., 'DUBCO' at 1%)\n"
                              "4. Note the Sales Tax ID and Agency IDs - you'll need them here"));
    layout->addWidget(section("Step 2: Create Tax Code in Command (if needed)",
                              "Usually it already exists if orders are coming through, but if not:\n"
                              "\n"
                              "1. Command Cloud > Company Admin > Accounting > Taxation > Tax Codes\n"
                              "2. Click '+ Add Tax Code'\n"
                              "3. Tax Code Name: [State] [County] (e.g., 'WI Tamarack', 'MN Cedar')\n"
                              "   • For state-only: '[State] State Only' (e.g., 'MN State Only')\n"
                              "   • For exempt: '[State] Exempt' (e.g., 'MN Exempt')\n"
                              "4. Tax Code ID: [2-letter state]_[2-letter county]\n"
                              "   (e.g., 'WI_TA' for Tamarack County, 'MN_CE' for Cedar County)\n"
                              "5. Fill in State and County fields, set Total Rate"));
    layout->addWidget(section("Step 3: Add to This Mapping",
                              "Now add the mapping here:\n"
                              "\n"
                              "• City/State: Exactly as it appears in CMD billing data\n"
                              "• Sage Tax ID: The Sales Tax ID from Sage (e.g., 'WI TAM')\n"
                              "• Tax Row Count: 1 = state only, 2 = state + county\n"
                              "• Agency IDs: The agency IDs from Sage (e.g., 'WI', 'TAMCO')"));
    layout->addWidget(separator());
    layout->addWidget(label("What is Tax Row Count?", "font-weight: bold; font-size: 10pt;"));
    // Must agree with what step 3 says about the count. The step 1 example has two agencies, 'IA'
    // at 6% and 'DUBCO' at 1%, so its location would use 2; with the state agency alone it would
    // use 1.
    layout->addWidget(
        indented("This tells the system how many tax lines to create on the Sage invoice:\n\n"
                 "• 1 = Single tax line (state-only or tax-exempt locations)\n"
                 "• 2 = Two tax lines (state tax + county/city tax)\n\n"
                 "Most Wisconsin locations use 2. Check how many agencies are under\n"
                 "the Sales Tax in Sage to know which to use."));
    close_button_ = new QPushButton("Close");
    set_button_style(close_button_, ButtonStyle::Accent);
    // The button is part of the scrolled content, so it appears below the last text instead of
    // staying fixed at the window's bottom edge.
    layout->addWidget(close_button_, 0, Qt::AlignHCenter);
    // The scroll area takes ownership of the content here. Qt needs the content's layout to be in
    // place before this call, or the content may not show.
    scroll_->setWidget(content);
    // Uses close() so that the button goes through closeEvent, where the wheel grab is released.
    connect(close_button_, &QPushButton::clicked, this, &QDialog::close);

    wheel_ = std::make_unique<WheelScrollGrab>(scroll_);

    place_fixed_size_dialog(this, {580, 650});
}

// Defined here because the header only declares WheelScrollGrab, and std::unique_ptr needs the
// full type to delete it.
TaxSetupGuide::~TaxSetupGuide() = default;

// Resetting an empty pointer does nothing, so a repeated close event does no harm. A guide
// destroyed without a close event drops the grab along with its other members.
void TaxSetupGuide::closeEvent(QCloseEvent* event) {
    wheel_.reset();  // the wheel goes back to what it did before the guide opened
    QDialog::closeEvent(event);
}

// Shows the guide without waiting for it to close. The returned pointer is good only until then,
// because the guide deletes itself.
TaxSetupGuide* show_tax_setup_guide(QWidget* opener) {
    auto* guide = new TaxSetupGuide(opener);
    guide->show();
    return guide;
}

}  // namespace tallyport
