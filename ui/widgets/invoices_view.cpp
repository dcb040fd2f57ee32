#include "ui/widgets/invoices_view.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>
#include <array>

#include "engine/table/text_utils.h"
#include "ui/path_text.h"

namespace tallyport {
namespace {

enum Column { Invoice, Customer, Date, Lines, Total, TaxCode, Warnings, ColumnCount };

const char* const ROW_HEADINGS[] = {"Item",   "Description", "Quantity",  "Unit Price",
                                    "Amount", "G/L Account", "Tax Agency"};

bool holds(const std::vector<std::string>& columns, const char* column) {
    for (const std::string& c : columns)
        if (c == column) return true;
    return false;
}

void mark_shortened(QTreeWidgetItem* item, int column) {
    item->setBackground(column, QBrush(QColor(SHORTENED_COLOUR)));
    item->setToolTip(column, "Sage will shorten this value");
}

QTreeWidgetItem* row_item(QTreeWidgetItem* parent, const PreviewRow& row) {
    auto* item = new QTreeWidgetItem(
        parent, {qt_text(row.item), qt_text(row.description), qt_text(row.quantity), qt_text(row.unit_price),
                 qt_text(row.amount), qt_text(row.gl_account), qt_text(row.tax_agency)});
    for (int c : {2, 3, 4}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    if (holds(row.shortened, "Description")) mark_shortened(item, 1);
    if (holds(row.shortened, "G/L Account")) mark_shortened(item, 5);
    return item;
}

}  // namespace

InvoicesView::InvoicesView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("invoices_view");
    setColumnCount(ColumnCount);
    setHeaderLabels({"Invoice #", "Customer", "Date", "Lines", "Total", "Tax Code", "Warnings"});
    setAlternatingRowColors(true);
    setUniformRowHeights(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(Customer, QHeaderView::Stretch);
    // Warnings beside the invoice number: in view in the default window, where the numbers to
    // their right may scroll.
    header()->moveSection(header()->visualIndex(Warnings), 1);
}

void InvoicesView::show_invoices(const std::vector<InvoicePreview>& invoices) {
    clear();
    QFont heading_font = font();
    heading_font.setBold(true);
    for (const InvoicePreview& invoice : invoices) {
        auto* item = new QTreeWidgetItem(
            this, {qt_text(invoice.invoice_number), qt_text(invoice.customer_id), qt_text(invoice.date),
                   QString::number(invoice.rows.size()), qt_text(format_dollars(invoice.total)),
                   qt_text(invoice.tax_code), qt_text(join(invoice.warnings, "; "))});
        item->setTextAlignment(Lines, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(Total, Qt::AlignRight | Qt::AlignVCenter);
        if (holds(invoice.shortened, "Invoice/CM #")) mark_shortened(item, Invoice);
        if (holds(invoice.shortened, "Customer ID")) mark_shortened(item, Customer);
        if (!invoice.warnings.empty()) {
            mark_shortened(item, Warnings);
            item->setToolTip(Warnings, qt_text(join(invoice.warnings, "\n")));
        }
        // The rows' own headings, as the first line under the invoice.
        auto* headings = new QTreeWidgetItem(item);
        for (int c = 0; c < ColumnCount; ++c) {
            headings->setText(c, ROW_HEADINGS[c]);
            headings->setFont(c, heading_font);
            headings->setForeground(c, QBrush(QColor("#666666")));
        }
        for (const PreviewRow& row : invoice.rows) row_item(item, row);
    }
    fit_columns();
}

void InvoicesView::fit_columns() {
    // Measured over every line, opened or not: Qt measures only the lines in view, so an opened
    // invoice showed its quantities and amounts cut ("18…", "-9.5400…").
    const QFontMetrics plain(font());
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics heading(bold);
    const int room = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 6;
    std::array<int, ColumnCount> widths{};
    for (int c = 0; c < ColumnCount; ++c)
        widths[size_t(c)] = header()->fontMetrics().horizontalAdvance(headerItem()->text(c)) + room;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* invoice = topLevelItem(i);
        for (int c = 0; c < ColumnCount; ++c)
            widths[size_t(c)] = std::max(widths[size_t(c)], plain.horizontalAdvance(invoice->text(c)) + room);
        for (int k = 0; k < invoice->childCount(); ++k) {
            const QTreeWidgetItem* row = invoice->child(k);
            const QFontMetrics& metrics = k == 0 ? heading : plain;  // the rows' headings are bold
            for (int c = 0; c < ColumnCount; ++c) {
                const int indent = c == 0 ? indentation() : 0;
                widths[size_t(c)] =
                    std::max(widths[size_t(c)], metrics.horizontalAdvance(row->text(c)) + room + indent);
            }
        }
    }
    widths[0] += indentation();  // the invoice lines' own branch mark
    // Warnings stay in view, abbreviated (their whole text is the cell's tip); the customers and
    // descriptions take what is left and are cut first, never a number.
    widths[Warnings] = std::min(widths[Warnings], plain.averageCharWidth() * 18);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(plain.averageCharWidth() * 6);
    for (int c = 0; c < ColumnCount; ++c) {
        if (c == Customer) continue;
        header()->setSectionResizeMode(c, QHeaderView::Interactive);
        setColumnWidth(c, widths[size_t(c)]);
    }
    header()->setSectionResizeMode(Customer, QHeaderView::Stretch);
}

}  // namespace tallyport
