#pragma once
// A table of named columns: the one in-memory form of every file the program handles as data.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/table/cell_value.h"

namespace tallyport {

enum class ColumnKind : uint8_t { Integer, Real, DateTime, Mixed };

// Column names with their positions; shared by a table and every selection made from it.
struct ColumnSet {
    std::vector<std::string> names;
    std::vector<ColumnKind> kinds;
    std::unordered_map<std::string, size_t> index;

    explicit ColumnSet(std::vector<std::string> column_names, ColumnKind kind = ColumnKind::Mixed);
};

class RowRecord;

// How many values of each kind a reader stored in one column of a table's rows, counted as it
// stored them, so that the column's kind is settled without going over every cell again.
struct StoredKinds {
    std::array<uint32_t, 5> count{};  // by CellValue::Kind; empty cells are not counted

    void take(CellValue::Kind kind) { count[size_t(kind)] += kind != CellValue::Kind::Empty; }
    void forget(CellValue::Kind kind) { count[size_t(kind)] -= kind != CellValue::Kind::Empty; }
    void add(const StoredKinds& other) {
        for (size_t k = 0; k < count.size(); ++k) count[k] += other.count[k];
    }
    size_t of(CellValue::Kind kind) const { return count[size_t(kind)]; }
    size_t values() const;  // the cells that are not empty
};

class DataTable {
public:
    DataTable();
    explicit DataTable(std::vector<std::string> columns, ColumnKind kind = ColumnKind::Mixed);
    // An empty table with the same columns and kinds as `shape`.
    static DataTable with_columns_of(const DataTable& shape);

    const std::vector<std::string>& columns() const { return columns_->names; }
    size_t column_count() const { return columns_->names.size(); }
    size_t row_count() const { return column_count() ? cells_.size() / column_count() : empty_rows_; }

    bool has_column(std::string_view name) const;
    // The position of a column; an Error naming the column when the table lacks it.
    size_t column_index(std::string_view name) const;
    const size_t* find_column(std::string_view name) const;

    ColumnKind column_kind(size_t column) const { return columns_->kinds[column]; }
    void set_column_kind(size_t column, ColumnKind kind);

    const CellValue& at(size_t row, size_t column) const { return cells_[row * column_count() + column]; }
    CellValue& at(size_t row, size_t column) { return cells_[row * column_count() + column]; }
    const CellValue& at(size_t row, std::string_view column) const { return at(row, column_index(column)); }
    std::span<const CellValue> row(size_t r) const {
        return {cells_.data() + r * column_count(), column_count()};
    }
    RowRecord record(size_t row) const;

    // Appends a row; a shorter row is padded with empty cells, a longer one is an error.
    void append_row(std::span<const CellValue> values);
    void append_row(std::vector<CellValue>&& values);
    void append_row_of(const DataTable& source, size_t source_row);  // same columns
    // Appends whole rows held one after the other; the count of values must be a multiple of the
    // columns. Taken over without copying when the table is empty.
    void append_rows(std::vector<CellValue>&& row_major);
    void insert_row(size_t position, std::span<const CellValue> values);
    void remove_row(size_t row);
    void set_row(size_t row, std::span<const CellValue> values);
    // Adds a column at the end, every row empty in it.
    void add_column(const std::string& name, ColumnKind kind = ColumnKind::Mixed);
    void reserve_rows(size_t rows) { cells_.reserve(rows * column_count()); }

    // The column-kind rule over the values the table holds, without reading conversions
    // (texts stay texts); the writers use it.
    void settle_kinds_from_values();
    // The column-kind rule as files are read: numeric texts become numbers.
    void settle_kinds_for_reading();
    // The same, from what was counted of every column's cells as they were stored (one entry
    // per column): only the texts of columns that might be numeric are read, and only the
    // columns whose values change are gone over.
    void settle_kinds_for_reading(std::span<const StoredKinds> stored);

    std::shared_ptr<const ColumnSet> column_set() const { return columns_; }

private:
    std::shared_ptr<ColumnSet> columns_;
    std::vector<CellValue> cells_;  // row-major
    size_t empty_rows_ = 0;         // rows of a table without columns
    ColumnSet& own_columns();
    // Makes the texts of `to_integer` and of `to_real` numbers, and the integers of `to_real` reals.
    void convert_for_reading(const std::vector<size_t>& to_integer, const std::vector<size_t>& to_real);
};

// One row as an ordered mapping from column name to value. `get` falls back only
// for a column that is missing, never for an empty cell.
class RowRecord {
public:
    RowRecord() = default;
    RowRecord(std::shared_ptr<const ColumnSet> columns, std::vector<CellValue> values);

    bool empty() const { return values_.empty(); }
    bool has(std::string_view column) const;
    CellValue get(std::string_view column, const CellValue& fallback = CellValue()) const;
    const std::vector<CellValue>& values() const { return values_; }
    const std::vector<std::string>& columns() const;

private:
    std::shared_ptr<const ColumnSet> columns_;
    std::vector<CellValue> values_;
};

// The column-kind rule over values taken one at a time (texts never count as numbers).
class ValueKinds {
public:
    void take(const CellValue& v) { kinds_ |= 1u << unsigned(v.kind()); }
    // Every kind the other has seen.
    void take_all(const ValueKinds& other) { kinds_ |= other.kinds_; }
    // True once no further value can change the kind from mixed.
    bool settled_mixed() const;
    ColumnKind kind() const;

private:
    unsigned kinds_ = 0;  // one bit for each kind of value seen
};

// The column-kind rule over the values a column holds (texts never count as numbers).
ColumnKind kind_from_values(const DataTable& table, size_t column);
// The same rule for every column at once, in one pass over the rows.
std::vector<ColumnKind> kinds_from_values(const DataTable& table);

}  // namespace tallyport
