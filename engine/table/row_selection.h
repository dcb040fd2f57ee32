#pragma once
// Grouping and sums over row positions of one table, without copying rows. The conversion
// walks a large export this way; each operation follows the rules of the table operations
// (equality, ascending order, empty keys, column kinds of the whole table).
#include <span>
#include <string_view>
#include <vector>

#include "engine/table/data_table.h"
#include "engine/table/table_ops.h"

namespace tallyport {

using RowPositions = std::vector<size_t>;

// Every row of the table, in file order.
RowPositions all_rows(const DataTable& table);

// The rows of `rows` grouped by the cells of `key_columns`; each group in file order.
std::vector<RowPositions> group_positions(const DataTable& table, std::span<const size_t> rows,
                                          std::span<const size_t> key_columns, GroupOrder order,
                                          EmptyKeys empty_keys);

// The first row of each distinct key among `rows`, in order of first appearance.
RowPositions first_rows_of_keys_at(const DataTable& table, std::span<const size_t> rows,
                                   std::span<const size_t> key_columns, EmptyKeys empty_keys);

// The sum of a column over the rows, empty cells skipped: an integer for an integer column,
// otherwise a real (0 of that kind when nothing is summed). A text or date among the values
// is an Error naming the column and `where` (for example "order 1002").
CellValue sum_positions(const DataTable& table, std::span<const size_t> rows, size_t column,
                        std::string_view where);

// sum_values over the rows: an integer for an integer column, else a real.
CellValue sum_values_at(const DataTable& table, std::span<const size_t> rows, size_t column);

// The first cell that is not empty, or empty.
CellValue first_non_empty_at(const DataTable& table, std::span<const size_t> rows, size_t column);

// The distinct values that are not empty, in order of first appearance.
std::vector<CellValue> distinct_non_empty_at(const DataTable& table, std::span<const size_t> rows,
                                             size_t column);

}  // namespace tallyport
