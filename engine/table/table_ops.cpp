// Queries over a table: selections, grouping, distinct values and sums.
#include "engine/table/table_ops.h"

#include <algorithm>

#include "engine/table/error.h"
#include "engine/table/key_groups.h"
#include "engine/table/row_selection.h"

namespace tallyport {

namespace {

// Looks the names up in the order given, so position i of the result belongs to names[i], and a
// name listed twice yields its index twice. Callers rely on this order for key cells and result
// columns.
std::vector<size_t> column_indexes(const DataTable& table, const std::vector<std::string>& names) {
    std::vector<size_t> indexes;
    indexes.reserve(names.size());
    for (const auto& name : names) indexes.push_back(table.column_index(name));
    return indexes;
}

// The first row of each distinct key, in file order; rows with an empty key cell are passed
// over unless `keep_empty`. `members`, when given, receives every row of each key.
std::vector<size_t> first_rows_of_keys(const DataTable& table, const std::vector<size_t>& columns,
                                       bool keep_empty, std::vector<std::vector<size_t>>* members = nullptr) {
    KeyGroups keys(table, columns);
    for (size_t r = 0; r < table.row_count(); ++r) {
        // The test comes before group_of, so a row with an empty key cell is never handed over and
        // cannot open a group.
        if (!keep_empty && keys.has_empty_key(r)) continue;
        // Needed even when no members are wanted: the first rows returned at the end come from
        // what keys has been given here.
        const size_t group = keys.group_of(r);
        if (!members) continue;
        // A new group has to be numbered one past the last, so that a single added list makes the
        // index below valid.
        if (group == members->size()) members->emplace_back();
        (*members)[group].push_back(r);
    }
    return keys.first_rows();
}

}  // namespace

bool has_column(const DataTable& table, std::string_view column) { return table.has_column(column); }

DataTable rows_where(const DataTable& table, std::string_view column, const CellValue& value) {
    // Resolved before the empty test, so the column name is looked up even when the value can
    // match nothing.
    const size_t c = table.column_index(column);
    DataTable result = DataTable::with_columns_of(table);
    if (value.is_empty()) return result;  // empty matches nothing
    for (size_t r = 0; r < table.row_count(); ++r) {
        const CellValue& cell = table.at(r, c);
        if (!cell.is_empty() && values_equal(cell, value)) result.append_row_of(table, r);
    }
    return result;
}

std::vector<RowGroup> group_rows(const DataTable& table, const std::vector<std::string>& key_columns,
                                 GroupOrder order, EmptyKeys empty_keys) {
    // Rows are handled as positions until the end. firsts[g] and members[g] describe the same
    // group g, so the sort below moves only group numbers and both lists stay aligned.
    const std::vector<size_t> columns = column_indexes(table, key_columns);
    std::vector<std::vector<size_t>> members;
    const std::vector<size_t> firsts =
        first_rows_of_keys(table, columns, empty_keys == EmptyKeys::Keep, &members);

    std::vector<size_t> sequence(firsts.size());
    for (size_t g = 0; g < sequence.size(); ++g) sequence[g] = g;
    if (order == GroupOrder::Ascending) {
        // Key columns are compared left to right and the first difference decides. With keys 30,
        // 10, 20 the sequence 0, 1, 2 becomes 1, 2, 0. Keys that compare equal throughout keep
        // their order of appearance.
        std::stable_sort(sequence.begin(), sequence.end(), [&](size_t a, size_t b) {
            for (size_t c : columns) {
                const int cmp = compare_values(table.at(firsts[a], c), table.at(firsts[b], c));
                if (cmp != 0) return cmp < 0;
            }
            return false;
        });
    }

    std::vector<RowGroup> groups;
    groups.reserve(sequence.size());
    for (size_t g : sequence) {
        RowGroup group{{}, DataTable::with_columns_of(table)};
        for (size_t c : columns) group.key.push_back(table.at(firsts[g], c));
        group.rows.reserve_rows(members[g].size());
        // members[g] holds ascending positions, so rows inside a group keep file order even when
        // the groups are sorted.
        for (size_t r : members[g]) group.rows.append_row_of(table, r);
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<CellValue> distinct_values(const DataTable& table, std::string_view column, bool keep_empty) {
    const std::vector<size_t> columns{table.column_index(column)};
    std::vector<CellValue> values;
    for (size_t r : first_rows_of_keys(table, columns, keep_empty)) values.push_back(table.at(r, columns[0]));
    return values;
}

// Empty cells are not counted: 5, empty, 5, 7 gives 2.
size_t count_distinct(const DataTable& table, std::string_view column) {
    const std::vector<size_t> columns{table.column_index(column)};
    return first_rows_of_keys(table, columns, false).size();
}

CellValue sum_values(const DataTable& table, std::string_view column) {
    const size_t c = table.column_index(column);
    return sum_values_at(table, all_rows(table), c);
}

CellValue first_non_empty(const DataTable& table, std::string_view column) {
    const size_t c = table.column_index(column);
    for (size_t r = 0; r < table.row_count(); ++r)
        if (!table.at(r, c).is_empty()) return table.at(r, c);
    // Reached for a table without rows as well as for a column of empty cells.
    return CellValue();
}

DataTable distinct_rows(const DataTable& table, const std::vector<std::string>& columns) {
    const std::vector<size_t> indexes = column_indexes(table, columns);
    DataTable result(columns);
    for (size_t i = 0; i < indexes.size(); ++i) result.set_column_kind(i, table.column_kind(indexes[i]));
    std::vector<CellValue> values(indexes.size());
    // Rows with empty cells are kept, so a combination with a blank in it still yields a row.
    for (size_t r : first_rows_of_keys(table, indexes, true)) {
        for (size_t i = 0; i < indexes.size(); ++i) values[i] = table.at(r, indexes[i]);
        result.append_row(values);
    }
    return result;
}

}  // namespace tallyport
