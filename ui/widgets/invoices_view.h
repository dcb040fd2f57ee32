#pragma once
// The Invoices tab of the Results panel: one line per invoice of the written journal, each
// opening to its rows; the fields that Sage would shorten stand out.
#include <QTreeWidget>

#include <vector>

#include "engine/journal/journal_preview.h"

namespace tallyport {

inline constexpr const char* SHORTENED_COLOUR = "#FFE8A3";

class InvoicesView : public QTreeWidget {
    Q_OBJECT
public:
    explicit InvoicesView(QWidget* parent = nullptr);

    // Lists `invoices` and makes the first one the current line.
    void show_invoices(const std::vector<InvoicePreview>& invoices);
    // Every field of `line` (an invoice, its rows' headings, or one of its rows) whole, one
    // field a line; empty text for no line.
    QString details_of(const QTreeWidgetItem* line) const;

signals:
    // The current line changed, by mouse, keyboard or a new list: its details as above.
    void current_details_changed(const QString& details);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Measures every column's widest value, then lays the columns out.
    void fit_columns();
    // The number columns as wide as their widest value; the text columns share what is left
    // of the view, each cut (and its whole text left in the tip) rather than a number.
    void lay_out_columns();

    std::vector<InvoicePreview> invoices_;
    std::vector<int> wanted_;
    int text_least_ = 0;
};

}  // namespace tallyport
