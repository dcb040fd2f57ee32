#pragma once
// Writing a table as a CSV file.
#include <filesystem>

#include "engine/table/data_table.h"

namespace tallyport {

// Written through a temporary file in the same folder, renamed over the target when complete.
void write_csv_table(const DataTable& table, const std::filesystem::path& path);

}  // namespace tallyport
