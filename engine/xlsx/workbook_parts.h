#pragma once
// The small parts of a workbook that lead to its first sheet: the package relationships, the
// workbook part with its sheet list and date system, and the styles that mark date cells.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/xlsx/package.h"

namespace tallyport {

struct WorkbookLayout {
    std::string first_sheet;     // part name; empty when the workbook lists no sheet
    std::string shared_strings;  // part name; empty when there is none
    std::string styles;          // part name; empty when there is none
    bool date1904 = false;
};

WorkbookLayout read_workbook_layout(XlsxPackage& package);

// For each cell format (the `s` index of a cell), whether it shows a date or time.
std::vector<bool> read_date_styles(XlsxPackage& package, const std::string& styles_part);

}  // namespace tallyport
