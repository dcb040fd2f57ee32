// write_workbook: a table as a one-sheet .xlsx workbook, written whole or not at all.
#include <xlsxwriter.h>

#include <string>

#include "engine/os/atomic_file.h"
#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"
#include "engine/xlsx/write_workbook.h"

namespace tallyport {

namespace {

// The .xlsx sheet limits, 2^20 rows and 2^14 columns; the row limit includes the header row.
constexpr size_t kMaxRows = 1'048'576;
constexpr size_t kMaxColumns = 16'384;

// Owns one libxlsxwriter workbook from creation to close. Cells may be written only before
// close(), because closing frees the sheet and format along with the workbook. A successful write
// must end with close(): the destructor also closes, but ignores the result.
class WorkbookWriter {
public:
    WorkbookWriter(const std::filesystem::path& temp, std::string file) : file_(std::move(file)) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE;  // texts must go through the shared-string table
        std::string temp_name = path_to_utf8(temp);
        workbook_ = workbook_new_opt(temp_name.c_str(), &options);
        if (!workbook_) fail("the workbook cannot be created");
        sheet_ = workbook_add_worksheet(workbook_, "Sheet1");
        if (!sheet_) fail("the sheet cannot be added");
        date_format_ = workbook_add_format(workbook_);
        if (!date_format_) fail("the date format cannot be added");
        format_set_num_format(date_format_, "yyyy-mm-dd hh:mm:ss");
    }
    ~WorkbookWriter() {
        if (workbook_) workbook_close(workbook_);  // after a failure; the temporary file is discarded
    }
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    void write_text(size_t row, size_t col, std::string_view text) {
        // The library wants a zero-terminated string, which a view does not promise.
        std::string s(text);
        check(worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), s.c_str(), nullptr));
    }

    // An empty value leaves its cell unwritten. Integers and reals both go out as doubles, the
    // only number a cell holds, so beyond 2^53 neighbouring integers can become equal.
    void write_value(size_t row, size_t col, const CellValue& v) {
        switch (v.kind()) {
            case CellValue::Kind::Empty:
                return;
            case CellValue::Kind::Integer:
            case CellValue::Kind::Real:
                return check(
                    worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), v.as_double(), nullptr));
            case CellValue::Kind::Text:
                if (v.as_text().empty()) return;  // a workbook cell cannot hold an empty text
                return write_text(row, col, v.as_text());
            case CellValue::Kind::DateTime: {
                auto f = v.as_date_time().fields();
                // The library takes seconds with their fraction: 7 s and 250000 µs become 7.25.
                lxw_datetime dt{f.year, f.month,  f.day,
                                f.hour, f.minute, double(f.second) + double(f.microsecond) / 1e6};
                return check(
                    worksheet_write_datetime(sheet_, lxw_row_t(row), lxw_col_t(col), &dt, date_format_));
            }
        }
    }

    void close() {
        lxw_workbook* wb = workbook_;
        // Cleared before closing, since workbook_close frees the workbook even when it fails; if
        // check throws, the destructor must not close it again. The file is assembled in this
        // call, so disk errors surface here.
        workbook_ = nullptr;
        check(workbook_close(wb));
    }

private:
    std::string file_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* date_format_ = nullptr;

    [[noreturn]] void fail(const std::string& cause) const {
        // Names the file the user asked for, not the temporary one being written.
        throw Error("The workbook \"" + file_ + "\" could not be written: " + cause + ".");
    }
    void check(lxw_error rc) const {
        if (rc != LXW_NO_ERROR) fail(lxw_strerror(rc));
    }
};

void write_workbook_to(const DataTable& table, const std::filesystem::path& path, AtomicFile& out) {
    const std::string file = shown_path(path);
    out.close_temp_file();  // the library writes the temporary file by its name
    WorkbookWriter writer(out.temp_path(), file);
    // Column names fill sheet row 0, so table row r lands in sheet row r + 1.
    for (size_t c = 0; c < table.column_count(); ++c) writer.write_text(0, c, table.columns()[c]);
    for (size_t r = 0; r < table.row_count(); ++r)
        for (size_t c = 0; c < table.column_count(); ++c) writer.write_value(r + 1, c, table.at(r, c));
    writer.close();
}

void check_sheet_size(const DataTable& table, const std::filesystem::path& path) {
    // The added 1 is the header: 1,048,575 table rows still fit, 1,048,576 do not. Callers check
    // this before they create the AtomicFile.
    if (table.row_count() + 1 > kMaxRows || table.column_count() > kMaxColumns)
        throw Error("The workbook \"" + shown_path(path) +
                    "\" could not be written: the table is larger than a sheet can hold.");
}

}  // namespace

void write_workbook(const DataTable& table, const std::filesystem::path& path) {
    check_sheet_size(table, path);
    AtomicFile out(path);
    // The writer is closed by the time this returns, so commit sees a finished file; if it throws,
    // commit is never reached.
    write_workbook_to(table, path, out);
    out.commit();
}

// Differs from write_workbook only in the last step: commit_new receives next_name and its path is
// returned, so callers should use that path rather than the one they passed.
std::filesystem::path write_new_workbook(const DataTable& table, const std::filesystem::path& path,
                                         const NextName& next_name) {
    check_sheet_size(table, path);
    AtomicFile out(path);
    write_workbook_to(table, path, out);
    return out.commit_new(next_name);
}

}  // namespace tallyport
