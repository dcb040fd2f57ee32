#pragma once
// Reads the cells of one worksheet part in a single streaming pass into a grid of rows.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/cell_value.h"
#include "engine/xlsx_package.h"
#include "engine/xlsx_shared_strings.h"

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

    size_t row_count() const { return row_ends.size() + (first_row ? 1 : 0); }
    // The cells of the first row (the header).
    std::span<const CellValue> header() const;

    // The rows after the first, each padded with empty cells to `width`, one after the other;
    // the grid is left without rows. Rearranged in place, so the cells are never held twice.
    std::vector<CellValue> take_rows_after_first();
};

struct SheetStyles {
    const SharedStrings& strings;
    const std::vector<bool>& date_styles;
    bool date1904;
};

class BackgroundInflater;

// Starts inflating a sheet's part on a thread of its own, so that it is under way while the
// parts the sheet needs are read from another handle on the file; null when the package lacks it.
std::unique_ptr<BackgroundInflater> start_inflating_sheet(XlsxPackage& package, const std::string& part);
SheetGrid read_sheet_grid(BackgroundInflater& inflater, const std::string& part, const SheetStyles& styles);

}  // namespace tallyport
