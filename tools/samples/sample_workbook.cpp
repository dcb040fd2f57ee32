/*
 * Builds a one-sheet workbook through libxlsxwriter. The constructor creates the workbook, its
 * sheet and two shared formats, the write calls fill cells, and close() writes the file and
 * reports failure by throwing. A workbook not closed that way is closed by the destructor, which
 * drops the error code.
 */
#include "tools/samples/sample_workbook.h"

#include <stdexcept>
#include <string>

namespace tallyport::samples {

SampleWorkbook::SampleWorkbook(const std::filesystem::path& path, bool constant_memory) {
    lxw_workbook_options options{};
    // In constant-memory mode the library flushes a row once a later one starts, so cells must be
    // written in row order.
    options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
    options.use_zip64 = LXW_TRUE;
    const std::string name = path.string();
    workbook_ = workbook_new_opt(name.c_str(), &options);
    if (!workbook_) throw std::runtime_error("cannot create workbook " + name);
    lxw_doc_properties properties{};
    properties.created = 1704067200;  // 2024-01-01 00:00:00 UTC
    workbook_set_properties(workbook_, &properties);
    sheet_ = workbook_add_worksheet(workbook_, "Sheet1");
    bold_ = workbook_add_format(workbook_);
    format_set_bold(bold_);
    date_time_ = workbook_add_format(workbook_);
    format_set_num_format(date_time_, "m/d/yyyy h:mm");
}

SampleWorkbook::~SampleWorkbook() {
    if (workbook_) workbook_close(workbook_);
}

void SampleWorkbook::write_text(uint32_t row, uint16_t column, std::string_view text) {
    // The library needs a terminated string, which a string_view need not be.
    buffer_.assign(text);
    worksheet_write_string(sheet_, row, column, buffer_.c_str(), nullptr);
}

void SampleWorkbook::write_number(uint32_t row, uint16_t column, double value) {
    worksheet_write_number(sheet_, row, column, value, nullptr);
}

void SampleWorkbook::close() {
    lxw_workbook* workbook = workbook_;
    // Cleared before the call because workbook_close() frees the workbook even when it fails, and
    // the destructor must not close it again.
    workbook_ = nullptr;
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(std::string("cannot write workbook: ") + lxw_strerror(error));
}

}  // namespace tallyport::samples
