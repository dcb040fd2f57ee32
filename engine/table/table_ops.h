#pragma once
// Queries over a table. They leave the table unchanged and keep file order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/data_table.h"

namespace tallyport {

enum class GroupOrder { Ascending, FirstAppearance };
enum class EmptyKeys { Drop, Keep };

struct RowGroup {
    std::vector<CellValue> key;
    DataTable rows;  // same columns and kinds as the source
};

bool has_column(const DataTable& table, std::string_view column);
DataTable rows_where(const DataTable& table, std::string_view column, const CellValue& value);
std::vector<RowGroup> group_rows(const DataTable& table, const std::vector<std::string>& key_columns,
                                 GroupOrder order, EmptyKeys empty_keys);
std::vector<CellValue> distinct_values(const DataTable& table, std::string_view column, bool keep_empty);
size_t count_distinct(const DataTable& table, std::string_view column);
// An integer for an integer column, else a real; 0 of that kind when nothing is summed.
// Fails when the column holds both numbers and texts.
CellValue sum_values(const DataTable& table, std::string_view column);
CellValue first_non_empty(const DataTable& table, std::string_view column);
DataTable distinct_rows(const DataTable& table, const std::vector<std::string>& columns);

}  // namespace tallyport
