#pragma once
// A sheet's cell reference ("AB12"): column letters, then a row number, either part possibly
// missing. One reading for the cells, the rows and the sheet's stated extent.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallyport {

inline constexpr uint32_t kMaxSheetRow = 1'048'576;
inline constexpr uint32_t kMaxSheetColumn = 16'384;  // XFD
// The most cells a sheet's table may hold: every row Excel allows, 32 columns wide. Far beyond any
// export, and small enough that a dense, highly compressed sheet of a few megabytes stays under
// 1 GiB while it is read and converted.
inline constexpr size_t kMaxSheetCells = size_t(1) << 25;
inline constexpr char kMaxSheetCellsText[] = "33,554,432";  // as messages name it

struct CellReference {
    enum class Fault { None, Malformed, ColumnBeyond, RowBeyond };
    uint32_t column = 0;  // 1 for A; 0 when the reference has no letters
    uint32_t row = 0;     // 0 when it has no digits
    Fault fault = Fault::None;
};

// Letters in either case. The first fault met, reading from the left, is the one reported.
inline CellReference parse_cell_reference(std::string_view ref) {
    CellReference cell;
    size_t i = 0;
    for (; i < ref.size(); ++i) {
        char c = ref[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        cell.column = cell.column * 26 + uint32_t(c - 'A' + 1);
        if (cell.column > kMaxSheetColumn) return {0, 0, CellReference::Fault::ColumnBeyond};
    }
    for (; i < ref.size(); ++i) {
        const char c = ref[i];
        if (c < '0' || c > '9') return {0, 0, CellReference::Fault::Malformed};
        cell.row = cell.row * 10 + uint32_t(c - '0');
        if (cell.row > kMaxSheetRow) return {0, 0, CellReference::Fault::RowBeyond};
    }
    return cell;
}

// The column (1 for A) of a reference in the form a sheet's cells have: one to three letters and
// at most six digits, which no fault of parse_cell_reference can lie in; 0 for any other
// reference, which that then reads.
inline uint32_t usual_reference_column(std::string_view ref) {
    size_t i = 0;
    uint32_t column = 0;
    for (; i < ref.size() && i < 3; ++i) {
        const unsigned letter = unsigned(ref[i] | 0x20) - 'a';  // either case
        if (letter >= 26) break;
        column = column * 26 + letter + 1;
    }
    const size_t digits = ref.size() - i;
    if (column == 0 || column > kMaxSheetColumn || digits > 6) return 0;
    for (; i < ref.size(); ++i)
        if (unsigned(ref[i] - '0') >= 10) return 0;
    return column;
}

}  // namespace tallyport
