#pragma once
// Reads the cells of one worksheet part in a single streaming pass into a grid of rows.
#include <string>
#include <vector>

#include "engine/cell_value.h"
#include "engine/xlsx_package.h"
#include "engine/xlsx_shared_strings.h"

namespace tallyport {

// The rows of a sheet from its first row that holds a value (the header) to its last such row.
// Each row holds its cells from the first column up to its last cell with a value; blank rows in
// between are rows without cells. No-value texts below the header are already empty.
struct SheetGrid {
    std::vector<CellValue> cells;
    std::vector<size_t> row_ends;  // row i spans cells [row_ends[i-1], row_ends[i])
    size_t width = 0;              // cells in the widest row

    size_t row_count() const { return row_ends.size(); }
    size_t row_begin(size_t row) const { return row == 0 ? 0 : row_ends[row - 1]; }

    // The rows after the first, each padded with empty cells to `width`, one after the other;
    // the grid is left without rows. Rearranged in place, so the cells are never held twice.
    std::vector<CellValue> take_rows_after_first();
};

struct SheetStyles {
    const SharedStrings& strings;
    const std::vector<bool>& date_styles;
    bool date1904;
};

SheetGrid read_sheet_grid(XlsxPackage& package, const std::string& part, const SheetStyles& styles);

}  // namespace tallyport
