/*
 * Turns the first worksheet of an Excel 97-2003 workbook into a grid of typed cells. The entry
 * names of the OLE container are checked first, to tell encrypted packages and other OLE files
 * from a workbook. The workbook stream then supplies the stored formula results, while FreeXL
 * opens the same file by its path for all other cells. Both sources are merged cell by cell in one
 * pass, where a result fills a place the library reports as blank. The pass also finds the header,
 * the first row with a value, and drops blank rows before it and after the last valued row.
 */
#include "engine/read_xls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/atomic_file.h"
#include "engine/error.h"
#include "engine/ole_directory.h"
#include "engine/table_io.h"
#include "engine/xls_formula_results.h"
#include "engine/xlsx_number_formats.h"

#ifdef TALLYPORT_HAVE_FREEXL
#include <freexl.h>
#endif

namespace tallyport {

namespace {

// 1 GiB, handed to ole_stream as its limit for either stream name.
constexpr uint64_t kMaxWorkbookStream = 1ULL << 30;

// Ignores ASCII case. The four-iterator std::equal also compares lengths, so "Book" does not match
// "Workbook". The casts matter because std::tolower is undefined for negative char values.
bool same_name(const std::string& a, const char* b) {
    return std::equal(a.begin(), a.end(), b, b + std::char_traits<char>::length(b),
                      [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

bool holds_entry(const std::vector<std::string>& names, const char* wanted) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return same_name(n, wanted); });
}

[[noreturn]] void password_protected(const std::filesystem::path& path) {
    throw Error("The workbook \"" + path_to_utf8(path) +
                "\" is password-protected. Open it in Excel and save it without a password.");
}

#ifdef TALLYPORT_HAVE_FREEXL

// Owns the library handle for the length of one read. The constructor keeps the result code
// instead of throwing, so that the caller can ask about a password before it treats the code as a
// failure. Copying is deleted because two owners would close the same handle twice.
class FreexlBook {
public:
    explicit FreexlBook(const std::filesystem::path& path) { result_ = freexl_open(path.string().c_str(), &handle_); }
    ~FreexlBook() {
        if (handle_) freexl_close(handle_);
    }
    FreexlBook(const FreexlBook&) = delete;
    FreexlBook& operator=(const FreexlBook&) = delete;

    int result() const { return result_; }
    const void* handle() const { return handle_; }
    bool obfuscated() const {
        unsigned int info = 0;
        return handle_ && freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
               info == FREEXL_BIFF_OBFUSCATED;
    }

private:
    const void* handle_ = nullptr;
    int result_ = FREEXL_OK;
};

// Translates a library code into the error the caller should see. Running out of memory stays
// std::bad_alloc, so that it is not mistaken for a damaged file; codes without a case of their own
// appear as a number in the message.
[[noreturn]] void fail_with(int code, const std::filesystem::path& path) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            throw Error("The file \"" + path_to_utf8(path) + "\" cannot be opened.");
        case FREEXL_INSUFFICIENT_MEMORY:
            throw std::bad_alloc();
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            throw NotAWorkbook();
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET:
            throw DamagedWorkbook("its texts are in a character set that cannot be read");
        default:
            throw DamagedWorkbook("its Excel 97-2003 content is broken (code " + std::to_string(code) + ")");
    }
}

// "2024-03-05", "2024-03-05 14:30:00" or "14:30:00", as the library writes them.
std::optional<DateTime> date_time_from_library_text(unsigned char type, const char* text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    switch (type) {
        case FREEXL_CELL_DATE:
            // sscanf returns how many fields it filled; fewer than the format asks for means
            // another form, and cell_value then keeps the text as it is.
            if (std::sscanf(text, "%d-%d-%d", &y, &mo, &d) != 3) return std::nullopt;
            return DateTime::from_fields(y, mo, d);
        case FREEXL_CELL_DATETIME:
            if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return std::nullopt;
            return DateTime::from_fields(y, mo, d, h, mi, s);
        default:  // a time of day: the date-time its serial stands for, as in an .xlsx
            if (std::sscanf(text, "%d:%d:%d", &h, &mi, &s) != 3) return std::nullopt;
            // The time becomes a fraction of a day: 14:30:00 is 52200 seconds, and 52200 / 86400
            // is about 0.604.
            return date_time_from_serial((h * 3600.0 + mi * 60.0 + s) / 86400.0, false);
    }
}

// Whole doubles become integers, so 12.0 gives the integer 12 and 12.5 stays real. The bounds are
// -2^63, included, and 2^63, excluded, because converting a double outside the int64_t range is
// undefined.
CellValue number_value(double d) {
    if (d == std::floor(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
        return CellValue::integer(int64_t(d));
    return CellValue::real(d);
}

// The cell's value, or nothing when it holds none (blank, error, empty text). A no-value text
// below the header is a value that reads as empty.
std::optional<CellValue> cell_value(const FreeXL_CellValue& cell, bool data_row) {
    // Two kinds of "nothing" must stay apart here: std::nullopt means that the cell does not count
    // at all, while an empty CellValue is stored and widens its row.
    switch (cell.type) {
        case FREEXL_CELL_INT:
            return CellValue::integer(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            if (!std::isfinite(cell.value.double_value)) return std::nullopt;
            return number_value(cell.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: {
            const std::string_view text = cell.value.text_value ? cell.value.text_value : "";
            if (text.empty()) return std::nullopt;
            // In the header row such a text stays a text, since there it is a column's name.
            if (data_row && is_no_value_text(text)) return CellValue();
            return CellValue::text(text);
        }
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
            if (!cell.value.text_value) return std::nullopt;
            if (auto dt = date_time_from_library_text(cell.type, cell.value.text_value))
                return CellValue::date_time(*dt);
            return CellValue::text(cell.value.text_value);
        }
        default:
            return std::nullopt;
    }
}

// The stored result of a formula cell, which the library reports as blank.
std::optional<CellValue> formula_value(const XlsFormulaResults& formulas, unsigned r, unsigned c, bool data_row) {
    // The key packs row and column into one number. A result that is a no-value text gets the same
    // treatment as in cell_value, so typed and calculated cells read alike.
    auto found = formulas.cells.find(XlsFormulaResults::key(r, c));
    if (found == formulas.cells.end()) return std::nullopt;
    if (data_row && found->second.is_text() && is_no_value_text(found->second.as_text())) return CellValue();
    return found->second;
}

SheetGrid read_first_sheet(const std::filesystem::path& path, const std::string& workbook_stream) {
    FreexlBook book(path);
    // Asked before the open result is looked at, so that a protected workbook gets the message
    // about its password and not one about a broken file.
    if (book.obfuscated()) password_protected(path);
    if (book.result() != FREEXL_OK) fail_with(book.result(), path);
    unsigned int sheets = 0;
    if (freexl_get_info(book.handle(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        throw DamagedWorkbook("it holds no worksheet");
    // Sheets are counted from 0, so this is the first one. The dimensions and cell values read
    // below refer to the sheet selected here.
    if (int r = freexl_select_active_worksheet(book.handle(), 0); r != FREEXL_OK) fail_with(r, path);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (int r = freexl_worksheet_dimensions(book.handle(), &rows, &columns); r != FREEXL_OK) fail_with(r, path);

    const XlsFormulaResults formulas = read_xls_formula_results(workbook_stream);
    unsigned int last_row = rows;
    unsigned int last_column = columns;
    // Formula cells may lie beyond the dimensions the library reports, so the area grows to
    // include them. A key of 131075 is row 2, column 3 (2 * 65536 + 3) and needs at least 3 rows
    // and 4 columns.
    for (const auto& [key, value] : formulas.cells) {
        last_row = std::max(last_row, unsigned(key / 65536) + 1);
        last_column = std::max(last_column, unsigned(key % 65536) + 1);
    }

    SheetGrid grid;
    bool header_seen = false;
    size_t last_valued_row = 0;
    for (unsigned int r = 0; r < last_row; ++r) {
        const size_t row_start = grid.cells.size();
        size_t row_width = 0;  // up to the last cell with a value
        for (unsigned int c = 0; c < last_column; ++c) {
            FreeXL_CellValue cell{};
            // Places outside the library's own dimensions are never asked for; they keep this type
            // and so go on to the formula lookup.
            cell.type = FREEXL_CELL_NULL;
            if (r < rows && c < columns)
                if (int result = freexl_get_cell_value(book.handle(), r, (unsigned short)c, &cell); result != FREEXL_OK)
                    fail_with(result, path);
            std::optional<CellValue> value = cell_value(cell, header_seen);
            // Only a cell reported as blank is looked up. An empty text or a number that is not
            // finite also gives no value, but its type keeps it from being replaced.
            if (!value && cell.type == FREEXL_CELL_NULL) value = formula_value(formulas, r, c, header_seen);
            if (!value) continue;
            // Fills the gap since the row's last value with empty cells. With values in columns 0
            // and 3, the row holds one cell before this line, three after it and four after the
            // push. Blanks after the last value are not stored, so rows differ in length and
            // row_ends marks where each one stops.
            grid.cells.resize(row_start + c);
            grid.cells.push_back(std::move(*value));
            row_width = size_t(c) + 1;
        }
        // Blank rows before the header leave no trace; after it they stay until the last valued row.
        if (!header_seen && row_width == 0) continue;
        // Set only after the whole row is read, so that every cell of the header row was read with
        // header rules.
        header_seen = true;
        grid.row_ends.push_back(grid.cells.size());
        if (row_width > 0) last_valued_row = grid.row_ends.size();
        grid.width = std::max(grid.width, row_width);
    }
    // Cuts the blank rows kept after the last valued one: with values in kept rows 1, 2 and 5 of
    // 8, five remain. A sheet without values ends with no rows at all.
    grid.row_ends.resize(last_valued_row);
    grid.cells.resize(grid.row_ends.empty() ? 0 : grid.row_ends.back());
    return grid;
}

#endif  // TALLYPORT_HAVE_FREEXL

}  // namespace

SheetGrid read_xls_grid(const std::filesystem::path& path) {
    const std::vector<std::string> names = ole_entry_names(path);
    // An .xlsx encrypted with a password is stored as an OLE container holding the encrypted package.
    if (holds_entry(names, "EncryptedPackage") || holds_entry(names, "EncryptionInfo")) password_protected(path);
    // Checked ahead of the build switch, so a file that is no workbook gets the same error whether
    // or not the library is built in.
    if (!holds_entry(names, "Workbook") && !holds_entry(names, "Book")) throw NotAWorkbook();
#ifdef TALLYPORT_HAVE_FREEXL
    // "Workbook" is preferred when both names are present. A listed entry may still yield no
    // stream, hence the second NotAWorkbook below.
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
