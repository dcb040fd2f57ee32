#include "engine/verify/sage_sales_export.h"

#include <algorithm>

#include "engine/csv/read_csv.h"
#include "engine/journal/sage_columns.h"
#include "engine/os/shown_path.h"
#include "engine/table/text_utils.h"

namespace tallyport {
namespace {

bool has(const std::vector<std::string>& columns, const std::string& name) {
    return std::find(columns.begin(), columns.end(), name) != columns.end();
}

// Our own journal holds exactly the import's columns in their order; Sage's export adds its
// own (Customer Name, Accounts Receivable Amount) and may order them otherwise.
bool is_our_journal(const std::vector<std::string>& columns) {
    return std::equal(columns.begin(), columns.end(), SAGE_COLUMNS.begin(), SAGE_COLUMNS.end());
}

}  // namespace

std::optional<std::string> sales_export_refusal(const std::vector<std::string>& columns) {
    if (is_our_journal(columns))
        return std::string(
            "This looks like a ledgerbeam OUTPUT file, not a Sage Sales Journal export.\n\n"
            "Please export the Sales Journal from Sage:\n"
            "File \u2192 Select Import/Export \u2192 Accounts Receivable \u2192 Sales Journal \u2192 Export\n"
            "(check \"Include Headings\")");
    std::vector<std::string> missing;
    for (const std::string& name : SALES_EXPORT_REQUIRED_COLUMNS)
        if (!has(columns, name)) missing.push_back(name);
    if (missing.empty()) return std::nullopt;
    const std::vector<std::string> shown(columns.begin(),
                                         columns.begin() + std::min<size_t>(columns.size(), 5));
    return "This doesn't look like a Sage Sales Journal export.\n\nMissing required columns: " +
           join(missing, ", ") + "\n\nExpected columns: " + join(SALES_EXPORT_REQUIRED_COLUMNS, ", ") +
           "\n\nColumns in file: " + join(shown, ", ") + "...";
}

std::vector<BookedInvoice> read_sage_sales_export(const std::filesystem::path& file) {
    const DataTable rows = read_csv_texts(file);
    if (auto refusal = sales_export_refusal(rows.columns())) throw WrongFileType(*refusal);
    // One invoice's rows follow each other; an invoice imported twice under the same number
    // follows itself, and only its distributions count tells the two apart.
    InvoiceSplit split{{"Invoice/CM #", "Customer ID", "Date"}, std::nullopt};
    if (rows.has_column("Number of Distributions")) split.distributions_column = "Number of Distributions";
    return invoices_of_rows(rows, split, {}, shown_path(file));
}

}  // namespace tallyport
