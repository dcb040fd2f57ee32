// The rearranging of a sheet's rows into the table's row-major cells.
#include <algorithm>

#include "engine/xlsx/sheet_grid.h"

#include <string>

#include "engine/xlsx/package.h"

namespace tallyport {

void throw_mostly_padding(size_t rows, size_t columns) {
    throw TooLargeWorkbook("its first sheet spreads a few values over " + std::to_string(rows) +
                           " rows and " + std::to_string(columns) + " columns of empty cells");
}

size_t valued_cells(const SheetGrid& grid) {
    size_t valued = 0;
    if (grid.data_kinds && grid.first_row)
        for (const StoredKinds& column : *grid.data_kinds) valued += column.values();
    else
        for (const CellValue& cell : grid.cells) valued += !cell.is_empty();
    if (grid.first_row)
        for (const CellValue& cell : *grid.first_row) valued += !cell.is_empty();
    return valued;
}

std::span<const CellValue> SheetGrid::header() const {
    if (first_row) return *first_row;
    if (row_ends.empty()) return {};
    return {cells.data(), row_ends[0]};
}

std::vector<CellValue> SheetGrid::take_rows_after_first() {
    std::vector<CellValue> out;
    const size_t skip = first_row ? 0 : 1;  // grid rows before the first data row
    const size_t rows = row_ends.size() > skip ? row_ends.size() - skip : 0;
    if (rows > 0) {
        // Data row r (0-based) goes from its place to r * width. The shift grows with r, so
        // the rows that move right are moved first, from the last one back, then those that
        // move left, from the first one on: no row lands on cells not yet moved, and every cell
        // left behind lies in the place of a row still to come.
        auto source = [this, skip](size_t r) { return r + skip == 0 ? 0 : row_ends[r + skip - 1]; };
        auto length = [this, skip, &source](size_t r) { return row_ends[r + skip] - source(r); };
        const size_t final_size = rows * width;
        if (final_size > cells.size()) {
            if (final_size > cells.capacity()) cells.reserve(final_size);
            cells.resize(final_size);
        }
        size_t first_right = rows;  // the rows from here on move right
        while (first_right > 0 && (first_right - 1) * width > source(first_right - 1)) --first_right;
        const auto at = [this](size_t i) { return cells.begin() + ptrdiff_t(i); };
        for (size_t r = rows; r-- > first_right;) {
            const size_t from = source(r), to = r * width, n = length(r);
            std::move_backward(at(from), at(from + n), at(to + n));
            std::fill(at(to + n), at(to + width), CellValue());
        }
        for (size_t r = 0; r < first_right; ++r) {
            const size_t from = source(r), to = r * width, n = length(r);
            if (from != to) std::move(at(from), at(from + n), at(to));
            std::fill(at(to + n), at(to + width), CellValue());
        }
        cells.resize(final_size);
        out = std::move(cells);
    }
    cells = {};
    row_ends.clear();
    first_row.reset();
    data_kinds.reset();
    return out;
}

}  // namespace tallyport
