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

    void show_invoices(const std::vector<InvoicePreview>& invoices);

private:
    // Every column as wide as its widest value, the customers' and descriptions' column taking
    // the room that is left.
    void fit_columns();
};

}  // namespace tallyport
