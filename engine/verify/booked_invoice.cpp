/*
 * Cuts a flat table of journal rows into invoices. One pass over the rows opens a new invoice
 * where the split rule says so, takes its header fields from that first row, and adds the Amount
 * of each row to the invoice open at the time. It relies on the rows of an invoice standing
 * together.
 */
#include "engine/verify/booked_invoice.h"

#include "engine/table/date_parse.h"
#include "engine/table/error.h"
#include "engine/table/text_utils.h"
#include "engine/verify/cents.h"

namespace tallyport {
namespace {

// Keeps a reference to the table, which must therefore outlive it.
class TextColumns {
public:
    explicit TextColumns(const DataTable& rows) : rows_(rows) {}
    // The trimmed text of a row's cell; empty when the table has no such column.
    std::string text(size_t row, const std::string& column) const {
        return optional_text(row, column).value_or(std::string());
    }
    // None means the column is missing, an empty text that the cell is blank. A comparison can
    // then skip a field the file does not carry.
    std::optional<std::string> optional_text(size_t row, const std::string& column) const {
        const size_t* at = rows_.find_column(column);
        if (!at) return std::nullopt;
        return trim(text_form(rows_.at(row, *at)));
    }

private:
    const DataTable& rows_;
};

// Takes plain digits only, so "", "0", "-3" and "2.0" give none. The limit of six digits keeps the
// sum far from overflowing.
std::optional<size_t> positive_count(const std::string& text) {
    size_t count = 0;
    if (text.empty() || text.size() > 6) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        count = count * 10 + size_t(c - '0');
    }
    return count > 0 ? std::optional<size_t>(count) : std::nullopt;
}

}  // namespace

int64_t BookedInvoice::total_cents() const {
    int64_t sum = 0;
    for (int64_t amount : amounts) sum += amount;
    return -sum;
}

std::vector<BookedInvoice> invoices_of_rows(const DataTable& rows, const InvoiceSplit& split,
                                            const std::string& source, const std::string& file_name) {
    const TextColumns c(rows);
    std::vector<BookedInvoice> invoices;
    std::vector<std::string> current_key;
    size_t room = 0;  // rows the current invoice still takes by its distributions count
    bool counted = false;
    for (size_t r = 0; r < rows.row_count(); ++r) {
        std::vector<std::string> key;
        for (const std::string& column : split.key_columns) key.push_back(c.text(r, column));
        // With a count of 2, four rows under one key become two invoices of two rows. A changed
        // key opens a new invoice even when the count is not used up, and without a usable count
        // the key alone decides.
        if (invoices.empty() || key != current_key || (counted && room == 0)) {
            current_key = key;
            BookedInvoice invoice;
            invoice.invoice_number = c.text(r, "Invoice/CM #");
            invoice.customer_id = c.text(r, "Customer ID");
            invoice.date = c.text(r, "Date");
            if (!invoice.date.empty()) invoice.day = to_date_time(CellValue::text(invoice.date));
            invoice.ship_to_name = c.optional_text(r, "Ship to Name");
            invoice.quote_number = c.optional_text(r, "Quote #");
            invoice.source = source;
            invoice.first_line = r + 2;
            invoices.push_back(std::move(invoice));
            const auto count = split.distributions_column
                                   ? positive_count(c.text(r, *split.distributions_column))
                                   : std::nullopt;
            counted = count.has_value();
            room = count.value_or(0);
        }
        const std::string amount_text = c.text(r, "Amount");
        // A blank Amount adds zero cents but still counts as a line of the invoice.
        const auto cents = amount_text.empty() ? std::optional<int64_t>(0) : cents_of(amount_text);
        if (!cents)
            throw Error(file_name + ": the Amount \"" + amount_text + "\" on line " + std::to_string(r + 2) +
                        " is no amount.");
        invoices.back().amounts.push_back(*cents);
        // Cannot wrap below zero: a counted invoice starts with at least 1, and a row that finds 0
        // has opened a new invoice above.
        if (counted) --room;
    }
    return invoices;
}

}  // namespace tallyport
