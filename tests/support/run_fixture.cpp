/*
 * Builds the input files that tests convert and reads the results back. A test fills a Sheet in
 * memory, often through export_sheet, reshapes it with the column methods and hands it to
 * write_sheet, which makes a workbook of it; write_mappings puts the mapping files into a folder
 * of the caller's choice. Results come back as plain bytes through read_text, or condensed to an
 * invoice count and a sum through journal_line_of_file. ScratchFolder owns the folder such files
 * live in and deletes it with everything inside when it goes out of scope.
 */
#include "run_fixture.h"

#include <xlsxwriter.h>

#include "engine/csv/read_csv.h"
#include "engine/journal/tax_mapping_columns.h"
#include "engine/os/utf8_path.h"
#include "engine/table/text_utils.h"

#include <unistd.h>
#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace tallyport::fixture {
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    // The process number keeps test programs running side by side apart, and the atomic counter
    // keeps folders within one process apart, even when threads create them.
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("tallyport-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process numbers come round again, so a folder left by a killed run may already bear this
    // name; its files must not leak into this test.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    fs::remove_all(path_, ec);
}

Sheet Sheet::without(const std::string& column) const {
    Sheet out;
    // One past the last column stands for "not found": an unknown name then drops no cell and
    // gives a full copy.
    size_t skip = columns.size();
    for (size_t c = 0; c < columns.size(); ++c) {
        if (columns[c] == column)
            skip = c;
        else
            out.columns.push_back(columns[c]);
    }
    for (const auto& row : rows) {
        std::vector<CellValue> kept;
        for (size_t c = 0; c < row.size(); ++c)
            if (c != skip) kept.push_back(row[c]);
        out.rows.push_back(std::move(kept));
    }
    return out;
}

// Finds the column or appends it, so setters can name a column the sheet lacks. Appending to a
// sheet of 21 columns returns index 21, and each row is resized to 22 cells so that the index is
// valid in it.
static size_t column_of(Sheet& sheet, const std::string& column) {
    for (size_t c = 0; c < sheet.columns.size(); ++c)
        if (sheet.columns[c] == column) return c;
    sheet.columns.push_back(column);
    for (auto& row : sheet.rows) row.resize(sheet.columns.size());
    return sheet.columns.size() - 1;
}

Sheet& Sheet::set_all(const std::string& column, const CellValue& value) {
    const size_t c = column_of(*this, column);
    for (auto& row : rows) row[c] = value;
    return *this;
}

Sheet& Sheet::set(size_t row, const std::string& column, const CellValue& value) {
    const size_t c = column_of(*this, column);
    // A missing row throws std::out_of_range instead of being added, unlike a missing column.
    rows.at(row)[c] = value;
    return *this;
}

void write_sheet(const fs::path& path, const Sheet& sheet) {
    lxw_workbook* book = workbook_new(path_to_utf8(path).c_str());
    if (!book) throw std::runtime_error("cannot create " + path.string());
    lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
    // A workbook stores a date as a plain number; only this format marks the cell as a date for
    // readers.
    lxw_format* date_format = workbook_add_format(book);
    format_set_num_format(date_format, "yyyy-mm-dd hh:mm");
    for (size_t c = 0; c < sheet.columns.size(); ++c) {
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sheet.columns[c].c_str(), nullptr);
    }
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
        // Row 0 holds the column names, so sheet row r lands one lower.
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (size_t c = 0; c < sheet.rows[r].size(); ++c) {
            const CellValue& v = sheet.rows[r][c];
            const auto col = static_cast<lxw_col_t>(c);
            if (v.is_number()) {
                worksheet_write_number(ws, row, col, v.as_double(), nullptr);
            } else if (v.is_text()) {
                // The library takes a C string, so the copy supplies the closing NUL; text holding
                // a NUL itself would be cut there.
                worksheet_write_string(ws, row, col, std::string(v.as_text()).c_str(), nullptr);
            } else if (v.is_date_time()) {
                const auto f = v.as_date_time().fields();
                lxw_datetime when = {f.year, f.month, f.day, f.hour, f.minute, double(f.second)};
                worksheet_write_datetime(ws, row, col, &when, date_format);
            }
        }
    }
    // Closing is what writes the file and frees the book, so errors in creating it on disk show up
    // here.
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path.string());
}

void write_text(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string lf_line_ends(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", while a lone CR
        // stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

CellValue num(int64_t value) { return CellValue::integer(value); }
CellValue real(double value) { return CellValue::real(value); }
CellValue txt(const std::string& value) { return CellValue::text(value); }
CellValue date(int year, int month, int day) {
    // The date must be one that from_fields accepts, because its result is dereferenced at once.
    return CellValue::date_time(*DateTime::from_fields(year, month, day));
}

Sheet export_sheet(const std::vector<ExportLine>& lines) {
    Sheet sheet;
    sheet.columns = {
        "Order",      "Ticket",       "Dispatch Date", "Customer",   "Project",         "PO #",
        "Product ID", "Product Name", "Quantity",      "Unit Price", "Unit of Measure", "Subtotal",
        "State Tax",  "County Tax",   "Total",         "Location",   "Address 1",       "City",
        "State",      "Zip",          "Status"};
    for (const ExportLine& l : lines) {
        // Cells go by position and must keep the order of the 21 names above. Total comes from the
        // caller and need not equal 1000 + 50 + 5.
        sheet.rows.push_back({l.order,
                              l.ticket,
                              l.dispatch_date,
                              l.customer,
                              txt("Main St Depot"),
                              txt("PO-77"),
                              l.product_id,
                              l.product_name,
                              real(10.0),
                              real(100.0),
                              txt("YDQ"),
                              real(1000.0),
                              real(50.0),
                              real(5.0),
                              l.total,
                              l.location,
                              txt("12 Quarry Rd"),
                              txt("Marlowe Bend"),
                              txt("WI"),
                              num(54601),
                              l.status});
    }
    return sheet;
}

const std::vector<std::string>& tax_mapping_columns() {
    static const std::vector<std::string> columns(kTaxMappingColumns.begin(), kTaxMappingColumns.end());
    return columns;
}

MappingSet write_mappings(const fs::path& folder) {
    MappingSet set{folder / "customers.CSV", folder / "items.CSV", folder / "tax.xlsx"};
    write_text(set.customers,
               "Customer ID,Customer Name,Discount Percent,Discount Days\n"
               "ACME01,Acme Paving,0,0\nBIRCH01,Birch Builders,2,10\n");
    write_text(set.items,
               "Item ID,Item Class,G/L Sales Account\nCONC4000,Stock item,402\nCement,Stock item,4100\n");
    Sheet tax;
    tax.columns = tax_mapping_columns();
    // Zip, city and state repeat those that export_sheet gives its rows; change them in both
    // places. The cells follow the order of kTaxMappingColumns.
    tax.rows.push_back({num(54601), txt("Marlowe Bend"), txt("WI"), txt("La Crosse"), txt("WI LAC"), num(2),
                        txt("Wisconsin State Sales Tax"), txt("La Crosse County Tax"), txt("WI"),
                        txt("WI LAC")});
    write_sheet(set.tax, tax);
    return set;
}

std::string journal_line_of_file(const std::filesystem::path& journal_file) {
    const DataTable journal = read_csv_table(journal_file, CsvRead::Strict);
    std::set<std::string> invoices;
    long double owed = 0;
    for (size_t r = 0; r < journal.row_count(); ++r) {
        invoices.insert(text_form(journal.at(r, "Invoice/CM #")));
        const CellValue& amount = journal.at(r, "Amount");
        // The sign is turned, so amounts of -1000 and -55 give 1055; cells that are not numbers
        // are passed over.
        if (amount.is_number()) owed -= amount.as_double();
    }
    // The set counts an invoice once however many rows it has. Adding 0.0 turns a negative zero
    // into a plain one before formatting.
    return "In the journal:  " + std::to_string(invoices.size()) + " invoice(s), " +
           format_dollars(static_cast<double>(owed) + 0.0);
}

}  // namespace tallyport::fixture
