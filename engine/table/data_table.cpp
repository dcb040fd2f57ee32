/*
 * Keeps a table as one row-major run of cells beside a column set that tables and row records
 * share until one table changes it. Rows enter padded with empty cells to the full width, and a
 * table without columns only counts its rows. The reading rule gathers facts about each column,
 * settles its kind from them and only then rewrites number texts and integers to fit; large tables
 * do the gathering and rewriting over separate row ranges on several threads. Row records copy
 * their cells but share the column set, so they keep their values and names when the table changes
 * later.
 */
#include "engine/table/data_table.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "engine/os/executor.h"
#include "engine/table/error.h"
#include "engine/table/number_text.h"
#include "engine/table/table_ops.h"

namespace tallyport {

ColumnSet::ColumnSet(std::vector<std::string> column_names, ColumnKind kind)
    : names(std::move(column_names)), kinds(names.size(), kind) {
    // A repeated name is not added to the index again, which leaves the index smaller than the
    // list of names; the table's constructor detects duplicates by that difference.
    index.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) index.emplace(names[i], i);
}

DataTable::DataTable() : columns_(std::make_shared<ColumnSet>(std::vector<std::string>{})) {}

DataTable::DataTable(std::vector<std::string> columns, ColumnKind kind)
    : columns_(std::make_shared<ColumnSet>(std::move(columns), kind)) {
    if (columns_->index.size() != columns_->names.size())
        throw Error("A table cannot have two columns of the same name.");
}

// Shares the column set without copying it and starts with no rows; the first change to a column
// on either table separates the two.
DataTable DataTable::with_columns_of(const DataTable& shape) {
    DataTable t;
    t.columns_ = shape.columns_;
    return t;
}

// Every change to names, kinds or index has to go through here. Row records hold the same set, so
// a direct write would alter what they report.
ColumnSet& DataTable::own_columns() {
    // Copy on write: selections share their source's column set.
    if (columns_.use_count() > 1) columns_ = std::make_shared<ColumnSet>(*columns_);
    return *columns_;
}

bool DataTable::has_column(std::string_view name) const { return find_column(name) != nullptr; }

// The pointer leads into the current column set and must not be kept across a change to the
// columns, which may replace that set.
const size_t* DataTable::find_column(std::string_view name) const {
    auto it = columns_->index.find(std::string(name));
    return it == columns_->index.end() ? nullptr : &it->second;
}

size_t DataTable::column_index(std::string_view name) const {
    if (const size_t* i = find_column(name)) return *i;
    throw Error("Column '" + std::string(name) + "' not found.");
}

void DataTable::set_column_kind(size_t column, ColumnKind kind) {
    // Comparing first keeps a set shared when the kind is already right; otherwise settling kinds
    // would copy it for nothing.
    if (columns_->kinds[column] != kind) own_columns().kinds[column] = kind;
}

RowRecord DataTable::record(size_t r) const {
    auto cells = row(r);
    return RowRecord(columns_, std::vector<CellValue>(cells.begin(), cells.end()));
}

void DataTable::append_row(std::span<const CellValue> values) {
    const size_t n = column_count();
    // Checked before anything is stored, so a row that is too long leaves the table as it was.
    if (values.size() > n) throw Error("A row has more values than the table has columns.");
    if (n == 0) {
        // Without columns a row has no cells to show that it exists, so only this counter records
        // it.
        ++empty_rows_;
        return;
    }
    cells_.insert(cells_.end(), values.begin(), values.end());
    // Fills the row up with empty cells: two values in a table of five columns add three. Every
    // row must take exactly n cells, since row r is found at r * n.
    cells_.resize(cells_.size() + (n - values.size()));
}

void DataTable::append_row(std::vector<CellValue>&& values) {
    const size_t n = column_count();
    if (values.size() > n) throw Error("A row has more values than the table has columns.");
    if (n == 0) {
        ++empty_rows_;
        return;
    }
    for (auto& v : values) cells_.push_back(std::move(v));
    cells_.resize(cells_.size() + (n - values.size()));
}

// Takes whole rows only: 12 cells for 5 columns leave a remainder of 2 and throw. An empty block
// is accepted even by a table without columns.
void DataTable::append_rows(std::vector<CellValue>&& row_major) {
    if (row_major.empty()) return;
    const size_t n = column_count();
    if (n == 0 || row_major.size() % n != 0) throw Error("A row has more values than the table has columns.");
    if (cells_.empty()) {
        // An empty table takes over the buffer itself, which spares moving each cell.
        cells_ = std::move(row_major);
    } else {
        cells_.insert(cells_.end(), std::make_move_iterator(row_major.begin()),
                      std::make_move_iterator(row_major.end()));
    }
}

void DataTable::append_row_of(const DataTable& source, size_t source_row) {
    append_row(source.row(source_row));
}

void DataTable::insert_row(size_t position, std::span<const CellValue> values) {
    const size_t n = column_count();
    if (values.size() > n) throw Error("A row has more values than the table has columns.");
    // A position past the end appends the row.
    if (position > row_count()) position = row_count();
    // The values are copied before the insertion shifts any cells, so the span may point into this
    // table's own rows.
    std::vector<CellValue> padded(values.begin(), values.end());
    padded.resize(n);
    cells_.insert(cells_.begin() + static_cast<ptrdiff_t>(position * n),
                  std::make_move_iterator(padded.begin()), std::make_move_iterator(padded.end()));
}

void DataTable::remove_row(size_t r) {
    const size_t n = column_count();
    // A row number past the end is ignored without an error.
    if (r >= row_count()) return;
    if (n == 0) {
        --empty_rows_;
        return;
    }
    // Later rows move up by one. With 4 columns, removing row 2 erases cells 8 to 11.
    auto first = cells_.begin() + static_cast<ptrdiff_t>(r * n);
    cells_.erase(first, first + static_cast<ptrdiff_t>(n));
}

void DataTable::set_row(size_t r, std::span<const CellValue> values) {
    const size_t n = column_count();
    if (values.size() > n) throw Error("A row has more values than the table has columns.");
    // The whole row is replaced: columns beyond the given values become empty instead of keeping
    // their old cells.
    for (size_t c = 0; c < n; ++c) at(r, c) = c < values.size() ? values[c] : CellValue();
}

// Rebuilds the storage, because each row needs one more cell: rows (a, b) and (c, d) become a, b,
// empty, c, d, empty. The cost grows with the whole table for each column added.
void DataTable::add_column(const std::string& name, ColumnKind kind) {
    if (has_column(name)) throw Error("The table already has a column '" + name + "'.");
    const size_t rows = row_count();
    const size_t n = column_count();
    std::vector<CellValue> widened;
    widened.reserve(rows * (n + 1));
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < n; ++c) widened.push_back(std::move(cells_[r * n + c]));
        widened.emplace_back();
    }
    cells_ = std::move(widened);
    // Rows that were only counted now have a real empty cell each, so the counter must no longer
    // stand for them.
    empty_rows_ = 0;
    auto& cols = own_columns();
    cols.names.push_back(name);
    cols.kinds.push_back(kind);
    // n is the count from before the addition, hence the position of the new column.
    cols.index.emplace(name, n);
}

namespace {
// Gives each kind its own bit, from Empty as 1 to DateTime as 16, so the kinds seen in a column
// fit in one mask.
constexpr unsigned bit(CellValue::Kind k) { return 1u << unsigned(k); }
}  // namespace

// True once the kinds seen fit neither a number column nor a date column, empties allowed in both.
// An integer and a date give 2 + 16 = 18, which neither mask covers, and further values cannot
// undo that.
bool ValueKinds::settled_mixed() const {
    const auto only = [this](unsigned allowed) { return (kinds_ & ~allowed) == 0; };
    return !only(bit(CellValue::Kind::Empty) | bit(CellValue::Kind::Integer) | bit(CellValue::Kind::Real)) &&
           !only(bit(CellValue::Kind::Empty) | bit(CellValue::Kind::DateTime));
}

// The all-empty test comes first because an empty mask would pass the later ones too. Integers
// alone give Integer, but integers with an empty cell give 2 + 1 = 3, which fails the integer-only
// test and gives Real.
ColumnKind ValueKinds::kind() const {
    const auto only = [this](unsigned allowed) { return (kinds_ & ~allowed) == 0; };
    const unsigned empty = bit(CellValue::Kind::Empty);
    if (only(empty)) return ColumnKind::Real;  // no value at all
    if (only(empty | bit(CellValue::Kind::Integer) | bit(CellValue::Kind::Real)))
        return only(bit(CellValue::Kind::Integer)) ? ColumnKind::Integer : ColumnKind::Real;
    return only(empty | bit(CellValue::Kind::DateTime)) ? ColumnKind::DateTime : ColumnKind::Mixed;
}

ColumnKind kind_from_values(const DataTable& table, size_t column) {
    ValueKinds seen;
    // Stops at the first row that settles the column as Mixed. Texts are not parsed here, so a
    // single text is enough for that.
    for (size_t r = 0, rows = table.row_count(); r < rows && !seen.settled_mixed(); ++r)
        seen.take(table.at(r, column));
    return seen.kind();
}

std::vector<ColumnKind> kinds_from_values(const DataTable& table) {
    const size_t n = table.column_count();
    std::vector<ValueKinds> seen(n);
    // One pass in storage order serves all columns, at the price of no early stop for a single
    // one.
    for (size_t r = 0, rows = table.row_count(); r < rows; ++r) {
        const CellValue* cells = table.row(r).data();
        for (size_t c = 0; c < n; ++c) seen[c].take(cells[c]);
    }
    std::vector<ColumnKind> kinds(n);
    for (size_t c = 0; c < n; ++c) kinds[c] = seen[c].kind();
    return kinds;
}

void DataTable::settle_kinds_from_values() {
    for (size_t c = 0; c < column_count(); ++c) {
        const ColumnKind kind = kind_from_values(*this, c);
        set_column_kind(c, kind);
        // Only Real columns are rewritten, so that every number in them is a real: 5 becomes 5.0,
        // while empty cells stay empty.
        if (kind != ColumnKind::Real) continue;
        for (size_t r = 0, rows = row_count(); r < rows; ++r) {
            CellValue& v = at(r, c);
            if (v.is_integer()) v = CellValue::real(static_cast<double>(v.as_integer()));
        }
    }
}

namespace {

// What the reading rule needs to know of one column; gathered row by row, since the cells
// are stored row after row.
struct ReadingKind {
    // These starting values describe a column with no rows, and adding such a record to another
    // changes nothing.
    bool numeric = true, all_integer = true, any_empty = false, all_dates = true, any_value = false,
         any_text = false;

    void take(const CellValue& v) {
        if (v.is_empty()) {
            any_empty = true;
            return;
        }
        any_value = true;
        if (!v.is_date_time()) all_dates = false;
        if (v.is_integer()) return;
        if (v.is_real()) {
            all_integer = false;
            return;
        }
        // Numeric test: every non-empty value a number or a text that reads as one.
        if (v.is_text() && numeric) {
            // Set only while the column still counts as numeric; it is meaningful only if numeric
            // holds at the end.
            any_text = true;
            auto n = parse_number_text(v.as_text());
            if (!n)
                numeric = false;
            else if (!n->is_integer())
                all_integer = false;
            return;
        }
        // Reached by date-times, and by texts once the column has failed the numeric test, which
        // spares parsing them.
        numeric = false;
    }

    // Cells 1 and 2 give Integer; 1, 2 and an empty cell give Real; dates alone, with or without
    // empties, give DateTime; a date beside a number gives Mixed.
    ColumnKind kind() const {
        if (!any_value) return ColumnKind::Real;
        if (numeric) return all_integer && !any_empty ? ColumnKind::Integer : ColumnKind::Real;
        return all_dates ? ColumnKind::DateTime : ColumnKind::Mixed;
    }

    // The same column over the rows after: what take() would have gathered over both. Once one
    // part is not numeric, neither is the whole, and what it left ungathered no longer counts.
    void add(const ReadingKind& later) {
        numeric = numeric && later.numeric;
        all_integer = all_integer && later.all_integer;
        any_empty = any_empty || later.any_empty;
        all_dates = all_dates && later.all_dates;
        any_value = any_value || later.any_value;
        any_text = any_text || later.any_text;
    }
};

// Ranges a table's rows are cut into at most.
constexpr size_t kMaxRowRanges = 4;

// Runs work(first, end, part) over consecutive ranges of the rows, a large table's on the pool's
// threads; below a quarter of a million cells a thread costs more than it saves.
template <class Work>
void over_row_ranges(size_t rows, size_t cells_per_row, const Work& work) {
    constexpr size_t kCellsPerThread = size_t(1) << 18;
    // With 100,000 rows of 10 cells, 1,000,000 / 262,144 + 1 makes 4 ranges, if the pool has that
    // many threads.
    const size_t threads =
        std::min({kMaxRowRanges, executor_threads(), rows * cells_per_row / kCellsPerThread + 1});
    if (threads <= 1) return work(size_t(0), rows, size_t(0));
    // Rounded up so that no row is left over: 10 rows in 4 parts use steps of 3, the last part
    // having one row. With few, very wide rows a part may start past its end, so work must loop
    // while r < end.
    const size_t step = (rows + threads - 1) / threads;
    parallel_for(threads, [&](size_t part) { work(part * step, std::min(rows, (part + 1) * step), part); });
}

}  // namespace

void DataTable::settle_kinds_for_reading() {
    const size_t rows = row_count(), n = column_count();
    if (n == 0) return;
    // Each range writes to its own records, so the threads need no lock. Parts that get no range
    // keep their starting values and do not affect the merge.
    std::vector<std::vector<ReadingKind>> parts(kMaxRowRanges, std::vector<ReadingKind>(n));
    over_row_ranges(rows, n, [&](size_t first, size_t end, size_t part) {
        std::vector<ReadingKind>& seen = parts[part];
        for (size_t r = first; r < end; ++r) {
            const CellValue* cells = cells_.data() + r * n;
            for (size_t c = 0; c < n; ++c) seen[c].take(cells[c]);
        }
    });
    std::vector<ReadingKind>& seen = parts[0];
    for (size_t part = 1; part < parts.size(); ++part)
        for (size_t c = 0; c < n; ++c) seen[c].add(parts[part][c]);
    std::vector<size_t> to_integer, to_real;  // the columns whose values change
    for (size_t c = 0; c < n; ++c) {
        const ColumnKind kind = seen[c].kind();
        set_column_kind(c, kind);
        // An Integer column without texts already holds nothing but integers and needs no
        // rewriting.
        if (kind == ColumnKind::Integer && seen[c].any_text)
            to_integer.push_back(c);
        else if (kind == ColumnKind::Real && seen[c].any_value)
            to_real.push_back(c);
    }
    convert_for_reading(to_integer, to_real);
}

// Every text in the listed columns must read as a number, since the parse results are used
// unchecked; the callers list only columns that passed that test.
void DataTable::convert_for_reading(const std::vector<size_t>& to_integer,
                                    const std::vector<size_t>& to_real) {
    if (to_integer.empty() && to_real.empty()) return;
    const size_t rows = row_count(), n = column_count();
    // Only the columns to rewrite count as work, so a wide table with one such column may run on
    // fewer threads than the gathering did.
    over_row_ranges(rows, to_integer.size() + to_real.size(), [&](size_t first, size_t end, size_t) {
        for (size_t r = first; r < end; ++r) {
            CellValue* cells = cells_.data() + r * n;
            for (size_t c : to_integer) {
                CellValue& v = cells[c];
                if (v.is_text()) v = *parse_number_text(v.as_text());
            }
            for (size_t c : to_real) {
                CellValue& v = cells[c];
                // The text step must come first: a text that reads as the integer 7 becomes an
                // integer here and 7.0 on the next line.
                if (v.is_text()) v = *parse_number_text(v.as_text());
                if (v.is_integer()) v = CellValue::real(static_cast<double>(v.as_integer()));
            }
        }
    });
}

size_t StoredKinds::values() const {
    size_t n = 0;
    for (const uint32_t c : count) n += c;
    return n;
}

// Uses counts of the stored kinds instead of scanning every cell, so they must match the cells
// exactly. Only columns with texts and no dates are read; a list of the wrong length falls back to
// the full scan.
void DataTable::settle_kinds_for_reading(std::span<const StoredKinds> stored) {
    const size_t rows = row_count(), n = column_count();
    if (stored.size() != n) return settle_kinds_for_reading();
    using Kind = CellValue::Kind;
    std::vector<size_t> to_integer, to_real;  // the columns whose values change
    for (size_t c = 0; c < n; ++c) {
        const StoredKinds& s = stored[c];
        const size_t values = s.values(), texts = s.of(Kind::Text), dates = s.of(Kind::DateTime);
        ReadingKind seen;
        seen.any_value = values > 0;
        // The counts must leave out empty cells: 8 values in 10 rows mean that two are empty,
        // which rules out Integer.
        seen.any_empty = values < rows;
        seen.any_text = texts > 0;
        seen.all_dates = dates == values;
        // Provisional: a date rules out a number column at once, while texts are still to be
        // tested below.
        seen.numeric = dates == 0;
        seen.all_integer = s.of(Kind::Real) == 0;
        // Texts count as numbers only when every one reads as one: the first that does not
        // decides the column, as a rule, at once.
        for (size_t r = 0; r < rows && seen.numeric && texts > 0; ++r) {
            const CellValue& v = cells_[r * n + c];
            if (!v.is_text()) continue;
            const std::optional<CellValue> number = parse_number_text(v.as_text());
            if (!number)
                seen.numeric = false;
            else if (!number->is_integer())
                seen.all_integer = false;
        }
        const ColumnKind kind = seen.kind();
        set_column_kind(c, kind);
        // A Real column holding only reals is left alone; one with 3 integers and 5 reals is
        // rewritten.
        if (kind == ColumnKind::Integer && texts > 0)
            to_integer.push_back(c);
        else if (kind == ColumnKind::Real && (texts > 0 || s.of(Kind::Integer) > 0))
            to_real.push_back(c);
    }
    convert_for_reading(to_integer, to_real);
}

// ---- RowRecord -----------------------------------------------------------------------------

RowRecord::RowRecord(std::shared_ptr<const ColumnSet> columns, std::vector<CellValue> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

bool RowRecord::has(std::string_view column) const {
    return columns_ && !values_.empty() && columns_->index.count(std::string(column));
}

// The fallback stands in for a missing column or a record without values; a cell that exists but
// is empty is returned as empty.
CellValue RowRecord::get(std::string_view column, const CellValue& fallback) const {
    if (!columns_ || values_.empty()) return fallback;
    auto it = columns_->index.find(std::string(column));
    return it == columns_->index.end() ? fallback : values_[it->second];
}

const std::vector<std::string>& RowRecord::columns() const {
    // Gives the returned reference something lasting to point to when the record has no column
    // set.
    static const std::vector<std::string> none;
    return columns_ ? columns_->names : none;
}

}  // namespace tallyport
