#pragma once
// The Invoices tab of the Results panel: one line per invoice of the written journal, each
// opening to its rows; the fields that Sage would shorten stand out.
#include <QFont>
#include <QList>
#include <QTreeWidget>

#include <array>
#include <memory>
#include <vector>

#include "engine/journal/journal_preview.h"
#include "ui/widgets/disposal.h"

namespace tallyport {

inline constexpr const char* SHORTENED_COLOUR = "#FFE8A3";

// The list's lines built and measured away from the window (any thread may make it), for a
// large journal to appear at once. The lines belong to it until shown.
class PreparedInvoices {
public:
    static constexpr int COLUMNS = 7;
    // Every line of `invoices`, its texts measured in `font` (the list's font).
    PreparedInvoices(std::vector<InvoicePreview> invoices, const QFont& font);
    ~PreparedInvoices();
    PreparedInvoices(const PreparedInvoices&) = delete;
    PreparedInvoices& operator=(const PreparedInvoices&) = delete;

private:
    friend class InvoicesView;
    std::vector<InvoicePreview> invoices_;
    QList<QTreeWidgetItem*> lines_;
    QFont font_;
    // The widest text of each column, in pixels of `font_`: on the invoices' own lines, and on
    // the lines under them (the rows and their bold headings).
    std::array<int, COLUMNS> widest_invoice_{};
    std::array<int, COLUMNS> widest_row_{};
};

class InvoicesView : public QTreeWidget {
    Q_OBJECT
public:
    explicit InvoicesView(QWidget* parent = nullptr);

    // Lists `invoices` and makes the first one the current line.
    void show_invoices(const std::vector<InvoicePreview>& invoices);
    // The same for lines made beforehand; they are taken over (measured again if the list's
    // font has changed since).
    void show_prepared(PreparedInvoices& prepared);
    // Every field of `line` (an invoice, its rows' headings, or one of its rows) whole, one
    // field a line; empty text for no line.
    QString details_of(const QTreeWidgetItem* line) const;
    const std::vector<InvoicePreview>& invoices() const { return invoices_; }
    // Empties the list. The lines go beside the window's work: a large journal's take a while.
    void clear_lines();

signals:
    // The current line changed, by mouse, keyboard or a new list: its details as above.
    void current_details_changed(const QString& details);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sizes every column to its widest value, then lays the columns out.
    void fit_columns(const std::array<int, PreparedInvoices::COLUMNS>& widest_invoice,
                     const std::array<int, PreparedInvoices::COLUMNS>& widest_row);
    // The number columns as wide as their widest value; the text columns share what is left
    // of the view, each cut (and its whole text left in the tip) rather than a number.
    void lay_out_columns();

    std::vector<InvoicePreview> invoices_;
    std::vector<int> wanted_;
    int text_least_ = 0;
    Disposal disposal_;  // of the lines of lists no longer shown
};

}  // namespace tallyport
