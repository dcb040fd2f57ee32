#pragma once
// Small billing exports and mapping files for the tests of validation and the transform run.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/table/cell_value.h"

namespace tallyport::fixture {

// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct Sheet {
    std::vector<std::string> columns;
    std::vector<std::vector<CellValue>> rows;

    // The same sheet without one column (a missing column in an export).
    Sheet without(const std::string& column) const;
    // Sets one column of every row (adding the column when missing).
    Sheet& set_all(const std::string& column, const CellValue& value);
    Sheet& set(size_t row, const std::string& column, const CellValue& value);
};

// Writes the sheet as the first sheet of an .xlsx workbook: numbers as numbers, texts as texts,
// date-times as date cells, empty cells left blank.
void write_sheet(const std::filesystem::path& path, const Sheet& sheet);
void write_text(const std::filesystem::path& path, const std::string& bytes);
std::string read_text(const std::filesystem::path& path);
// The text with every CR LF as LF: the content of a text file whatever the platform's line end.
std::string lf_line_ends(const std::string& text);

// "In the journal:  {n} invoice(s), ${total}" as summed straight from a written journal file:
// its distinct invoice numbers, and its Amount column with the sign turned.
std::string journal_line_of_file(const std::filesystem::path& journal_file);

CellValue num(int64_t value);
CellValue real(double value);
CellValue txt(const std::string& value);
CellValue date(int year, int month, int day);

// One ticket line of a billing export; the defaults make a valid taxable Wisconsin order.
struct ExportLine {
    CellValue order = num(5001);
    CellValue ticket = num(100000555);
    CellValue dispatch_date = date(2025, 3, 3);
    CellValue customer = txt("Acme Paving");
    CellValue product_id = txt("CONC4000");
    CellValue product_name = txt("4000 PSI Mix");
    CellValue total = real(1055.0);
    CellValue location = txt("Halden Plant");
    CellValue status;
};

// The columns a transform needs, with Project, PO #, addresses, Zip, Total, Ticket and Status.
Sheet export_sheet(const std::vector<ExportLine>& lines);

struct MappingSet {
    std::filesystem::path customers;
    std::filesystem::path items;
    std::filesystem::path tax;
};

// The ten columns of a tax mapping, in the shipped file's order.
const std::vector<std::string>& tax_mapping_columns();

// Customer list (Acme Paving, Birch Builders), item list (CONC4000, Cement) and a tax mapping
// (Marlowe Bend WI) in `folder`.
MappingSet write_mappings(const std::filesystem::path& folder);

}  // namespace tallyport::fixture
