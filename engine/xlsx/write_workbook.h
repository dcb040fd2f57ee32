#pragma once
// Writing a table as a one-sheet workbook.
#include <filesystem>

#include "engine/table/data_table.h"

namespace tallyport {

// Written through a temporary file in the same folder, renamed over the target when complete.
void write_workbook(const DataTable& table, const std::filesystem::path& path);

}  // namespace tallyport
