#pragma once
// The cells of one worksheet as the sheet reader gathers them, row after row.
#include <optional>
#include <span>
#include <vector>

#include "engine/table/cell_value.h"
#include "engine/table/data_table.h"

namespace tallyport {

// The rows of a sheet from its first row that holds a value (the header) to its last such row.
// Each row holds its cells from the first column up to its last cell with a value; blank rows in
// between are rows without cells. No-value texts below the header are already empty.
// A reader may hold the first row apart (`first_row`); `cells` and `row_ends` then begin with the
// second row, so that the rows after it need not move to give up its place.
struct SheetGrid {
    std::vector<CellValue> cells;
    std::vector<size_t> row_ends;  // row i spans cells [row_ends[i-1], row_ends[i])
    size_t width = 0;              // cells in the widest row
    std::optional<std::vector<CellValue>> first_row;
    // What the reader counted of the cells after the first row, column by column, as it stored
    // them; absent when it did not count them all.
    std::optional<std::vector<StoredKinds>> data_kinds;

    size_t row_count() const { return row_ends.size() + (first_row ? 1 : 0); }
    // The cells of the first row (the header).
    std::span<const CellValue> header() const;

    // The rows after the first, each padded with empty cells to `width`, one after the other;
    // the grid is left without rows. Rearranged in place, so the cells are never held twice.
    std::vector<CellValue> take_rows_after_first();
};

// The number of the grid's cells that hold a value, the first row's included.
size_t valued_cells(const SheetGrid& grid);
// TooLargeWorkbook for a sheet whose values lie thinly spread over `rows` by `columns` cells.
[[noreturn]] void throw_mostly_padding(size_t rows, size_t columns);

}  // namespace tallyport
