/*
 * Groups, deduplicates and sums rows named by their positions, reading the cells in place from the
 * table. Grouping and deduplication both number keys through `KeyGroups`, visiting the rows in the
 * order given, so that order decides which row comes first for a key. The two sums choose their
 * result by the column's kind, not by the selected values alone, and differ in what they do when
 * an integer total overflows.
 */
#include "engine/table/row_selection.h"

#include <algorithm>

#include "engine/table/error.h"
#include "engine/table/key_groups.h"

namespace tallyport {

namespace {

// The first column that differs decides; later columns only break ties.
int compare_keys(const DataTable& table, std::span<const size_t> columns, size_t a, size_t b) {
    for (size_t c : columns)
        if (int d = compare_values(table.at(a, c), table.at(b, c))) return d;
    return 0;
}

}  // namespace

RowPositions all_rows(const DataTable& table) {
    RowPositions rows(table.row_count());
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = r;
    return rows;
}

std::vector<RowPositions> group_positions(const DataTable& table, std::span<const size_t> rows,
                                          std::span<const size_t> key_columns, GroupOrder order,
                                          EmptyKeys empty_keys) {
    KeyGroups keys(table, key_columns);
    std::vector<RowPositions> groups;
    for (size_t row : rows) {
        if (empty_keys == EmptyKeys::Drop && keys.has_empty_key(row)) continue;
        const size_t group = keys.group_of(row);
        // Numbers are handed out without gaps, so a new key's number equals the count of groups so
        // far and one new group is enough.
        if (group == groups.size()) groups.emplace_back();
        groups[group].push_back(row);
    }
    if (order == GroupOrder::Ascending) {
        // Every group holds at least one row, so `front()` can stand for its key. The stable sort
        // leaves keys that compare as equal in order of first appearance.
        std::stable_sort(groups.begin(), groups.end(), [&](const RowPositions& a, const RowPositions& b) {
            return compare_keys(table, key_columns, a.front(), b.front()) < 0;
        });
    }
    return groups;
}

RowPositions first_rows_of_keys_at(const DataTable& table, std::span<const size_t> rows,
                                   std::span<const size_t> key_columns, EmptyKeys empty_keys) {
    KeyGroups keys(table, key_columns);
    for (size_t row : rows)
        if (empty_keys == EmptyKeys::Keep || !keys.has_empty_key(row)) keys.group_of(row);
    // Returned as a copy, because the list belongs to the local `keys`.
    return keys.first_rows();
}

CellValue sum_positions(const DataTable& table, std::span<const size_t> rows, size_t column,
                        std::string_view where) {
    bool overflowed = false;
    int64_t whole = 0;
    double real = 0.0;
    for (size_t row : rows) {
        const CellValue& v = table.at(row, column);
        if (v.is_empty()) continue;
        if (!v.is_number()) {
            throw Error("'" + table.columns()[column] + "' holds '" + text_form(v) + "' for " +
                        std::string(where) + ", which is not a number; only numbers can be summed.");
        }
        // The real total runs beside the whole one, so a column that is not of integer kind gets
        // its result even if its integers overflow `whole`.
        real += v.as_double();
        // An overflow is final: later negative values do not clear it, even if they would bring
        // the total back into range.
        if (v.is_integer() && !overflowed) overflowed = __builtin_add_overflow(whole, v.as_integer(), &whole);
    }
    const ColumnKind kind = table.column_kind(column);
    if (kind == ColumnKind::Integer) {
        if (overflowed)
            throw Error("The sum of '" + table.columns()[column] + "' for " + std::string(where) +
                        " is too large.");
        return CellValue::integer(whole);
    }
    return CellValue::real(real);
}

CellValue sum_values_at(const DataTable& table, std::span<const size_t> rows, size_t column) {
    // Starts from the column's kind, so an integer column with nothing to sum gives integer 0 and
    // other columns give real 0.
    bool whole = table.column_kind(column) == ColumnKind::Integer;
    int64_t whole_sum = 0;
    double real_sum = 0;
    for (size_t row : rows) {
        const CellValue& v = table.at(row, column);
        if (v.is_empty()) continue;
        if (!v.is_number()) {
            const std::string what = v.is_text() ? "the text \"" + std::string(v.as_text()) + "\""
                                                 : "the date-time " + text_form(v);
            throw Error("The column \"" + table.columns()[column] + "\" cannot be summed: it holds " + what +
                        ", which is not a number.");
        }
        real_sum += v.as_double();
        // An overflow or a value that is not an integer switches the result to the real total
        // instead of raising an error. That total has included every value from the start, so
        // nothing is added again.
        if (whole && (!v.is_integer() || __builtin_add_overflow(whole_sum, v.as_integer(), &whole_sum)))
            whole = false;
    }
    if (whole) return CellValue::integer(whole_sum);
    return CellValue::real(real_sum);
}

CellValue first_non_empty_at(const DataTable& table, std::span<const size_t> rows, size_t column) {
    for (size_t row : rows)
        if (!table.at(row, column).is_empty()) return table.at(row, column);
    return {};
}

std::vector<CellValue> distinct_non_empty_at(const DataTable& table, std::span<const size_t> rows,
                                             size_t column) {
    // The key columns are held as a span, not copied, so this array has to live through the call.
    const size_t key[] = {column};
    std::vector<CellValue> values;
    for (size_t row : first_rows_of_keys_at(table, rows, key, EmptyKeys::Drop))
        values.push_back(table.at(row, column));
    return values;
}

}  // namespace tallyport
