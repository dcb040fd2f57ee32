#pragma once
// One-sheet workbooks through libxlsxwriter, made the same byte for byte on every run: the
// document's creation time is fixed rather than taken from the clock.
#include <filesystem>
#include <string_view>

#include <xlsxwriter.h>

namespace tallyport::samples {

class SampleWorkbook {
public:
    SampleWorkbook(const std::filesystem::path& path, bool constant_memory);
    ~SampleWorkbook();
    SampleWorkbook(const SampleWorkbook&) = delete;
    SampleWorkbook& operator=(const SampleWorkbook&) = delete;

    lxw_worksheet* sheet() const { return sheet_; }
    lxw_format* bold() const { return bold_; }
    lxw_format* date_time() const { return date_time_; }

    void write_text(uint32_t row, uint16_t column, std::string_view text);
    void write_number(uint32_t row, uint16_t column, double value);
    // Writes the workbook out; throws std::runtime_error when that fails.
    void close();

private:
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* date_time_ = nullptr;
    std::string buffer_;
};

}  // namespace tallyport::samples
