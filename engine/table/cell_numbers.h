#pragma once
// The distinct values of cells, numbered in order of first appearance, equal as the table
// operations say (5 equals 5.0). Unlike KeyGroups, each value is held by copy, so that telling
// a value from the ones met before reads no row of a large table again.
#include <cstdint>
#include <vector>

#include "engine/table/cell_value.h"

namespace tallyport {

class CellNumbers {
public:
    // The number of the cell's value: a new one, size() before the call, when the value is new.
    size_t number_of(const CellValue& cell);
    size_t size() const { return values_.size(); }
    // The first cell met of each value, by number.
    const std::vector<CellValue>& values() const { return values_; }

private:
    void grow();

    std::vector<CellValue> values_;
    std::vector<size_t> hashes_;
    std::vector<uint64_t> slots_;  // 0 for a free slot
};

}  // namespace tallyport
