/*
 * Groups, sums and picks cells by row position, so that table rows are never copied. Callers pass
 * the positions to look at, and group_positions returns lists of positions of the kind the other
 * functions take. Keys are not copied either: the hash map stores one row number per group and
 * reads that row's key cells from the table whenever it hashes or compares. Order of first
 * appearance is kept throughout, unless ascending groups are asked for.
 */
#include "engine/row_selection.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/error.h"

namespace tallyport {

namespace {

// A row stands for its key: hashing and comparing look the key cells up in the table.
struct RowKeyHash {
    // Borrowed, as are the columns; both must outlive the map that uses this hash.
    const DataTable* table;
    std::span<const size_t> columns;
    size_t operator()(size_t row) const {
        // Multiplying before mixing in the next cell makes column order count. Without key columns
        // each row hashes to 0 and compares equal, so all rows form one group.
        size_t h = 0;
        for (size_t c : columns) h = h * 1000003u ^ hash_value(table->at(row, c));
        return h;
    }
};

// Must agree with RowKeyHash: cells that values_equal treats as equal need the same hash_value, or
// one key would be split over several groups.
struct RowKeyEqual {
    const DataTable* table;
    std::span<const size_t> columns;
    bool operator()(size_t a, size_t b) const {
        for (size_t c : columns)
            if (!values_equal(table->at(a, c), table->at(b, c))) return false;
        return true;
    }
};

int compare_keys(const DataTable& table, std::span<const size_t> columns, size_t a, size_t b) {
    for (size_t c : columns)
        if (int d = compare_values(table.at(a, c), table.at(b, c))) return d;
    return 0;
}

}  // namespace

std::vector<RowPositions> group_positions(const DataTable& table, std::span<const size_t> rows,
                                          std::span<const size_t> key_columns, GroupOrder order,
                                          EmptyKeys empty_keys) {
    std::unordered_map<size_t, size_t, RowKeyHash, RowKeyEqual> group_of_key(
        rows.size() / 4 + 1, RowKeyHash{&table, key_columns}, RowKeyEqual{&table, key_columns});
    std::vector<RowPositions> groups;
    for (size_t row : rows) {
        // With Drop, one empty key cell is enough to leave the row out of every group.
        if (empty_keys == EmptyKeys::Drop &&
            std::any_of(key_columns.begin(), key_columns.end(),
                        [&](size_t c) { return table.at(row, c).is_empty(); }))
            continue;
        // groups.size() is the index the next new group will get; for a known key it is ignored.
        // Rows 4, 7 and 9 with keys A, B and A give the groups {4, 9} and {7}.
        auto [it, added] = group_of_key.try_emplace(row, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(row);
    }
    if (order == GroupOrder::Ascending) {
        // front() is valid because a group receives its first row as soon as it is made. Any row
        // could stand for the group, as all share one key.
        std::stable_sort(groups.begin(), groups.end(), [&](const RowPositions& a, const RowPositions& b) {
            return compare_keys(table, key_columns, a.front(), b.front()) < 0;
        });
    }
    return groups;
}

CellValue sum_positions(const DataTable& table, std::span<const size_t> rows, size_t column,
                        std::string_view where) {
    // Both sums run side by side, because the result's type is settled only after the loop.
    bool integers_only = true;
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
        real += v.as_double();
        // The first overflow ends the integer sum but is no error yet: a result returned as real
        // does not need it.
        if (!v.is_integer()) integers_only = false;
        else if (!overflowed) overflowed = __builtin_add_overflow(whole, v.as_integer(), &whole);
    }
    const ColumnKind kind = table.column_kind(column);
    // A mixed column gives an integer when the chosen rows hold no real number. Rows without any
    // value therefore sum to integer 0 there, as in an integer column, and to real 0.0 in the
    // other kinds.
    if (kind == ColumnKind::Integer || (kind == ColumnKind::Mixed && integers_only)) {
        if (overflowed)
            throw Error("The sum of '" + table.columns()[column] + "' for " + std::string(where) +
                        " is too large.");
        return CellValue::integer(whole);
    }
    return CellValue::real(real);
}

CellValue first_non_empty_at(const DataTable& table, std::span<const size_t> rows, size_t column) {
    for (size_t row : rows)
        if (!table.at(row, column).is_empty()) return table.at(row, column);
    return {};
}

std::vector<CellValue> distinct_non_empty_at(const DataTable& table, std::span<const size_t> rows,
                                             size_t column) {
    std::unordered_set<CellValue, CellValueHash, CellValueEqual> seen;
    std::vector<CellValue> values;
    for (size_t row : rows) {
        const CellValue& v = table.at(row, column);
        // The set only answers whether a value was seen; the vector keeps the order, which an
        // unordered set does not.
        if (!v.is_empty() && seen.insert(v).second) values.push_back(v);
    }
    return values;
}

}  // namespace tallyport
