#pragma once
// Reading CSV files into tables.
#include <filesystem>

#include "engine/table/data_table.h"

namespace tallyport {

enum class CsvRead { Strict, Lenient };

DataTable read_csv_table(const std::filesystem::path& path, CsvRead mode);
// The header and at most the first five data lines, read strictly.
DataTable peek_csv_columns(const std::filesystem::path& path);
// Read strictly, every field kept as the text it was written: no kinds settled, no no-value
// texts; an empty field is an empty cell. For files compared text for text with another.
DataTable read_csv_texts(const std::filesystem::path& path);

}  // namespace tallyport
