#pragma once
// Rows of a table about to be written as CSV, held compactly: each row keeps only the cells that
// differ from the row above. A journal repeats its invoice's values from row to row, so this
// holds it in a fraction of a table's memory; the column kinds are settled as the rows come.
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/table/data_table.h"

namespace tallyport {

class HeldRows {
public:
    explicit HeldRows(std::vector<std::string> columns);
    // The last row points into what is held: a copy would point into the original.
    HeldRows(const HeldRows&) = delete;
    HeldRows& operator=(const HeldRows&) = delete;
    HeldRows(HeldRows&&) noexcept = default;
    HeldRows& operator=(HeldRows&&) noexcept = default;

    const std::vector<std::string>& columns() const { return columns_; }
    size_t row_count() const { return rows_; }
    // The column-kind rule over every value held so far (texts stay texts).
    std::vector<ColumnKind> kinds() const;

    // Appends rows held one after the other, column_count() values to a row.
    void append_rows(std::span<const CellValue> row_major);
    // Appends one row given as a pointer to each of its cells. With `may_differ` (mask words as
    // for_each_change's), the caller vouches that the other cells are written alike to the row
    // above's, and only these are compared.
    void append_row(const CellValue* const* cells, const uint64_t* may_differ = nullptr);
    // Appends the rows of `later` (same columns), as if they had been appended here one by one;
    // their cells are moved, not copied. Lets parts of a table be held apart and joined in order.
    void append_held(HeldRows&& later);
    // Makes room for this many rows in all, so that appending them does not grow the room by
    // steps (joined parts would otherwise need about twice their masks' memory). Joining rows
    // to none takes the joined rows' room instead.
    void reserve(size_t rows) { masks_.reserve(rows * words_); }

    // Where the walk over the rows stands before a row: a pointer to each cell of the row above
    // and the place of the row's first changed cell.
    struct Cursor {
        size_t row = 0;
        std::vector<const CellValue*> above;
        size_t chunk = 0;  // the block after the one `next` lies in
        const CellValue* next = nullptr;
        const CellValue* block_end = nullptr;
    };
    // The cursor before the first row.
    Cursor start() const;
    // The cursors before each of `rows` (ascending, each at most row_count()), in one walk.
    std::vector<Cursor> cursors(std::span<const size_t> rows) const;

    // Calls `take(cells, changed)` with each row in order: a pointer to each of its cells, and
    // the mask words of the cells that differ from the row above (bit c % 64 of word c / 64).
    template <typename Take>
    void for_each_change(Take take) const {
        for_each_change(start(), rows_, take);
    }
    // The same for the rows from the cursor's up to `end`.
    template <typename Take>
    void for_each_change(Cursor at, size_t end, Take take) const {
        for (; at.row < end; ++at.row) {
            const uint64_t* mask = step(at);
            take(at.above.data(), mask);
        }
    }

private:
    std::vector<std::string> columns_;
    size_t words_;  // mask words per row
    size_t rows_ = 0;
    std::vector<uint64_t> masks_;  // per row: which cells differ from the row above
    template <typename Cell>
    void append(Cell cell, const uint64_t* may_differ);
    void keep_changed(size_t column, const CellValue& cell);
    // Moves the cursor's cells to its row's; the row's mask words.
    const uint64_t* step(Cursor& at) const {
        const uint64_t* mask = &masks_[at.row * words_];
        for (size_t w = 0; w < words_; ++w) {
            for (uint64_t bits = mask[w]; bits; bits &= bits - 1) {
                while (at.next == at.block_end) {
                    at.next = changed_[at.chunk].data();
                    at.block_end = at.next + changed_[at.chunk].size();
                    ++at.chunk;
                }
                at.above[w * 64 + size_t(std::countr_zero(bits))] = at.next++;
            }
        }
        return mask;
    }
    // The last block takes no more cells; the next cell starts a new one.
    void close_block() { block_closed_ = true; }

    static constexpr size_t CHUNK_CELLS = size_t(1) << 13;
    // Those cells, row after row, in blocks of at most CHUNK_CELLS; the first row's cells have a
    // block of their own. A block never grows past the room it was made with, so that its cells
    // stay where they are.
    std::vector<std::vector<CellValue>> changed_;
    bool block_closed_ = false;
    std::vector<const CellValue*> last_;  // the last row appended, in what is held
    std::vector<ValueKinds> kinds_;
};

}  // namespace tallyport
