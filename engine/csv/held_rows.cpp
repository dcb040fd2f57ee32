#include "engine/csv/held_rows.h"

#include <bit>
#include <cstring>
#include <functional>

#include "engine/table/error.h"

namespace tallyport {
namespace {

// The cell of the row above the first.
const CellValue& no_cell() {
    static const CellValue empty;
    return empty;
}

}  // namespace

HeldRows::HeldRows(std::vector<std::string> columns)
    : columns_(std::move(columns)),
      words_((columns_.size() + 63) / 64),
      last_(columns_.size(), &no_cell()),
      kinds_(columns_.size()) {}

HeldRows::Cursor HeldRows::start() const {
    Cursor at;
    at.above.assign(columns_.size(), &no_cell());
    return at;
}

std::vector<HeldRows::Cursor> HeldRows::cursors(std::span<const size_t> rows) const {
    std::vector<Cursor> found;
    found.reserve(rows.size());
    Cursor at = start();
    for (size_t row : rows) {
        if (row < at.row || row > rows_) throw Error("A held row is asked for out of order.");
        while (at.row < row) {
            step(at);
            ++at.row;
        }
        found.push_back(at);
    }
    return found;
}

std::vector<ColumnKind> HeldRows::kinds() const {
    std::vector<ColumnKind> kinds(kinds_.size());
    for (size_t c = 0; c < kinds_.size(); ++c) kinds[c] = kinds_[c].kind();
    return kinds;
}

void HeldRows::keep_changed(size_t column, const CellValue& cell) {
    // In blocks of their own, so that growing never copies what is held.
    if (changed_.empty() || block_closed_ || changed_.back().size() == changed_.back().capacity()) {
        changed_.emplace_back();
        changed_.back().reserve(rows_ == 0 ? columns_.size() : CHUNK_CELLS);
        block_closed_ = false;
    }
    changed_.back().push_back(cell);
    last_[column] = &changed_.back().back();
}

// One row whose cell c is cell(c).
template <typename Cell>
void HeldRows::append(Cell cell_at, const uint64_t* may_differ) {
    const size_t n = columns_.size();
    const size_t mask_at = masks_.size();
    masks_.resize(mask_at + words_);
    const auto compare = [&](size_t c) {
        const CellValue& cell = cell_at(c);
        // The row above the first is one of empty cells, whose kind counts only when met. A
        // cell like the one above has its kind, taken already.
        if (identical_cells(cell, *last_[c])) {
            if (rows_ == 0) kinds_[c].take(cell);
            return;
        }
        kinds_[c].take(cell);
        masks_[mask_at + c / 64] |= uint64_t(1) << (c % 64);
        keep_changed(c, cell);
    };
    if (may_differ && rows_ > 0) {
        for (size_t w = 0; w < words_; ++w)
            for (uint64_t bits = may_differ[w]; bits; bits &= bits - 1)
                compare(w * 64 + size_t(std::countr_zero(bits)));
    } else {
        for (size_t c = 0; c < n; ++c) compare(c);
    }
    // The first row's cells keep a block of their own, so that joining these rows after
    // others takes them out without moving the rest.
    if (++rows_ == 1) close_block();
}

void HeldRows::append_rows(std::span<const CellValue> row_major) {
    const size_t n = columns_.size();
    if (n == 0 || row_major.size() % n != 0) throw Error("A row has more values than the table has columns.");
    for (size_t first = 0; first < row_major.size(); first += n)
        append([&](size_t c) -> const CellValue& { return row_major[first + c]; }, nullptr);
}

void HeldRows::append_row(const CellValue* const* cells, const uint64_t* may_differ) {
    append([&](size_t c) -> const CellValue& { return *cells[c]; }, may_differ);
}

void HeldRows::append_held(HeldRows&& later) {
    if (later.columns_.size() != columns_.size()) throw Error("The rows to join have other columns.");
    if (later.rows_ == 0) return;
    if (rows_ == 0) {
        *this = std::move(later);
        later = HeldRows(columns_);
        return;
    }
    // The first row was held against a row of empty cells; it is held again against the last
    // row here. The rows after it differ from it as they did.
    std::vector<CellValue> first(columns_.size());
    size_t next = 0;
    for (size_t c = 0; c < columns_.size(); ++c)
        if (later.masks_[c / 64] >> (c % 64) & 1) first[c] = std::move(later.changed_[0][next++]);
    append_rows(first);
    if (later.rows_ == 1) {
        later = HeldRows(std::move(later.columns_));
        return;
    }

    // Where a column's last cell there lies in the first row (or nowhere), the one held here
    // for it now stands in.
    const CellValue* first_begin = next ? later.changed_[0].data() : nullptr;
    const CellValue* first_end = first_begin + next;
    for (size_t c = 0; c < columns_.size(); ++c) {
        const CellValue* cell = later.last_[c];
        const bool in_first = std::less_equal<>()(first_begin, cell) && std::less<>()(cell, first_end);
        if (!in_first && cell != &no_cell()) last_[c] = cell;
    }
    if (next) later.changed_.erase(later.changed_.begin());
    masks_.insert(masks_.end(), later.masks_.begin() + ptrdiff_t(words_), later.masks_.end());
    // Moving the blocks leaves their cells where they are.
    changed_.insert(changed_.end(), std::make_move_iterator(later.changed_.begin()),
                    std::make_move_iterator(later.changed_.end()));
    block_closed_ = true;
    for (size_t c = 0; c < columns_.size(); ++c) kinds_[c].take_all(later.kinds_[c]);
    rows_ += later.rows_ - 1;
    later = HeldRows(std::move(later.columns_));
}

}  // namespace tallyport
