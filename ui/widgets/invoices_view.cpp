/*
 * Builds a tree with one line per invoice and that invoice's rows beneath it, and keeps the
 * columns fitted to the view. PreparedInvoices makes the lines in parallel tasks and measures
 * them; show_prepared then moves its invoices and lines into the view, and show_invoices does both
 * in one call. Each line stores the index of its invoice and its row number, which details_of
 * looks up in invoices_, so lines and invoices must be replaced together. fit_columns turns the
 * measured widths into wanted_, from which lay_out_columns shares out the view again at each
 * resize.
 */
#include "ui/widgets/invoices_view.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QResizeEvent>
#include <QStringList>
#include <QStyle>

#include <algorithm>
#include <array>

#include "engine/os/executor.h"
#include "engine/table/text_utils.h"
#include "ui/path_text.h"

namespace tallyport {
namespace {

// Logical indexes, which stay the same wherever the header shows a column. The rows under an
// invoice put other fields in the same columns: Customer also holds the description, Date the
// quantity, Lines the unit price and Total the amount.
enum Column { Invoice, Customer, Date, Lines, Total, TaxCode, Warnings, ColumnCount };
// The width arrays have COLUMNS entries and are indexed by Column, so the two counts must change
// together.
static_assert(ColumnCount == PreparedInvoices::COLUMNS);

// Dates, quantities, prices and amounts: always shown whole.
constexpr std::array<int, 3> NUMBER_COLUMNS{Date, Lines, Total};

bool is_number_column(int column) {
    return std::find(NUMBER_COLUMNS.begin(), NUMBER_COLUMNS.end(), column) != NUMBER_COLUMNS.end();
}

// The widths the text columns get out of `room`: each its own width if all fit, else the
// narrow ones theirs and the wide ones an equal share of the rest, none under `least`.
std::vector<int> share_out(const std::vector<int>& wanted, int room, int least) {
    // Narrowest first, so that what a narrow column leaves over goes to the wider ones. Wanted 50,
    // 300 and 200 in a room of 400, with a least of 20: the 50 is under its share of 133 and is
    // met, the 200 gets half of the remaining 350, which is 175, and the 300 gets the last 175.
    std::vector<int> order(wanted.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return wanted[size_t(a)] < wanted[size_t(b)]; });
    std::vector<int> given(wanted.size(), least);
    int left = room;
    for (size_t k = 0; k < order.size(); ++k) {
        const int share = left / int(order.size() - k);
        // `least` wins over the share: in too small a room `left` can go below zero, and the
        // widths then add up to more than `room`.
        const int w = std::max(least, std::min(wanted[size_t(order[k])], share));
        given[size_t(order[k])] = w;
        left -= w;
    }
    return given;
}

const char* const ROW_HEADINGS[] = {"Item",   "Description", "Quantity",  "Unit Price",
                                    "Amount", "G/L Account", "Tax Agency"};

bool holds(const std::vector<std::string>& columns, const char* column) {
    for (const std::string& c : columns)
        if (c == column) return true;
    return false;
}

// Call this before tip_texts, which fills only tips that are still empty and so leaves this one in
// place.
void mark_shortened(QTreeWidgetItem* item, int column) {
    item->setBackground(column, QBrush(QColor(SHORTENED_COLOUR)));
    item->setToolTip(column, "Sage will shorten this value");
}

// Constructing the item with its parent appends it there, so rows must be made in their own order
// and after the headings line.
QTreeWidgetItem* row_item(QTreeWidgetItem* parent, const PreviewRow& row) {
    auto* item = new QTreeWidgetItem(
        parent, {qt_text(row.item), qt_text(row.description), qt_text(row.quantity), qt_text(row.unit_price),
                 qt_text(row.amount), qt_text(row.gl_account), qt_text(row.tax_agency)});
    for (int c : {2, 3, 4}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    if (holds(row.shortened, "Description")) mark_shortened(item, 1);
    if (holds(row.shortened, "G/L Account")) mark_shortened(item, 5);
    return item;
}

// Where a line of the view comes from: its invoice, and its row of that invoice (HEADINGS for the
// rows' headings, INVOICE_LINE for the invoice's own line).
constexpr int INVOICE_ROLE = Qt::UserRole;
// Both roles are stored on column 0, whichever column is clicked or current.
constexpr int ROW_ROLE = Qt::UserRole + 1;
constexpr int INVOICE_LINE = -1;
constexpr int HEADINGS = -2;

// Stores an index rather than a pointer, so the line stays valid when the vector of invoices is
// moved from PreparedInvoices into the view.
void set_origin(QTreeWidgetItem* item, size_t invoice, int row) {
    item->setData(0, INVOICE_ROLE, qulonglong(invoice));
    item->setData(0, ROW_ROLE, row);
}

// The three texts go into one arg call, which fills all places in a single pass: a value that
// itself contains "%3" is shown as it is.
QString field(const char* name, const std::string& value, bool shortened = false) {
    return QString("%1: %2%3").arg(name, qt_text(value), shortened ? "  (Sage will shorten this value)" : "");
}

QString invoice_details(const InvoicePreview& invoice) {
    QStringList lines{field("Invoice #", invoice.invoice_number, holds(invoice.shortened, "Invoice/CM #")),
                      field("Customer", invoice.customer_id, holds(invoice.shortened, "Customer ID")),
                      QString("Date: %1    Lines: %2    Total: %3")
                          .arg(qt_text(invoice.date))
                          .arg(invoice.rows.size())
                          .arg(qt_text(format_dollars(invoice.total))),
                      field("Tax Code", invoice.tax_code)};
    if (invoice.warnings.empty()) {
        lines << "Warnings: none";
    } else {
        lines << "Warnings:";
        for (const std::string& warning : invoice.warnings) lines << "  " + qt_text(warning);
    }
    return lines.join('\n');
}

// `index` counts from 0 and must be below the number of rows; the text counts from 1, so index 0
// of three rows reads "row 1 of 3".
QString row_details(const InvoicePreview& invoice, size_t index) {
    const PreviewRow& row = invoice.rows[index];
    return QStringList{QString("Invoice #: %1, row %2 of %3")
                           .arg(qt_text(invoice.invoice_number))
                           .arg(index + 1)
                           .arg(invoice.rows.size()),
                       field("Item", row.item),
                       field("Description", row.description, holds(row.shortened, "Description")),
                       QString("Quantity: %1    Unit Price: %2    Amount: %3")
                           .arg(qt_text(row.quantity), qt_text(row.unit_price), qt_text(row.amount)),
                       field("G/L Account", row.gl_account, holds(row.shortened, "G/L Account")),
                       field("Tax Agency", row.tax_agency)}
        .join('\n');
}

// A text cut to fit its column is read whole in its tip.
void tip_texts(QTreeWidgetItem* item) {
    for (int c = 0; c < ColumnCount; ++c)
        if (!is_number_column(c) && item->toolTip(c).isEmpty() && !item->text(c).isEmpty())
            item->setToolTip(c, item->text(c));
}

// Widths of texts in one font, each distinct text measured once: a journal repeats its items,
// accounts and descriptions on thousands of rows.
class TextWidths {
public:
    explicit TextWidths(const QFont& font) : metrics_(font) {}
    int of(const QString& text) {
        // The text alone is the key, so one object serves one font; measure_lines keeps a second
        // one for bold.
        const auto found = known_.constFind(text);
        if (found != known_.constEnd()) return *found;
        const int width = metrics_.horizontalAdvance(text);
        known_.insert(text, width);
        return width;
    }

private:
    QFontMetrics metrics_;
    QHash<QString, int> known_;
};

// Returns a line without a parent, which the caller owns together with its children. Child 0 is
// the headings line and row k is child k + 1; measure_lines relies on this to pick the bold font.
QTreeWidgetItem* invoice_line(const InvoicePreview& invoice, size_t index, const QFont& heading_font) {
    auto* item = new QTreeWidgetItem(
        QStringList{qt_text(invoice.invoice_number), qt_text(invoice.customer_id), qt_text(invoice.date),
                    QString::number(invoice.rows.size()), qt_text(format_dollars(invoice.total)),
                    qt_text(invoice.tax_code), qt_text(join(invoice.warnings, "; "))});
    set_origin(item, index, INVOICE_LINE);
    item->setTextAlignment(Lines, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(Total, Qt::AlignRight | Qt::AlignVCenter);
    if (holds(invoice.shortened, "Invoice/CM #")) mark_shortened(item, Invoice);
    if (holds(invoice.shortened, "Customer ID")) mark_shortened(item, Customer);
    if (!invoice.warnings.empty()) {
        // This also sets the tip about shortening, so the warnings' own tip, one warning a line,
        // has to be set after it.
        mark_shortened(item, Warnings);
        item->setToolTip(Warnings, qt_text(join(invoice.warnings, "\n")));
    }
    // The rows' own headings, as the first line under the invoice.
    auto* headings = new QTreeWidgetItem(item);
    set_origin(headings, index, HEADINGS);
    for (int c = 0; c < ColumnCount; ++c) {
        headings->setText(c, ROW_HEADINGS[c]);
        headings->setFont(c, heading_font);
        headings->setForeground(c, QBrush(QColor("#666666")));
    }
    tip_texts(item);
    for (size_t k = 0; k < invoice.rows.size(); ++k) {
        QTreeWidgetItem* row = row_item(item, invoice.rows[k]);
        set_origin(row, index, int(k));
        tip_texts(row);
    }
    return item;
}

// Starts the widest values from zero, so it can be run again for another font. The results are
// bare text widths; fit_columns adds margins and indentation.
void measure_lines(const QList<QTreeWidgetItem*>& lines, const QFont& font,
                   std::array<int, PreparedInvoices::COLUMNS>& widest_invoice,
                   std::array<int, PreparedInvoices::COLUMNS>& widest_row) {
    QFont bold = font;
    bold.setBold(true);
    TextWidths plain(font);
    TextWidths heading(bold);
    widest_invoice.fill(0);
    widest_row.fill(0);
    for (const QTreeWidgetItem* invoice : lines) {
        for (int c = 0; c < ColumnCount; ++c)
            widest_invoice[size_t(c)] = std::max(widest_invoice[size_t(c)], plain.of(invoice->text(c)));
        for (int k = 0; k < invoice->childCount(); ++k) {
            const QTreeWidgetItem* row = invoice->child(k);
            TextWidths& widths = k == 0 ? heading : plain;  // the rows' headings are bold
            for (int c = 0; c < ColumnCount; ++c)
                widest_row[size_t(c)] = std::max(widest_row[size_t(c)], widths.of(row->text(c)));
        }
    }
}

}  // namespace

PreparedInvoices::PreparedInvoices(std::vector<InvoicePreview> invoices, const QFont& font)
    : invoices_(std::move(invoices)), font_(font) {
    QFont heading_font = font;
    heading_font.setBold(true);
    // Each slot starts as null and is written by one task only. If a task throws, the slots not
    // yet filled are still null, which qDeleteAll may delete without harm.
    lines_.resize(qsizetype(invoices_.size()), nullptr);
    // Taken once, before the tasks start: calling the list's non-const access from several threads
    // could make it detach while others write.
    QTreeWidgetItem** made = lines_.data();
    // Lines not yet in a list belong to no view: they may be made on several threads at once.
    constexpr size_t INVOICES_A_TASK = 512;
    // Rounded up, so the last task may be short: 1000 invoices give 1511 / 512 = 2 tasks, for 0 to
    // 511 and 512 to 999. No invoices give no tasks.
    const size_t tasks = (invoices_.size() + INVOICES_A_TASK - 1) / INVOICES_A_TASK;
    try {
        parallel_for(tasks, [&](size_t task) {
            const size_t end = std::min(invoices_.size(), (task + 1) * INVOICES_A_TASK);
            for (size_t i = task * INVOICES_A_TASK; i < end; ++i)
                made[i] = invoice_line(invoices_[i], i, heading_font);
        });
        measure_lines(lines_, font_, widest_invoice_, widest_row_);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the lines made so
        // far are deleted here.
        qDeleteAll(lines_);
        throw;
    }
}

// Deletes lines that were never shown; show_prepared empties the list once the tree owns them.
// Deleting a line deletes its children too.
PreparedInvoices::~PreparedInvoices() { qDeleteAll(lines_); }

InvoicesView::InvoicesView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("invoices_view");
    setColumnCount(ColumnCount);
    setHeaderLabels({"Invoice #", "Customer", "Date", "Lines", "Total", "Tax Code", "Warnings"});
    setAlternatingRowColors(true);
    // Lets Qt take one row's height for all of them instead of asking each line, which matters for
    // a long journal.
    setUniformRowHeights(true);
    header()->setStretchLastSection(false);
    setTextElideMode(Qt::ElideRight);
    // Warnings beside the invoice number, where they are read first.
    header()->moveSection(header()->visualIndex(Warnings), 1);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { emit current_details_changed(details_of(current)); });
}

// An index beyond invoices_ gives an empty text, as happens for a line looked up after its
// invoices were cleared.
QString InvoicesView::details_of(const QTreeWidgetItem* line) const {
    if (!line) return {};
    const size_t invoice = line->data(0, INVOICE_ROLE).toULongLong();
    if (invoice >= invoices_.size()) return {};
    const int row = line->data(0, ROW_ROLE).toInt();
    // INVOICE_LINE and HEADINGS are both negative, so an invoice's own line and its headings line
    // both show the whole invoice.
    if (row < 0 || size_t(row) >= invoices_[invoice].rows.size()) return invoice_details(invoices_[invoice]);
    return row_details(invoices_[invoice], size_t(row));
}

void InvoicesView::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    // Sets every column again from wanted_, so a width the user dragged lasts until the next
    // resize.
    lay_out_columns();
}

// Copies the invoices and builds the lines before returning, so the calling thread waits for a
// large list.
void InvoicesView::show_invoices(const std::vector<InvoicePreview>& invoices) {
    PreparedInvoices prepared(invoices, font());
    show_prepared(prepared);
}

void InvoicesView::clear_lines() {
    // Keeps lines and invoices together, so that one task frees both.
    struct Discarded {
        QList<QTreeWidgetItem*> lines;
        std::vector<InvoicePreview> invoices;
        ~Discarded() { qDeleteAll(lines); }
    };
    auto discarded = std::make_unique<Discarded>();
    // The lines leave the tree before invoices_ is emptied, as their removal may change the
    // current line and details_of then reads invoices_. Once taken out they belong to no view and
    // can be deleted on another thread.
    discarded->lines = invisibleRootItem()->takeChildren();
    discarded->invoices = std::move(invoices_);
    // A moved-from vector need not be empty by the standard; details_of depends on its size.
    invoices_.clear();
    // An empty list skips the pool, because discard first waits for the previous disposal to
    // finish.
    if (!discarded->lines.isEmpty()) disposal_.discard(std::move(discarded));
}

void InvoicesView::show_prepared(PreparedInvoices& prepared) {
    clear_lines();
    // Set before the lines are added and one becomes current, since the signal that follows looks
    // its details up here.
    invoices_ = std::move(prepared.invoices_);
    if (prepared.font_ != font())
        measure_lines(prepared.lines_, font(), prepared.widest_invoice_, prepared.widest_row_);
    // All lines in one insertion: one by one, each would be laid out and announced on its own.
    addTopLevelItems(prepared.lines_);
    // The tree owns the lines now; left in this list, they would be deleted a second time by the
    // destructor of `prepared`.
    prepared.lines_.clear();
    fit_columns(prepared.widest_invoice_, prepared.widest_row_);
    setCurrentItem(topLevelItem(0));
    // Sent explicitly because currentItemChanged does not come when the current line stays the
    // same, as with an empty list, where the text is empty.
    emit current_details_changed(details_of(currentItem()));
}

void InvoicesView::fit_columns(const std::array<int, PreparedInvoices::COLUMNS>& widest_invoice,
                               const std::array<int, PreparedInvoices::COLUMNS>& widest_row) {
    // Measured over every line, opened or not: Qt measures only the lines in view, so an opened
    // invoice showed its quantities and amounts cut ("18…", "-9.5400…").
    const QFontMetrics plain(font());
    const int room = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 6;
    std::array<int, ColumnCount> widths{};
    for (int c = 0; c < ColumnCount; ++c) {
        // Rows stand one level deeper than invoices, in the first column only. With an indentation
        // of 20 and a margin of 12, an invoice number of 60 needs 72 and an item of 50 needs 82;
        // the wider one, plus the 20 added below for every line, makes 102.
        const int indent = c == 0 ? indentation() : 0;
        widths[size_t(c)] =
            std::max({header()->fontMetrics().horizontalAdvance(headerItem()->text(c)) + room,
                      widest_invoice[size_t(c)] + room, widest_row[size_t(c)] + room + indent});
    }
    widths[0] += indentation();  // the invoice lines' own branch mark
    // Kept so that a resize shares out the view again without measuring any text.
    wanted_.assign(widths.begin(), widths.end());
    header()->setStretchLastSection(false);
    // A text column keeps four characters where it can and gives them up before a number is cut.
    text_least_ = plain.averageCharWidth() * 4;
    // Must not exceed text_least_, as the two are the bounds of the clamp in lay_out_columns.
    header()->setMinimumSectionSize(plain.averageCharWidth());
    for (int c = 0; c < ColumnCount; ++c) header()->setSectionResizeMode(c, QHeaderView::Interactive);
    lay_out_columns();
}

void InvoicesView::lay_out_columns() {
    // Nothing has been fitted yet: resize events also come before the first list is shown.
    if (wanted_.size() != size_t(ColumnCount)) return;
    int room = viewport()->width();
    std::vector<int> texts;
    std::vector<int> text_columns;
    for (int c = 0; c < ColumnCount; ++c) {
        if (is_number_column(c)) {
            setColumnWidth(c, wanted_[size_t(c)]);
            room -= wanted_[size_t(c)];
        } else {
            text_columns.push_back(c);
            texts.push_back(wanted_[size_t(c)]);
        }
    }
    // With a character of 7 pixels the bounds are 7 and 28. A room of 400 for the four text
    // columns gives 100 each, cut to 28; a room of 80 gives 20; a room below zero gives 7, and the
    // columns then run past the view's edge.
    const int least = std::clamp(room / int(texts.size()), header()->minimumSectionSize(), text_least_);
    const std::vector<int> given = share_out(texts, room, least);
    // Stays above zero only when every text column got its full width, because share_out offers
    // the last column all that is left.
    int spare = room;
    for (size_t i = 0; i < text_columns.size(); ++i) {
        setColumnWidth(text_columns[i], given[i]);
        spare -= given[i];
    }
    // What is left over widens the customers' and descriptions' column.
    if (spare > 0) setColumnWidth(Customer, columnWidth(Customer) + spare);
}

}  // namespace tallyport
