// Queries over a table: selections, grouping, distinct values and sums.
#include "engine/table_ops.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/error.h"

namespace tallyport {

namespace {

// The indexes come back in the order of the names, which fixes both the sort priority of group
// keys and the column order of distinct_rows.
std::vector<size_t> column_indexes(const DataTable& table, const std::vector<std::string>& names) {
    std::vector<size_t> indexes;
    indexes.reserve(names.size());
    for (const auto& name : names) indexes.push_back(table.column_index(name));
    return indexes;
}

// Rows compared by their cells in some columns, so that hash tables can hold row positions
// instead of copies of the keys. Empty equals empty here.
struct RowKey {
    // Both pointers are borrowed, so the table and the column list must outlive any container
    // holding this key, and the cells must not change meanwhile.
    const DataTable* table;
    const std::vector<size_t>* columns;

    // The hash half of the pair. Cells that values_equal treats as equal must also hash alike, or
    // equal keys would land in separate groups. Mixing in the shifted h makes the column order
    // count.
    size_t operator()(size_t row) const {
        size_t h = 0;
        for (size_t c : *columns)
            h ^= hash_value(table->at(row, c)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
    // The equality half, told apart from the hash by its two arguments. With no key columns every
    // row hashes to 0 and equals every other, so all rows fall into one group.
    bool operator()(size_t a, size_t b) const {
        for (size_t c : *columns)
            if (!values_equal(table->at(a, c), table->at(b, c))) return false;
        return true;
    }
};

using RowSet = std::unordered_set<size_t, RowKey, RowKey>;

// The first row of each distinct key, in file order; rows with an empty key cell are passed
// over unless `keep_empty`. `members`, when given, receives every row of each key.
std::vector<size_t> first_rows_of_keys(const DataTable& table, const std::vector<size_t>& columns,
                                       bool keep_empty,
                                       std::vector<std::vector<size_t>>* members = nullptr) {
    const RowKey key{&table, &columns};
    // The map goes from a key's first row to its group number. The same RowKey is passed twice,
    // once as hash and once as equality.
    std::unordered_map<size_t, size_t, RowKey, RowKey> group_of(64, key, key);
    std::vector<size_t> firsts;
    for (size_t r = 0; r < table.row_count(); ++r) {
        // Tested before the map is touched, so one empty key cell is enough to keep a row out of
        // both the groups and their members.
        if (!keep_empty &&
            std::any_of(columns.begin(), columns.end(), [&](size_t c) { return table.at(r, c).is_empty(); }))
            continue;
        // An equal earlier row is found through RowKey and its group number reused; otherwise the
        // row opens group firsts.size(). Keys A, B, A give firsts 0, 1 and members {0, 2}, {1}.
        const auto [it, added] = group_of.try_emplace(r, firsts.size());
        if (added) {
            firsts.push_back(r);
            // Added together with the entry in firsts, so both lists have the same length and
            // group numbers index either one.
            if (members) members->emplace_back();
        }
        if (members) (*members)[it->second].push_back(r);
    }
    return firsts;
}

}  // namespace

bool has_column(const DataTable& table, std::string_view column) { return table.has_column(column); }

DataTable rows_where(const DataTable& table, std::string_view column, const CellValue& value) {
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
    const std::vector<size_t> columns = column_indexes(table, key_columns);
    std::vector<std::vector<size_t>> members;
    const std::vector<size_t> firsts =
        first_rows_of_keys(table, columns, empty_keys == EmptyKeys::Keep, &members);

    // Sorting a list of group numbers leaves firsts and members untouched, so a number still finds
    // its rows afterwards.
    std::vector<size_t> sequence(firsts.size());
    for (size_t g = 0; g < sequence.size(); ++g) sequence[g] = g;
    if (order == GroupOrder::Ascending) {
        std::stable_sort(sequence.begin(), sequence.end(), [&](size_t a, size_t b) {
            for (size_t c : columns) {
                const int cmp = compare_values(table.at(firsts[a], c), table.at(firsts[b], c));
                // Later key columns matter only on a tie in the earlier ones: (1, 9) comes before
                // (2, 3).
                if (cmp != 0) return cmp < 0;
            }
            return false;
        });
    }

    std::vector<RowGroup> groups;
    groups.reserve(sequence.size());
    for (size_t g : sequence) {
        RowGroup group{{}, DataTable::with_columns_of(table)};
        // The key cells are taken from the group's first row, in the order of key_columns.
        for (size_t c : columns) group.key.push_back(table.at(firsts[g], c));
        group.rows.reserve_rows(members[g].size());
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

// Counts the first rows of the non-empty keys, so a column of empty cells gives 0.
size_t count_distinct(const DataTable& table, std::string_view column) {
    const std::vector<size_t> columns{table.column_index(column)};
    return first_rows_of_keys(table, columns, false).size();
}

// Keeps an integer and a real sum side by side, so that when the integer one has to be given up
// the real one already covers every row so far and no second pass is needed.
CellValue sum_values(const DataTable& table, std::string_view column) {
    const size_t c = table.column_index(column);
    bool whole = table.column_kind(c) == ColumnKind::Integer;
    int64_t whole_sum = 0;
    double real_sum = 0;
    for (size_t r = 0; r < table.row_count(); ++r) {
        const CellValue& v = table.at(r, c);
        if (v.is_empty()) continue;
        // One cell that is not a number stops the whole sum, even in a column of nothing but
        // texts. Empty cells were skipped above and do not get here.
        if (!v.is_number()) {
            const std::string what = v.is_text() ? "the text \"" + std::string(v.as_text()) + "\""
                                                 : "the date-time " + text_form(v);
            throw Error("The column \"" + std::string(column) + "\" cannot be summed: it holds " +
                        what + ", which is not a number.");
        }
        real_sum += v.as_double();
        // A non-integer cell or an overflow switches to the real sum for good; the short circuit
        // then leaves whole_sum alone. Adding 1 to 9223372036854775807 overflows, so the result is
        // a real of about 9.22e18, with a double's precision.
        if (whole && (!v.is_integer() || __builtin_add_overflow(whole_sum, v.as_integer(), &whole_sum)))
            whole = false;
    }
    // With nothing summed, whole still reflects the column kind, so the 0 returned is an integer
    // or a real accordingly.
    if (whole) return CellValue::integer(whole_sum);
    return CellValue::real(real_sum);
}

CellValue first_non_empty(const DataTable& table, std::string_view column) {
    const size_t c = table.column_index(column);
    for (size_t r = 0; r < table.row_count(); ++r)
        if (!table.at(r, c).is_empty()) return table.at(r, c);
    return CellValue();
}

DataTable distinct_rows(const DataTable& table, const std::vector<std::string>& columns) {
    const std::vector<size_t> indexes = column_indexes(table, columns);
    DataTable result(columns);
    for (size_t i = 0; i < indexes.size(); ++i) result.set_column_kind(i, table.column_kind(indexes[i]));
    // One buffer serves all rows; every position is overwritten before each append, so no cell
    // carries over from the row before.
    std::vector<CellValue> values(indexes.size());
    for (size_t r : first_rows_of_keys(table, indexes, true)) {
        for (size_t i = 0; i < indexes.size(); ++i) values[i] = table.at(r, indexes[i]);
        result.append_row(values);
    }
    return result;
}

}  // namespace tallyport
