#include "engine/csv/held_rows.h"

#include <bit>
#include <cstring>

#include "engine/table/error.h"

namespace tallyport {
namespace {

// Whether `b` is written as `a` is: the same kind and the same value bit for bit (so that -0.0
// and 0.0 stay apart), texts by their characters.
bool written_alike(const CellValue& a, const CellValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case CellValue::Kind::Empty:
            return true;
        case CellValue::Kind::Integer:
            return a.as_integer() == b.as_integer();
        case CellValue::Kind::Real:
            return std::bit_cast<uint64_t>(a.as_real()) == std::bit_cast<uint64_t>(b.as_real());
        case CellValue::Kind::DateTime:
            return a.as_date_time() == b.as_date_time();
        case CellValue::Kind::Text: {
            const std::string_view x = a.as_text(), y = b.as_text();
            return x.size() == y.size() &&
                   (x.data() == y.data() || std::memcmp(x.data(), y.data(), x.size()) == 0);
        }
    }
    return false;
}

}  // namespace

HeldRows::HeldRows(std::vector<std::string> columns)
    : columns_(std::move(columns)),
      words_((columns_.size() + 63) / 64),
      last_(columns_.size()),
      kinds_(columns_.size()) {}

std::vector<ColumnKind> HeldRows::kinds() const {
    std::vector<ColumnKind> kinds(kinds_.size());
    for (size_t c = 0; c < kinds_.size(); ++c) kinds[c] = kinds_[c].kind();
    return kinds;
}

void HeldRows::append_rows(std::span<const CellValue> row_major) {
    const size_t n = columns_.size();
    if (n == 0 || row_major.size() % n != 0) throw Error("A row has more values than the table has columns.");
    for (size_t first = 0; first < row_major.size(); first += n) {
        const size_t mask_at = masks_.size();
        masks_.resize(mask_at + words_);
        for (size_t c = 0; c < n; ++c) {
            const CellValue& cell = row_major[first + c];
            kinds_[c].take(cell);
            // The row above the first is one of empty cells.
            if (written_alike(cell, last_[c])) continue;
            masks_[mask_at + c / 64] |= uint64_t(1) << (c % 64);
            // In blocks of their own, so that growing never copies what is held.
            if (changed_.empty() || changed_.back().size() == CHUNK_CELLS) {
                changed_.emplace_back();
                changed_.back().reserve(CHUNK_CELLS);
            }
            changed_.back().push_back(cell);
            last_[c] = cell;
        }
        ++rows_;
    }
}

}  // namespace tallyport
