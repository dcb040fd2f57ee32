#pragma once
// A sheet's cell reference ("AB12"): column letters, then a row number, either part possibly
// missing. One reading for the cells, the rows and the sheet's stated extent.
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    const size_t n = ref.size();
    if (n < 2 || n > 9) return 0;
    const char* const p = ref.data();
    const auto letter = [p](size_t i) { return unsigned(p[i] | 0x20) - 'a'; };  // either case
    const unsigned first = letter(0), second = letter(1);
    if (first >= 26) return 0;
    size_t letters = 1;
    uint32_t column = first + 1;
    if (second < 26) {
        column = column * 26 + second + 1;
        letters = 2;
        const unsigned third = n > 2 ? letter(2) : 26;
        if (third < 26) {
            column = column * 26 + third + 1;
            letters = 3;
        }
    }
    const size_t digits = n - letters;
    if (column > kMaxSheetColumn || digits == 0 || digits > 6) return 0;
    // Every byte a digit, four at a time: its high half 3 and its low half at most 9.
    const auto all_digits = [](uint32_t word) {
        return (word & 0xF0F0F0F0u) == 0x30303030u && ((word + 0x06060606u) & 0xF0F0F0F0u) == 0x30303030u;
    };
    if (digits >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, p + letters, 4);
        std::memcpy(&tail, p + n - 4, 4);
        return all_digits(head) && all_digits(tail) ? column : 0;
    }
    for (size_t i = letters; i < n; ++i)
        if (unsigned(p[i] - '0') >= 10) return 0;
    return column;
}

}  // namespace tallyport
