#include "engine/verify/journal_invoices.h"

#include "engine/csv/read_csv.h"
#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"
#include "engine/table/text_utils.h"

namespace tallyport {

std::vector<BookedInvoice> read_journal_invoices(const std::filesystem::path& journal) {
    const DataTable rows = read_csv_texts(journal);
    std::vector<std::string> missing;
    for (const char* name : {"Customer ID", "Invoice/CM #", "Date", "Amount", "Transaction Number"})
        if (!rows.has_column(name)) missing.push_back(name);
    if (!missing.empty())
        throw Error(shown_path(journal) + " is not a Sales Journal: it has no column " + join(missing, ", ") +
                    ".");
    // Two invoices of one journal may share a number (the same ticket in two orders); their
    // transaction numbers differ.
    const InvoiceSplit split{{"Invoice/CM #", "Transaction Number"}, std::nullopt};
    return invoices_of_rows(rows, split, path_to_utf8(journal.filename()), shown_path(journal));
}

}  // namespace tallyport
