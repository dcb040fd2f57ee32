#pragma once
// The stored results of the formula cells on the first worksheet of an .xls workbook. The
// general .xls library passes formula cells over, so they are read here from the records.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/table/cell_value.h"

namespace tallyport {

struct XlsFormulaResults {
    // Keyed by row * 65536 + column (both from 0). An error result or an empty text is absent.
    std::unordered_map<uint64_t, CellValue> cells;
    static uint64_t key(uint32_t row, uint32_t column) { return uint64_t(row) * 65536 + column; }
};

// `workbook` is the content of the container's workbook stream. DamagedWorkbook when its records
// are broken.
XlsFormulaResults read_xls_formula_results(const std::string& workbook);

}  // namespace tallyport
