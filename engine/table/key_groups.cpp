/*
 * Numbers rows by key, trying cheap comparisons first. group_of checks the previous row; look_up
 * then compares with each key's first row, or probes a hash table from the 17th key on. Keys are
 * re-read from the table by row position, so rows already asked must keep their place and key
 * cells.
 */
#include "engine/table/key_groups.h"

#include <algorithm>

namespace tallyport {

namespace {

// Up to this many keys, comparing with each in turn is cheaper than hashing; the rows of one
// order fall far below it.
constexpr size_t LINEAR_SEARCH_LIMIT = 16;

}  // namespace

KeyGroups::KeyGroups(const DataTable& table, std::span<const size_t> key_columns)
    : table_(&table), columns_(key_columns) {}

bool KeyGroups::has_empty_key(size_t row) const {
    return std::any_of(columns_.begin(), columns_.end(),
                       [&](size_t c) { return table_->at(row, c).is_empty(); });
}

size_t KeyGroups::hash_of(size_t row) const {
    size_t h = 0;
    for (size_t c : columns_) h = h * 1000003u ^ hash_value(table_->at(row, c));
    return mixed_hash(h);
}

bool KeyGroups::same_key(size_t a, size_t b) const {
    for (size_t c : columns_)
        if (!values_equal(table_->at(a, c), table_->at(b, c))) return false;
    return true;
}

void KeyGroups::rehash(size_t slot_count) {
    slots_.assign(slot_count, 0);
    const size_t mask = slot_count - 1;
    // The keys are already distinct, so they are placed by hash alone, without comparing cells.
    for (size_t g = 0; g < hashes_.size(); ++g) {
        size_t s = hashes_[g] & mask;
        while (slots_[s]) s = (s + 1) & mask;
        slots_[s] = uint32_t(g + 1);
    }
}

size_t KeyGroups::group_of(size_t row) {
    // Until a first call last_row_ is merely 0, so without the empty check row 0 would match
    // itself and never be stored.
    if (first_rows_.empty() || !same_key(last_row_, row)) last_group_ = look_up(row);
    last_row_ = row;
    return last_group_;
}

size_t KeyGroups::look_up(size_t row) {
    if (slots_.empty()) {
        for (size_t g = 0; g < first_rows_.size(); ++g)
            if (same_key(first_rows_[g], row)) return g;
        if (first_rows_.size() < LINEAR_SEARCH_LIMIT) {
            first_rows_.push_back(row);
            return first_rows_.size() - 1;
        }
        // Filled in key order, so that hashes_[g] belongs to key g.
        for (size_t first : first_rows_) hashes_.push_back(hash_of(first));
        rehash(4 * LINEAR_SEARCH_LIMIT);
    }
    const size_t h = hash_of(row);
    const size_t mask = slots_.size() - 1;
    size_t s = h & mask;
    for (; slots_[s]; s = (s + 1) & mask) {
        const size_t g = slots_[s] - 1;
        if (hashes_[g] == h && same_key(first_rows_[g], row)) return g;
    }
    const size_t g = first_rows_.size();
    first_rows_.push_back(row);
    hashes_.push_back(h);
    slots_[s] = uint32_t(g + 1);
    // Keeps at least half the slots free, so every probe ends: the 33rd key turns 64 slots into
    // 128, still a power of two as the mask requires.
    if (2 * first_rows_.size() > slots_.size()) rehash(2 * slots_.size());
    return g;
}

}  // namespace tallyport
