#pragma once
// The distinct keys of a table's rows, numbered in order of first appearance. A key is the
// row's cells in some columns, compared by the equality of the table operations (5 equals 5.0,
// empty equals empty). Rows are looked up by position; no key is copied.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/table/data_table.h"

namespace tallyport {

class KeyGroups {
public:
    // `table` and `key_columns` must outlive the groups.
    KeyGroups(const DataTable& table, std::span<const size_t> key_columns);

    // The number of the row's key: a new one, size() before the call, when the key is new.
    // Rows come mostly in runs of one key, so the row asked before is compared first.
    size_t group_of(size_t row);
    size_t size() const { return first_rows_.size(); }
    // The first row of each key, by number.
    const std::vector<size_t>& first_rows() const { return first_rows_; }

    // True when one of the row's key cells is empty.
    bool has_empty_key(size_t row) const;

private:
    size_t look_up(size_t row);
    size_t hash_of(size_t row) const;
    bool same_key(size_t a, size_t b) const;
    void rehash(size_t slot_count);

    const DataTable* table_;
    std::span<const size_t> columns_;
    std::vector<size_t> first_rows_;
    // Few keys are compared in turn; past that an open-addressing table of key numbers + 1
    // (0 for a free slot), with each key's hash kept for growing.
    std::vector<uint32_t> slots_;
    std::vector<size_t> hashes_;
    size_t last_row_ = 0, last_group_ = 0;  // the row asked before and its key's number
};

}  // namespace tallyport
