/*
 * Builds an accounting export in memory from a journal file, lets a test alter it, and writes it
 * out as CSV. SageExport::of_journal reads the journal, reorders its columns, adds a customer name
 * and a receivable amount, and keeps everything as text. The editing methods find their rows by
 * invoice number through rows_of and their fields through column, both of which throw when nothing
 * matches, and they return the object so that calls can be chained. Every row keeps as many fields
 * as there are columns. Amounts are worked out in whole cents and turned back into text by
 * cents_text.
 */
#include "support/sage_export_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include "engine/csv/read_csv.h"
#include "engine/csv/write_csv.h"
#include "engine/journal/transform.h"
#include "engine/table/text_encoding.h"
#include "engine/verify/cents.h"

namespace tallyport::fixture {
namespace {

// Sage's columns of its own, beside those the import takes.
const char* const CUSTOMER_NAME = "Customer Name";
const char* const RECEIVABLE_AMOUNT = "Accounts Receivable Amount";

// The sign is written apart from the digits because whole cents divided by 100 can lose it: -5
// gives whole 0 and part -5, and comes out as "-0.05".
std::string cents_text(int64_t cents) {
    char text[32];
    const int64_t whole = cents / 100, part = cents % 100;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(whole)), static_cast<long long>(std::llabs(part)));
    return text;
}

// An empty field counts as zero, but a text that cents_of cannot read throws, so a bad amount does
// not pass as 0.
int64_t cents_or_zero(const std::string& text) {
    if (text.empty()) return 0;
    const auto cents = cents_of(text);
    if (!cents) throw std::runtime_error("no amount: " + text);
    return *cents;
}

// Quotes a field only when it holds a comma, a quote or a line end, and doubles the quotes inside:
// 5" pipe becomes "5"" pipe".
std::string field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// UTF-8 to Windows-1252, by turning the decoding around.
std::string to_windows1252(const std::string& utf8) {
    static const std::map<std::string, char> bytes_of = [] {
        std::map<std::string, char> table;
        // Only the upper half needs a table, since bytes below 0x80 are the same in both
        // encodings.
        for (int b = 0x80; b <= 0xFF; ++b) table[windows1252_to_utf8(std::string(1, char(b)))] = char(b);
        return table;
    }();
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes the character takes: 0xC3 gives 2, 0xE2 gives 3. The
        // input must be well-formed UTF-8. So é, the bytes C3 A9, is looked up as one key and
        // becomes E9.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string one = utf8.substr(i, length);
        if (length == 1) {
            out += one;
        } else {
            const auto it = bytes_of.find(one);
            if (it == bytes_of.end()) throw std::runtime_error("not in Windows-1252: " + one);
            out += it->second;
        }
        i += length;
    }
    return out;
}

}  // namespace

std::filesystem::path write_sample_journal(const std::filesystem::path& source_dir,
                                           const std::filesystem::path& folder) {
    const std::filesystem::path resources = source_dir / "resources";
    const std::filesystem::path mapping = resources / "mapping";
    // The journal comes from a real run of the transform, so it follows the present conversion
    // rules rather than a stored copy.
    const TransformResult result = transform_cmd_to_sage(
        resources / "samples" / "CMD_Billing_Export_Sample.xlsx", mapping / "sage_CustomerList.CSV",
        mapping / "TaxID_Mapping.xlsx", mapping / "sage_all_InventoryItemList.CSV");
    const std::filesystem::path journal = folder / "CMDtoSageBilling_Sample.csv";
    write_csv_table(result.journal, journal);
    return journal;
}

SageExport SageExport::of_journal(const std::filesystem::path& journal) {
    const DataTable table = read_csv_texts(journal);
    const std::vector<std::string>& names = table.columns();
    // Sage's order: its customer name beside the ID, the amounts ahead of the rest, its
    // receivable amount at the end.
    std::vector<size_t> order;
    for (const char* first : {"Customer ID", "Invoice/CM #", "Date", "Amount"})
        order.push_back(size_t(std::find(names.begin(), names.end(), first) - names.begin()));
    // The remaining columns follow in their own order. Columns Customer ID, Invoice/CM #, Note,
    // Date, Amount would give the order 0, 1, 3, 4, 2.
    for (size_t c = 0; c < names.size(); ++c)
        if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);

    SageExport out;
    // The name goes in right after the first column; the row loop below must insert its value at
    // the same place.
    out.columns_ = {names[order[0]], CUSTOMER_NAME};
    for (size_t i = 1; i < order.size(); ++i) out.columns_.push_back(names[order[i]]);
    out.columns_.push_back(RECEIVABLE_AMOUNT);

    const size_t amount = table.column_index("Amount");
    const size_t invoice = table.column_index("Invoice/CM #");
    const size_t transaction = table.column_index("Transaction Number");
    // The receivable amount is the invoice's total, on each of its rows.
    std::vector<int64_t> totals(table.row_count());
    // An invoice is a run of neighbouring rows that share invoice number and transaction number.
    // The first row matches itself, so end moves on at least once. Amounts of -1000.00 and -55.00
    // sum to -105500 cents, and both rows get the total 105500.
    for (size_t first = 0; first < table.row_count();) {
        size_t end = first;
        int64_t sum = 0;
        while (end < table.row_count() &&
               text_form(table.at(end, invoice)) == text_form(table.at(first, invoice)) &&
               text_form(table.at(end, transaction)) == text_form(table.at(first, transaction)))
            sum += cents_or_zero(text_form(table.at(end++, amount)));
        for (size_t r = first; r < end; ++r) totals[r] = -sum;
        first = end;
    }
    for (size_t r = 0; r < table.row_count(); ++r) {
        std::vector<std::string> row;
        for (size_t i = 0; i < order.size(); ++i) {
            std::string text = text_form(table.at(r, order[i]));
            // Going through cents gives the amount two decimals in every row, and an empty one
            // becomes "0.00".
            if (order[i] == amount) text = cents_text(cents_or_zero(text));
            row.push_back(text);
            if (i == 0) row.push_back(text);  // the customer's name: Sage's own, here its ID
        }
        row.push_back(cents_text(totals[r]));
        out.rows_.push_back(std::move(row));
    }
    return out;
}

size_t SageExport::column(const std::string& name) const {
    const auto it = std::find(columns_.begin(), columns_.end(), name);
    if (it == columns_.end()) throw std::runtime_error("no column " + name);
    return size_t(it - columns_.begin());
}

// The positions come back in ascending order and are never empty, which the callers rely on. After
// double_invoice the copies are found too, so line numbers run on through them.
std::vector<size_t> SageExport::rows_of(const std::string& invoice) const {
    const size_t at = column("Invoice/CM #");
    std::vector<size_t> found;
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r][at] == invoice) found.push_back(r);
    if (found.empty()) throw std::runtime_error("no invoice " + invoice);
    return found;
}

std::vector<std::string> SageExport::invoice_numbers() const {
    const size_t at = column("Invoice/CM #");
    std::vector<std::string> numbers;
    for (const auto& row : rows_)
        if (std::find(numbers.begin(), numbers.end(), row[at]) == numbers.end()) numbers.push_back(row[at]);
    return numbers;
}

SageExport& SageExport::leave_out(const std::string& invoice) {
    const std::vector<size_t> gone = rows_of(invoice);
    // Erasing from the last row to the first keeps the positions still to be erased valid.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) rows_.erase(rows_.begin() + std::ptrdiff_t(*it));
    return *this;
}

SageExport& SageExport::leave_out_line(const std::string& invoice, size_t line) {
    // at() throws when the invoice has no such line, before any row is erased.
    rows_.erase(rows_.begin() + std::ptrdiff_t(rows_of(invoice).at(line)));
    return *this;
}

SageExport& SageExport::double_invoice(const std::string& invoice) {
    return double_invoice_as(invoice, invoice);
}

SageExport& SageExport::double_invoice_as(const std::string& invoice, const std::string& new_number) {
    const size_t at = column("Invoice/CM #");
    // rows_of has finished its list before the first copy is added, so copies under the same
    // number are not copied again. Each row is copied out first because push_back may move the
    // rows.
    for (size_t r : rows_of(invoice)) {
        std::vector<std::string> copy = rows_[r];
        copy[at] = new_number;
        rows_.push_back(std::move(copy));
    }
    return *this;
}

// Sales amounts are negative in the journal, so adding 1 cent to -1000.00 gives -999.99. The
// receivable amount stays as it was on all rows, and no longer matches the sum of the lines.
SageExport& SageExport::change_amount(const std::string& invoice, size_t line, int64_t cents) {
    std::string& amount = rows_[rows_of(invoice).at(line)][column("Amount")];
    amount = cents_text(cents_or_zero(amount) + cents);
    return *this;
}

SageExport& SageExport::set_field(const std::string& invoice, const std::string& name,
                                  const std::string& value) {
    const size_t at = column(name);
    // Setting "Invoice/CM #" itself renumbers the invoice; later calls must then use the new
    // number.
    for (size_t r : rows_of(invoice)) rows_[r][at] = value;
    return *this;
}

SageExport& SageExport::add_by_hand(const std::string& invoice, const std::string& customer,
                                    const std::string& date, int64_t cents) {
    std::vector<std::string> row(columns_.size());
    row[column("Invoice/CM #")] = invoice;
    row[column("Customer ID")] = customer;
    row[column(CUSTOMER_NAME)] = customer;
    row[column("Date")] = date;
    // The two amounts have opposite signs, as in of_journal: 2500 cents give -25.00 here and 25.00
    // as the receivable amount. Columns not set here stay empty.
    row[column("Amount")] = cents_text(-cents);
    row[column(RECEIVABLE_AMOUNT)] = cents_text(cents);
    // This column is optional, so it is looked for first; column() would throw without it.
    if (std::find(columns_.begin(), columns_.end(), "Number of Distributions") != columns_.end())
        row[column("Number of Distributions")] = "1";
    rows_.push_back(std::move(row));
    return *this;
}

// Header and rows lose the same position, which keeps them aligned. Edits that need the dropped
// column throw afterwards, so dropping "Invoice/CM #" belongs after the edits by invoice.
SageExport& SageExport::drop_column(const std::string& name) {
    const size_t at = column(name);
    columns_.erase(columns_.begin() + std::ptrdiff_t(at));
    for (auto& row : rows_) row.erase(row.begin() + std::ptrdiff_t(at));
    return *this;
}

std::string SageExport::bytes(SageEncoding encoding) const {
    std::string text;
    const auto line = [&text](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) text += (i ? "," : "") + field(fields[i]);
        text += "\r\n";
    };
    line(columns_);
    for (const auto& row : rows_) line(row);
    // The text is built as UTF-8 and converted as a whole; a character without a Windows-1252 byte
    // throws here.
    return encoding == SageEncoding::Utf8 ? text : to_windows1252(text);
}

void SageExport::write(const std::filesystem::path& path, SageEncoding encoding) const {
    // Binary mode keeps the CR LF ends as built; text mode on Windows would turn each into CR CR
    // LF.
    std::ofstream(path, std::ios::binary) << bytes(encoding);
}

}  // namespace tallyport::fixture
