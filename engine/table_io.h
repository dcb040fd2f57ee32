#pragma once
// Reading and writing tables: workbooks (.xlsx, .xls) and CSV files.
#include <filesystem>

#include "engine/data_table.h"

namespace tallyport {

enum class CsvRead { Strict, Lenient };

// The first sheet of a workbook, first row as header, kinds settled.
DataTable read_workbook(const std::filesystem::path& path);
DataTable read_csv_table(const std::filesystem::path& path, CsvRead mode);
// The header and at most the first five data lines, read strictly.
DataTable peek_csv_columns(const std::filesystem::path& path);
// Written through a temporary file in the same folder, renamed over the target when complete.
void write_csv_table(const DataTable& table, const std::filesystem::path& path);
void write_workbook(const DataTable& table, const std::filesystem::path& path);

// The no-value texts that read as empty ("N/A", "NULL", "nan" ...).
bool is_no_value_text(std::string_view text);

}  // namespace tallyport
