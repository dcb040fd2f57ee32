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

    const std::vector<std::string>& columns() const { return columns_; }
    size_t row_count() const { return rows_; }
    // The column-kind rule over every value held so far (texts stay texts).
    std::vector<ColumnKind> kinds() const;

    // Appends rows held one after the other, column_count() values to a row.
    void append_rows(std::span<const CellValue> row_major);
    // Appends one row given as a pointer to each of its cells.
    void append_row(const CellValue* const* cells);
    // Appends the rows of `later` (same columns), as if they had been appended here one by one;
    // their cells are moved, not copied. Lets parts of a table be held apart and joined in order.
    void append_held(HeldRows&& later);

    // Calls `take(cells, changed)` with each row in order: a pointer to each of its cells, and
    // the mask words of the cells that differ from the row above (bit c % 64 of word c / 64).
    template <typename Take>
    void for_each_change(Take take) const {
        static const CellValue empty;
        std::vector<const CellValue*> row(columns_.size(), &empty);
        size_t chunk = 0;
        const CellValue* next = nullptr;
        const CellValue* block_end = nullptr;
        for (size_t r = 0; r < rows_; ++r) {
            const uint64_t* mask = &masks_[r * words_];
            for (size_t w = 0; w < words_; ++w) {
                for (uint64_t bits = mask[w]; bits; bits &= bits - 1) {
                    while (next == block_end) {
                        next = changed_[chunk].data();
                        block_end = next + changed_[chunk].size();
                        ++chunk;
                    }
                    row[w * 64 + size_t(std::countr_zero(bits))] = next++;
                }
            }
            take(row.data(), mask);
        }
    }

private:
    std::vector<std::string> columns_;
    size_t words_;  // mask words per row
    size_t rows_ = 0;
    std::vector<uint64_t> masks_;  // per row: which cells differ from the row above
    template <typename Cell>
    void append(Cell cell);
    // Leaves the last block without spare room; the next cell starts a new one.
    void close_block();

    static constexpr size_t CHUNK_CELLS = size_t(1) << 13;
    // Those cells, row after row, in blocks of at most CHUNK_CELLS; the first row's cells have a
    // block of their own. A block full to its capacity takes no more.
    std::vector<std::vector<CellValue>> changed_;
    std::vector<CellValue> last_;  // the last row appended
    std::vector<ValueKinds> kinds_;
};

}  // namespace tallyport
