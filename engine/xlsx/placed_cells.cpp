/*
 * Builds a row-major grid from cells given with their own places: sort if needed, then one pass
 * that appends. Row ends are pushed when the pass moves to a later row, and skipped columns become
 * empty cells. The input vector is used up.
 */
#include "engine/xlsx/placed_cells.h"

#include <algorithm>

#include "engine/table/no_value_text.h"
#include "engine/xlsx/cell_reference.h"
#include "engine/xlsx/package.h"

namespace tallyport {

namespace {

constexpr size_t kMaxCells = kMaxSheetCells;

// Cells in the same place compare as equal, so the stable sort keeps their given order and the
// later one stays last.
bool before(const PlacedCell& a, const PlacedCell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

}  // namespace

SheetGrid grid_from_placed_cells(std::vector<PlacedCell>&& cells) {
    // Writers give their cells in order almost always; sorting only the odd sheet keeps it cheap.
    if (!std::is_sorted(cells.begin(), cells.end(), before))
        std::stable_sort(cells.begin(), cells.end(), before);
    SheetGrid grid;
    if (cells.empty()) return grid;
    const uint32_t header_row = cells.front().row;
    uint32_t row = header_row;
    size_t row_start = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        PlacedCell& cell = cells[i];
        // The same place given again: the later cell is the one that stands.
        if (i + 1 < cells.size() && cells[i + 1].row == cell.row && cells[i + 1].column == cell.column)
            continue;
        // Going from row 2 to row 5 closes rows 2, 3 and 4; the last two get equal ends and so are
        // blank.
        for (; row < cell.row; ++row) {
            grid.row_ends.push_back(grid.cells.size());
            row_start = grid.cells.size();
        }
        if (row != header_row && cell.value.is_text() && is_no_value_text(cell.value.as_text()))
            cell.value = CellValue();
        if (row_start + cell.column >= kMaxCells)
            throw DamagedWorkbook(std::string("it holds more cells than can be read (") + kMaxSheetCellsText +
                                  ")");
        // Places ascend without repeats here, so this resize can only grow the row; out of order
        // it would drop cells.
        grid.cells.resize(row_start + cell.column);
        grid.cells.push_back(std::move(cell.value));
        grid.width = std::max(grid.width, size_t(cell.column) + 1);
    }
    grid.row_ends.push_back(grid.cells.size());
    cells.clear();
    return grid;
}

}  // namespace tallyport
