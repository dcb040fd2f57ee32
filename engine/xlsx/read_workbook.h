#pragma once
// Reading the first sheet of a workbook (.xlsx, or .xls by content).
#include <filesystem>

#include "engine/table/data_table.h"

namespace tallyport {

// The first sheet of a workbook, first row as header, kinds settled.
DataTable read_workbook(const std::filesystem::path& path);

}  // namespace tallyport
