#pragma once
// Cells that arrive in no reliable order (an .xls sheet's records, an .xlsx sheet that repeats or
// reorders its rows), each with its own row and column, arranged into a grid afterwards.
#include <cstdint>
#include <vector>

#include "engine/table/cell_value.h"
#include "engine/xlsx/sheet_grid.h"

namespace tallyport {

struct PlacedCell {
    uint32_t row;     // from 0
    uint32_t column;  // from 0
    CellValue value;  // texts as written: the no-value rule is applied once the header is known
};

// The grid the sheet reader would build from the same cells given in order: rows and columns
// ascending, a later cell in the same place replacing an earlier one; blank rows before the
// first row with a cell leave no trace, blank rows after it stay, and no-value texts below that
// header row read as empty.
SheetGrid grid_from_placed_cells(std::vector<PlacedCell>&& cells);

}  // namespace tallyport
