/*
 * Folds the flat rows of a journal table into one preview per invoice, with its total and the
 * values over Sage's limits. A single pass takes the rows in file order: a change of key opens an
 * invoice from that row, and each row is then added to the invoice opened last. Cells are looked
 * up by column name through a small reader that holds only a reference to the table, so the table
 * must outlive it. The file variant reads the CSV first and hands the table to the same pass.
 */
#include "engine/journal/journal_preview.h"

#include <algorithm>
#include <set>

#include "engine/csv/read_csv.h"
#include "engine/journal/sage_field_limits.h"

namespace tallyport {
namespace {

// The columns of an invoice's own fields: the same on every one of its rows.
const char* const INVOICE_FIELDS[] = {"Customer ID",
                                      "Invoice/CM #",
                                      "Customer PO",
                                      "Quote #",
                                      "Ship to Name",
                                      "Ship to Address-Line One",
                                      "Ship to Address-Line Two",
                                      "Ship to City",
                                      "Ship to State",
                                      "Ship to Zipcode",
                                      "Number of Distributions"};
// The columns of the rows shown that Sage may cut.
const char* const ROW_FIELDS[] = {"Description", "G/L Account"};

class Columns {
public:
    explicit Columns(const DataTable& journal) : journal_(journal) {}
    // A missing column reads as empty text, so a journal without it still gives a preview, with
    // that field blank.
    std::string text(size_t row, const char* column) const {
        const size_t* at = journal_.find_column(column);
        return at ? text_form(journal_.at(row, *at)) : std::string();
    }
    // Null when the journal has no such column; otherwise a pointer into the table, not a copy.
    const CellValue* cell(size_t row, const char* column) const {
        const size_t* at = journal_.find_column(column);
        return at ? &journal_.at(row, *at) : nullptr;
    }
    bool exceeds(size_t row, const char* column) const {
        const CellValue* value = cell(row, column);
        return value && exceeds_sage_limit(column, *value);
    }
    // Call only after exceeds() returned true for the same cell: the cell and the limit are
    // dereferenced here without a check.
    std::string warning(size_t row, const char* column) const {
        const CellValue* value = cell(row, column);
        const size_t limit = *sage_field_limit(column);
        // The distribution count is measured by its value, other columns by their characters: a
        // count of 200 is reported as 200, not as 3.
        const size_t length = std::string_view(column) == DISTRIBUTIONS_COLUMN
                                  ? size_t(value->as_double())
                                  : character_count(text_form(*value));
        return std::string(column) + " (" + std::to_string(length) + " > " + std::to_string(limit) + ")";
    }

private:
    const DataTable& journal_;
};

}  // namespace

std::vector<InvoicePreview> journal_preview(const DataTable& journal) {
    const Columns c(journal);
    std::vector<InvoicePreview> invoices;
    std::string current_key;
    for (size_t r = 0; r < journal.row_count(); ++r) {
        // The line break keeps the two parts apart: "12" with "3" and "1" with "23" would
        // otherwise give the same key. Only neighbouring rows are compared, so a key that returns
        // after another invoice opens a second preview.
        const std::string key = c.text(r, "Invoice/CM #") + '\n' + c.text(r, "Transaction Number");
        if (invoices.empty() || key != current_key) {
            current_key = key;
            InvoicePreview invoice;
            invoice.invoice_number = c.text(r, "Invoice/CM #");
            invoice.customer_id = c.text(r, "Customer ID");
            invoice.date = c.text(r, "Date");
            invoice.tax_code = c.text(r, "Sales Tax ID");
            // Checked on the invoice's first row only, so a value repeated on its other rows is
            // warned of once.
            for (const char* column : INVOICE_FIELDS) {
                if (!c.exceeds(r, column)) continue;
                invoice.shortened.push_back(column);
                invoice.warnings.push_back(c.warning(r, column));
            }
            invoices.push_back(std::move(invoice));
        }
        InvoicePreview& invoice = invoices.back();
        PreviewRow row{c.text(r, "Item ID"),
                       c.text(r, "Description"),
                       c.text(r, "Quantity"),
                       c.text(r, "Unit Price"),
                       c.text(r, "Amount"),
                       c.text(r, "G/L Account"),
                       c.text(r, "Sales Tax Agency ID"),
                       {}};
        for (const char* column : ROW_FIELDS) {
            if (!c.exceeds(r, column)) continue;
            row.shortened.push_back(column);
            invoice.warnings.push_back(c.warning(r, column));
        }
        // Amounts that are not numbers are left out of the total. Amounts of -100 and -8.25 give
        // 108.25.
        if (const CellValue* amount = c.cell(r, "Amount"); amount && amount->is_number())
            invoice.total -= amount->as_double();
        invoice.rows.push_back(std::move(row));
    }
    for (InvoicePreview& invoice : invoices) invoice.total += 0.0;  // no "-0.00" for an invoice of zero
    return invoices;
}

std::vector<InvoicePreview> read_journal_preview(const std::filesystem::path& journal_file) {
    return journal_preview(read_csv_table(journal_file, CsvRead::Strict));
}

}  // namespace tallyport
