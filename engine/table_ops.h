#pragma once
// Queries over a table. They leave the table unchanged and keep file order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_table.h"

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
// The value as a date-time: date-times as they are, texts in ISO or month/day/year notation.
std::optional<DateTime> to_date_time(const CellValue& value);

// A text that reads entirely as a decimal number (blanks around it allowed):
// an integer without point and exponent, otherwise a real.
std::optional<CellValue> parse_number_text(std::string_view text);
// Whole number cut toward zero from a number or a numeric text; nothing otherwise.
std::optional<int64_t> to_whole_number(const CellValue& value);

}  // namespace tallyport
