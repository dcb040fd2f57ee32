/*
 * Lays out the result of an import check as a table of texts, built whole in memory, and then
 * saves that table as a CSV file, either over an existing one or strictly as a new one.
 */
#include "engine/verify/verification_report.h"

#include "engine/csv/write_csv.h"
#include "engine/os/shown_path.h"
#include "engine/table/error.h"

namespace tallyport {
namespace {

// The arguments come in the order of the table's headings. All cells are texts, so an invoice
// number such as 00123 keeps its zeros.
std::vector<CellValue> report_row(const std::string& finding, const std::string& invoice,
                                  const std::string& customer, const std::string& date,
                                  const std::string& journal, const std::string& detail) {
    std::vector<CellValue> row;
    for (const std::string* text : {&finding, &invoice, &customer, &date, &journal, &detail})
        row.push_back(CellValue::text(*text));
    return row;
}

}  // namespace

DataTable verification_report_table(const ImportVerification& result) {
    DataTable table({"Finding", "Invoice/CM #", "Customer ID", "Date", "Journal", "Detail"});
    for (const VerifyFinding& f : result.findings)
        table.append_row(
            report_row(finding_name(f.kind), f.invoice_number, f.customer_id, f.date, f.journal, f.detail));
    // Added even when there are no findings, so a clean import still gives a row to sign off.
    table.append_row(report_row("Total", "", "", "", "", result.total_line()));
    for (const std::string& note : result.notes) table.append_row(report_row("Note", "", "", "", "", note));
    return table;
}

void save_verification_report(const ImportVerification& result, const std::filesystem::path& file,
                              bool replace) {
    const DataTable table = verification_report_table(result);
    if (replace) {
        write_csv_table(table, file);
        return;
    }
    // The handler promises a path but throws instead, so the report is not quietly saved under
    // another name.
    write_new_csv_table(table, file, [](const std::filesystem::path& taken) -> std::filesystem::path {
        throw Error(shown_path(taken) +
                    " appeared while the report was being saved; it was left as it is.\n\n"
                    "Save the report again under another name.");
    });
}

}  // namespace tallyport
