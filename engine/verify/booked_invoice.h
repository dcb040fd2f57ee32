#pragma once
// One invoice as Sage holds it or as a journal gave it to Sage: the fields a bookkeeper checks,
// taken from its rows as the texts written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/table/cell_value.h"
#include "engine/table/data_table.h"

namespace tallyport {

struct BookedInvoice {
    std::string invoice_number;
    std::string customer_id;
    std::string date;                         // as written, m/d/yy
    std::optional<DateTime> day;              // the date read; none when it reads as no date
    std::optional<std::string> ship_to_name;  // none when the file has no such column
    std::optional<std::string> quote_number;
    std::vector<int64_t> amounts;  // each row's Amount in cents, signed as written: sales negative
    std::string source;            // the journal's file name; empty for Sage's own export
    size_t first_line = 0;         // the file's line (from 2, below the header) of its first row

    size_t lines() const { return amounts.size(); }
    // What the customer owes: the rows' amounts with the sign turned.
    int64_t total_cents() const;
};

// How the rows of a file fall into invoices: one after the other, a new one wherever a key
// column's text changes, and (with a distributions column) once an invoice has as many rows as
// its first row counts.
struct InvoiceSplit {
    std::vector<std::string> key_columns;
    std::optional<std::string> distributions_column;
};

// The invoices of a table read with read_csv_texts, which holds at least "Invoice/CM #",
// "Customer ID", "Date" and "Amount"; "Ship to Name" and "Quote #" are taken when present.
// An Error naming the line when an Amount is no amount.
std::vector<BookedInvoice> invoices_of_rows(const DataTable& rows, const InvoiceSplit& split,
                                            const std::string& source, const std::string& file_name);

}  // namespace tallyport
