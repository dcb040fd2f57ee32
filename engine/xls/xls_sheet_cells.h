#pragma once
// The cells of one sheet of an Excel 5-2003 workbook stream, with their values as the .xlsx
// reader gives them: numbers whole or not, dates where the cell's format shows one, texts,
// booleans as 1 and 0, the stored results of formulas; error values and blank cells give none.
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/xls/xls_globals.h"
#include "engine/xlsx/placed_cells.h"

namespace tallyport {

// `sheet_at` is the offset of the sheet's BOF record. DamagedWorkbook when its records are broken.
std::vector<PlacedCell> read_xls_sheet_cells(std::string_view stream, size_t sheet_at,
                                             const XlsGlobals& globals);

}  // namespace tallyport
