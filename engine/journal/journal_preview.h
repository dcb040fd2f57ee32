#pragma once
// The invoices of a written journal as the Invoices tab shows them, read back from the file so
// that the preview is what Sage will import.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/table/data_table.h"

namespace tallyport {

// One row of an invoice: a tax row or a product line.
struct PreviewRow {
    std::string item;  // empty on tax rows
    std::string description;
    std::string quantity;
    std::string unit_price;
    std::string amount;
    std::string gl_account;
    std::string tax_agency;
    std::vector<std::string> shortened;  // journal columns of this row that Sage would cut
};

struct InvoicePreview {
    std::string invoice_number;
    std::string customer_id;
    std::string date;
    double total = 0;  // what the customer owes: the invoice's amounts with the sign turned
    std::string tax_code;
    // "Column (45 > 30)" for each value of the invoice that Sage would cut or refuse.
    std::vector<std::string> warnings;
    std::vector<std::string> shortened;  // columns of the invoice's own fields (same on each row)
    std::vector<PreviewRow> rows;
};

// The journal's invoices in file order; rows of one invoice follow each other and share the
// invoice number and transaction number.
std::vector<InvoicePreview> journal_preview(const DataTable& journal);

// The journal file read with the program's CSV reader, then journal_preview. An Error when it
// cannot be read.
std::vector<InvoicePreview> read_journal_preview(const std::filesystem::path& journal_file);

}  // namespace tallyport
