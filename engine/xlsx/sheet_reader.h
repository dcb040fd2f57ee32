#pragma once
// Reads the cells of one worksheet part in a single streaming pass into a grid of rows.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/table/cell_value.h"
#include "engine/xlsx/package.h"
#include "engine/xlsx/shared_strings.h"
#include "engine/xlsx/sheet_grid.h"

namespace tallyport {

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
