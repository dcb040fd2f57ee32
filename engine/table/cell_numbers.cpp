#include "engine/table/cell_numbers.h"

namespace tallyport {

// A slot holds the number + 1 in its low half and the high half of the value's hash in its
// high half, so that most values that merely share a slot are told apart within it.
size_t CellNumbers::number_of(const CellValue& cell) {
    if (2 * (values_.size() + 1) > slots_.size()) grow();
    const size_t h = mixed_hash(hash_value(cell));
    const uint64_t tag = uint64_t(h) >> 32 << 32;
    const size_t mask = slots_.size() - 1;
    size_t s = h & mask;
    for (; slots_[s]; s = (s + 1) & mask) {
        if ((slots_[s] & ~uint64_t(UINT32_MAX)) != tag) continue;
        const size_t n = (slots_[s] & UINT32_MAX) - 1;
        if (hashes_[n] == h && values_equal(values_[n], cell)) return n;
    }
    const size_t n = values_.size();
    values_.push_back(cell);
    hashes_.push_back(h);
    slots_[s] = tag | uint64_t(n + 1);
    return n;
}

void CellNumbers::grow() {
    slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), 0);
    const size_t mask = slots_.size() - 1;
    for (size_t n = 0; n < hashes_.size(); ++n) {
        size_t s = hashes_[n] & mask;
        while (slots_[s]) s = (s + 1) & mask;
        slots_[s] = (uint64_t(hashes_[n]) >> 32 << 32) | uint64_t(n + 1);
    }
}

}  // namespace tallyport
