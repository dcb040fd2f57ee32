#include "engine/xls/read_xls.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/os/child_process.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"
#include "engine/table/no_value_text.h"
#include "engine/xls/formula_results.h"
#include "engine/xls/ole_directory.h"
#include "engine/xls/reader_child/xls_wire.h"
#include "engine/xlsx/number_formats.h"

namespace tallyport {

namespace {

using xls_wire::CellKind;
using xls_wire::Status;

std::mutex reader_program_mutex;
std::filesystem::path reader_program_override;

bool same_name(const std::string& a, const char* b) {
    return std::equal(a.begin(), a.end(), b, b + std::char_traits<char>::length(b), [](char x, char y) {
        return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
    });
}

bool holds_entry(const std::vector<std::string>& names, const char* wanted) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return same_name(n, wanted); });
}

[[noreturn]] void password_protected(const std::filesystem::path& path) {
    throw Error("The workbook \"" + path_to_utf8(path) +
                "\" is password-protected. Open it in Excel and save it without a password.");
}

#ifdef TALLYPORT_HAVE_FREEXL

constexpr uint64_t kMaxWorkbookStream = 1ULL << 30;
// The reading program's output, which can outgrow the workbook (a shared text is written out
// for every cell that shows it), and how long it may take.
constexpr size_t kMaxReaderOutput = size_t(1) << 30;
constexpr auto kReaderTimeLimit = std::chrono::seconds(20);
// Far beyond what the format holds (65,536 rows, 256 columns): a size past these is a lie.
constexpr uint32_t kMaxRows = 1u << 20;
constexpr uint32_t kMaxColumns = 1u << 14;

#ifdef _WIN32
constexpr const char* kReaderProgram = "tallyport-read-xls.exe";
#else
constexpr const char* kReaderProgram = "tallyport-read-xls";
#endif

[[noreturn]] void broken_content() { throw DamagedWorkbook("its Excel 97-2003 content is broken"); }

// One cell as the reading program reports it; texts point into its output.
struct ReportedCell {
    uint32_t row = 0;
    uint32_t column = 0;
    CellKind kind = CellKind::Other;
    uint64_t number = 0;  // Integer: the value; Real: the double's bits
    std::string_view text;
};

// Reads the reading program's output, trusting none of it: every size is checked against what
// is left, and any deviation from the format is a broken workbook.
class ReportReader {
public:
    explicit ReportReader(std::string_view data) : data_(data) {
        if (data_.substr(0, sizeof xls_wire::kMagic) !=
            std::string_view(xls_wire::kMagic, sizeof xls_wire::kMagic))
            broken_content();
        at_ = sizeof xls_wire::kMagic;
        if (u8() != xls_wire::kVersion) broken_content();
        if (at_ < data_.size() && uint8_t(data_[at_]) == xls_wire::kDimensionsTag) {
            ++at_;
            rows_ = u32();
            columns_ = u32();
            if (rows_ > kMaxRows || columns_ > kMaxColumns) broken_content();
        }
    }

    // The next cell, or nothing at the end record, which sets status() and detail().
    bool next(ReportedCell& cell) {
        const uint8_t tag = u8();
        if (tag == xls_wire::kEndTag) {
            const uint8_t status = u8();
            detail_ = u32();
            if (status > xls_wire::kLastStatus || at_ != data_.size()) broken_content();
            status_ = Status(status);
            return false;
        }
        if (tag != xls_wire::kCellTag) broken_content();
        const uint32_t row = u32();
        const uint32_t column = u32();
        if (row >= rows_ || column >= columns_) broken_content();
        if (seen_ && (row < cell.row || (row == cell.row && column <= cell.column))) broken_content();
        seen_ = true;
        cell.row = row;
        cell.column = column;
        const uint8_t kind = u8();
        if (kind > uint8_t(CellKind::Time)) broken_content();
        cell.kind = CellKind(kind);
        cell.text = {};
        if (cell.kind == CellKind::Integer || cell.kind == CellKind::Real) {
            cell.number = uint64_t(u32());
            cell.number |= uint64_t(u32()) << 32;
        } else if (cell.kind != CellKind::Other) {
            const uint32_t length = u32();
            if (length > data_.size() - at_) broken_content();
            cell.text = data_.substr(at_, length);
            at_ += length;
        }
        return true;
    }

    Status status() const { return status_; }
    uint32_t detail() const { return detail_; }

private:
    uint8_t u8() {
        if (at_ >= data_.size()) broken_content();
        return uint8_t(data_[at_++]);
    }
    uint32_t u32() {
        if (data_.size() - at_ < 4) broken_content();
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(data_[at_ + i]);
        at_ += 4;
        return v;
    }

    std::string_view data_;
    size_t at_ = 0;
    uint32_t rows_ = 0;
    uint32_t columns_ = 0;
    bool seen_ = false;
    Status status_ = Status::Broken;
    uint32_t detail_ = 0;
};

// "2024-03-05", "2024-03-05 14:30:00" or "14:30:00", as the library writes them.
std::optional<DateTime> date_time_from_library_text(CellKind kind, std::string_view library_text) {
    const std::string text(library_text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    switch (kind) {
        case CellKind::Date:
            if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &mo, &d) != 3) return std::nullopt;
            return DateTime::from_fields(y, mo, d);
        case CellKind::DateTime:
            if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
                return std::nullopt;
            return DateTime::from_fields(y, mo, d, h, mi, s);
        default:  // a time of day: the date-time its serial stands for, as in an .xlsx
            if (std::sscanf(text.c_str(), "%d:%d:%d", &h, &mi, &s) != 3) return std::nullopt;
            return date_time_from_serial((h * 3600.0 + mi * 60.0 + s) / 86400.0, false);
    }
}

CellValue number_value(double d) {
    if (d == std::floor(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
        return CellValue::integer(int64_t(d));
    return CellValue::real(d);
}

// The cell's value, or nothing when it holds none (error, empty text). A no-value text below
// the header is a value that reads as empty.
std::optional<CellValue> cell_value(const ReportedCell& cell, bool data_row) {
    switch (cell.kind) {
        case CellKind::Integer:
            return CellValue::integer(int64_t(cell.number));
        case CellKind::Real: {
            double d = 0;
            std::memcpy(&d, &cell.number, sizeof d);
            if (!std::isfinite(d)) return std::nullopt;
            return number_value(d);
        }
        case CellKind::Text:
            if (cell.text.empty()) return std::nullopt;
            if (data_row && is_no_value_text(cell.text)) return CellValue();
            return CellValue::text(cell.text);
        case CellKind::Date:
        case CellKind::DateTime:
        case CellKind::Time:
            if (cell.text.empty()) return std::nullopt;
            if (auto dt = date_time_from_library_text(cell.kind, cell.text)) return CellValue::date_time(*dt);
            return CellValue::text(cell.text);
        default:
            return std::nullopt;
    }
}

// The stored result of a formula cell, which the library reports as blank.
std::optional<CellValue> formula_value(const CellValue& result, bool data_row) {
    if (data_row && result.is_text() && is_no_value_text(result.as_text())) return CellValue();
    return result;
}

// Arranges cells, given in row and column order, as the .xlsx reader does: blank rows before
// the header leave no trace, blank rows after it stay until the last row with a value.
class GridBuilder {
public:
    // Starts the cell's row if it is a new one; whether that row lies below the header.
    bool enter_row(uint32_t row) {
        if (!in_row_ || row != row_) {
            end_row();
            if (header_seen_)
                for (; next_row_ < row; ++next_row_) grid_.row_ends.push_back(grid_.cells.size());
            in_row_ = true;
            row_ = row;
            row_start_ = grid_.cells.size();
            row_width_ = 0;
        }
        return header_seen_;
    }
    void put(uint32_t column, CellValue&& value) {
        grid_.cells.resize(row_start_ + column);
        grid_.cells.push_back(std::move(value));
        row_width_ = size_t(column) + 1;
    }
    SheetGrid finish() {
        end_row();
        grid_.row_ends.resize(last_valued_row_);
        grid_.cells.resize(grid_.row_ends.empty() ? 0 : grid_.row_ends.back());
        return std::move(grid_);
    }

private:
    void end_row() {
        if (!in_row_) return;
        in_row_ = false;
        if (!header_seen_ && row_width_ == 0) return;
        header_seen_ = true;
        grid_.row_ends.push_back(grid_.cells.size());
        if (row_width_ > 0) last_valued_row_ = grid_.row_ends.size();
        grid_.width = std::max(grid_.width, row_width_);
        next_row_ = row_ + 1;
    }

    SheetGrid grid_;
    bool header_seen_ = false;
    bool in_row_ = false;
    uint32_t row_ = 0;
    uint32_t next_row_ = 0;
    size_t row_start_ = 0;
    size_t row_width_ = 0;
    size_t last_valued_row_ = 0;
};

[[noreturn]] void fail_with(Status status, uint32_t detail, const std::filesystem::path& path) {
    switch (status) {
        case Status::CannotOpen:
            throw Error("The file \"" + path_to_utf8(path) + "\" cannot be opened.");
        case Status::OutOfMemory:
            throw std::bad_alloc();
        case Status::NotAWorkbook:
            throw NotAWorkbook();
        case Status::PasswordProtected:
            password_protected(path);
        case Status::NoWorksheet:
            throw DamagedWorkbook("it holds no worksheet");
        case Status::Charset:
            throw DamagedWorkbook("its texts are in a character set that cannot be read");
        default:
            throw DamagedWorkbook("its Excel 97-2003 content is broken (code " +
                                  std::to_string(int32_t(detail)) + ")");
    }
}

std::filesystem::path reader_program() {
    {
        std::lock_guard lock(reader_program_mutex);
        if (!reader_program_override.empty()) return reader_program_override;
    }
    const std::filesystem::path folder = running_program_folder();
    return folder.empty() ? std::filesystem::path() : folder / kReaderProgram;
}

// The first sheet's cells as the reading program reports them, merged with the formula results
// that it passes over.
SheetGrid read_first_sheet(const std::filesystem::path& path, const std::string& workbook_stream) {
    const std::filesystem::path program = reader_program();
    std::error_code ec;
    if (program.empty() || !std::filesystem::is_regular_file(program, ec))
        throw Error(
            "The workbook \"" + path_to_utf8(path) +
            "\" is in the old Excel 97-2003 format (.xls), but the part of the program that reads it (" +
            std::string(kReaderProgram) + ") is missing from " +
            (program.empty() ? std::string("its folder") : path_to_utf8(program.parent_path())) +
            ". Install the program again, or open the workbook in Excel and save it as an Excel "
            "workbook (.xlsx).");
    const ChildRun run = run_child_process(program, path, kMaxReaderOutput, kReaderTimeLimit);
    if (run.end == ChildRun::End::NotStarted)
        throw Error("The workbook \"" + path_to_utf8(path) + "\" cannot be read: the program " +
                    path_to_utf8(program) + " could not be started.");
    if (run.end == ChildRun::End::OutputTooLarge)
        throw DamagedWorkbook("its first sheet is too large to read");
    // A crash, a kill or a refusal by its limits: what this file did to the library.
    if (!run.succeeded()) broken_content();

    ReportReader report(run.output);
    ReportedCell cell;
    bool have_cell = report.next(cell);
    if (!have_cell && report.status() != Status::Ok) fail_with(report.status(), report.detail(), path);

    const XlsFormulaResults formulas = read_xls_formula_results(workbook_stream);
    std::vector<std::pair<uint64_t, const CellValue*>> results;
    results.reserve(formulas.cells.size());
    for (const auto& [key, value] : formulas.cells) {
        if (key / 65536 >= kMaxRows) broken_content();
        results.emplace_back(key, &value);
    }
    std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    GridBuilder grid;
    size_t next_result = 0;
    while (have_cell || next_result < results.size()) {
        const uint64_t cell_key = have_cell ? XlsFormulaResults::key(cell.row, cell.column) : UINT64_MAX;
        const uint64_t result_key = next_result < results.size() ? results[next_result].first : UINT64_MAX;
        const uint64_t key = std::min(cell_key, result_key);
        const bool data_row = grid.enter_row(uint32_t(key / 65536));
        std::optional<CellValue> value;
        if (key == cell_key) {  // a cell the library reads is never a formula's blank
            value = cell_value(cell, data_row);
            have_cell = report.next(cell);
            if (key == result_key) ++next_result;
        } else {
            value = formula_value(*results[next_result++].second, data_row);
        }
        if (value) grid.put(uint32_t(key % 65536), std::move(*value));
    }
    if (report.status() != Status::Ok) fail_with(report.status(), report.detail(), path);
    return grid.finish();
}

#endif  // TALLYPORT_HAVE_FREEXL

}  // namespace

void set_xls_reader_program(const std::filesystem::path& program) {
    std::lock_guard lock(reader_program_mutex);
    reader_program_override = program;
}

SheetGrid read_xls_grid(const std::filesystem::path& path) {
    const std::vector<std::string> names = ole_entry_names(path);
    // An .xlsx encrypted with a password is stored as an OLE container holding the encrypted package.
    if (holds_entry(names, "EncryptedPackage") || holds_entry(names, "EncryptionInfo"))
        password_protected(path);
    if (!holds_entry(names, "Workbook") && !holds_entry(names, "Book")) throw NotAWorkbook();
#ifdef TALLYPORT_HAVE_FREEXL
    std::optional<std::string> stream = ole_stream(path, "Workbook", kMaxWorkbookStream);
    if (!stream) stream = ole_stream(path, "Book", kMaxWorkbookStream);
    if (!stream) throw NotAWorkbook();
    return read_first_sheet(path, *stream);
#else
    throw Error("The workbook \"" + path_to_utf8(path) +
                "\" is in the old Excel 97-2003 format (.xls), which this build cannot read. Open it in "
                "Excel and save it as an Excel workbook (.xlsx).");
#endif
}

}  // namespace tallyport
