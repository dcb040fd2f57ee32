#pragma once
// What Sage 50's Sales Journal export would be after a journal was imported: the journal's rows
// read back as Sage writes them (its own columns added, the columns in another order, amounts
// rounded to the cent, line ends CR LF), with the changes a test needs to show a fault: an
// invoice left out, doubled, a cent off, a field shortened, an invoice made by hand.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tallyport::fixture {

enum class SageEncoding { Utf8, Windows1252 };

// The journal of the bundled sample export, converted with the shipped mapping files and
// written under `folder` as the program writes it; its path. `source_dir` is the checkout's.
std::filesystem::path write_sample_journal(const std::filesystem::path& source_dir,
                                           const std::filesystem::path& folder);

class SageExport {
public:
    // The journal file read back.
    static SageExport of_journal(const std::filesystem::path& journal);

    const std::vector<std::string>& columns() const { return columns_; }
    const std::vector<std::vector<std::string>>& rows() const { return rows_; }
    // The invoice numbers in file order, each once.
    std::vector<std::string> invoice_numbers() const;

    SageExport& leave_out(const std::string& invoice);
    // One row of the invoice (from 0) left out: a line Sage did not take.
    SageExport& leave_out_line(const std::string& invoice, size_t line);
    // The invoice's rows once more, at the end, under the same number (a journal imported twice).
    SageExport& double_invoice(const std::string& invoice);
    // The same copy under another number: the double that only customer, date and total give away.
    SageExport& double_invoice_as(const std::string& invoice, const std::string& new_number);
    // Adds `cents` to the Amount of the invoice's row `line` (from 0).
    SageExport& change_amount(const std::string& invoice, size_t line, int64_t cents);
    // Sets a column on every row of the invoice.
    SageExport& set_field(const std::string& invoice, const std::string& column, const std::string& value);
    // An invoice keyed in by hand in Sage: one sales line of `cents`.
    SageExport& add_by_hand(const std::string& invoice, const std::string& customer, const std::string& date,
                            int64_t cents);
    SageExport& drop_column(const std::string& column);

    std::string bytes(SageEncoding encoding = SageEncoding::Utf8) const;
    void write(const std::filesystem::path& path, SageEncoding encoding = SageEncoding::Utf8) const;

private:
    size_t column(const std::string& name) const;
    std::vector<size_t> rows_of(const std::string& invoice) const;

    std::vector<std::string> columns_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace tallyport::fixture
