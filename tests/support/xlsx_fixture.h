#pragma once
// Workbooks made by hand for the reader's tests: the XML of each part as a test writes it,
// zipped with minizip, so that the layout differs from what libxlsxwriter writes.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tallyport::fixture {

struct ZipPart {
    std::string name;
    std::string content;
};

// Writes the parts as a zip file, deflated (or stored when `deflate` is false).
void write_zip(const std::filesystem::path& path, const std::vector<ZipPart>& parts, bool deflate = true);

// A workbook whose parts a test fills in; the defaults make a one-sheet workbook with
// transitional namespaces at the usual part names.
struct HandMadeWorkbook {
    std::string sheet_data;         // the inside of <sheetData>
    std::string shared_strings;     // the inside of <sst>; no part when empty
    std::string number_formats;     // the inside of <numFmts>
    std::vector<int> cell_formats;  // numFmtId of each <xf> of <cellXfs>; no styles part when empty
    bool date1904 = false;

    std::vector<ZipPart> parts() const;
    void write(const std::filesystem::path& path) const { write_zip(path, parts()); }
};

// An inline-string cell and a number cell, for building sheet data.
std::string inline_cell(const std::string& ref, const std::string& text);
std::string number_cell(const std::string& ref, const std::string& value, int style = 0);

// The message of the reader's Error for the workbook, or "<read without an error>".
std::string read_error_of(const std::filesystem::path& path);

}  // namespace tallyport::fixture
