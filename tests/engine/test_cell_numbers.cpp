// Numbering distinct values by copy agrees with KeyGroups, which numbers them by row.
#include <gtest/gtest.h>

#include "engine/table/cell_numbers.h"
#include "engine/table/key_groups.h"

namespace tallyport {
namespace {

// Feeds 20000 pseudo-random cells of one column to both numberings and requires the same number at
// each row, then the same count, then a matching stored value for each number. Both hand out
// numbers in order of first appearance if they are to agree, so a repeated cell must come back
// with its earlier number.
TEST(CellNumbers, NumbersValuesAsKeyGroupsNumbersRows) {
    DataTable t({"Value"});
    uint64_t seed = 7;
    // Unsigned arithmetic wraps, and the fixed seed repeats the same cells in each run. The shift
    // below drops the low bits, which cycle quickly in a generator of this kind.
    const auto next = [&seed] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
    for (int i = 0; i < 20000; ++i) {
        const uint64_t r = next() >> 33;
        CellValue v;
        switch (r % 5) {
            case 0:
                v = CellValue::integer(int64_t(r % 3000));
                break;
            case 1:
                v = CellValue::real(double(r % 3000));
                break;  // 5.0 is 5
            case 2:
                v = CellValue::real(double(r % 3000) + 0.5);
                break;
            case 3:
                v = CellValue::text(std::to_string(r % 3000));
                break;  // "5" is not 5
            default:
                v = r % 7 ? CellValue::real(-0.0) : CellValue();
                break;  // -0.0 is 0
        }
        t.append_row(std::vector<CellValue>{v});
    }
    const size_t column[] = {0};
    KeyGroups by_row(t, column);
    CellNumbers by_copy;
    for (size_t r = 0; r < t.row_count(); ++r)
        ASSERT_EQ(by_copy.number_of(t.at(r, 0)), by_row.group_of(r)) << r;
    // The loop below indexes both sides by n, so unequal sizes have to end the test here.
    ASSERT_EQ(by_copy.size(), by_row.size());
    for (size_t n = 0; n < by_copy.size(); ++n) {
        // Equal values can differ in kind, as integer 0 and real -0.0 do, so the kind shows that
        // the first one met was kept.
        EXPECT_EQ(by_copy.values()[n].kind(), t.at(by_row.first_rows()[n], 0).kind());
        EXPECT_TRUE(values_equal(by_copy.values()[n], t.at(by_row.first_rows()[n], 0)));
    }
    // Cases 0 to 3 give at most 600 different values each, 2400 together, so 2000 leaves room for
    // values never drawn.
    EXPECT_GT(by_copy.size(), 2000u);  // the table grew many times
}

}  // namespace
}  // namespace tallyport
