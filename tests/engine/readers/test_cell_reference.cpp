// Cell references as cells, rows and the sheet's extent all read them.
#include <gtest/gtest.h>

#include "engine/xlsx/cell_reference.h"

namespace tallyport {
namespace {

using Fault = CellReference::Fault;

TEST(CellReference, SplitsLettersAndDigitsOrNamesTheFirstFault) {
    struct Case {
        const char* ref;
        uint32_t column, row;
        Fault fault;
    };
    const Case cases[] = {
        {"A1", 1, 1, Fault::None},
        {"AB12", 28, 12, Fault::None},
        {"ab12", 28, 12, Fault::None},  // lower case reads alike
        {"XFD1048576", 16384, 1048576, Fault::None},
        {"C", 3, 0, Fault::None},    // no row
        {"17", 0, 17, Fault::None},  // no column
        {"", 0, 0, Fault::None},
        {"A0001", 1, 1, Fault::None},  // leading zeros
        {"XFE1", 0, 0, Fault::ColumnBeyond},
        {"AAAAAAAAAAAAAAAAAAAAAAAA1", 0, 0, Fault::ColumnBeyond},  // no wrap-around
        {"A1048577", 0, 0, Fault::RowBeyond},
        {"A99999999999999999999", 0, 0, Fault::RowBeyond},
        {"A1B", 0, 0, Fault::Malformed},
        {"A-1", 0, 0, Fault::Malformed},
        {"XFE1x", 0, 0, Fault::ColumnBeyond},  // the leftmost fault wins
        {"A1048577x", 0, 0, Fault::RowBeyond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const CellReference cell = parse_cell_reference(c.ref);
        EXPECT_EQ(cell.fault, c.fault);
        if (c.fault == Fault::None) {
            EXPECT_EQ(cell.column, c.column);
            EXPECT_EQ(cell.row, c.row);
        }
    }
}

TEST(CellReference, TheUsualFormGivesTheColumnTheFullReadingGives) {
    // Where the quick reading gives a column it must be the full reading's, without a fault; it
    // may leave any reference to the full reading.
    for (const char* ref :
         {"A1", "AB12", "ab12", "xfd999999", "XFD1", "XFE1", "ZZZ1", "C", "17", "A0001", "A000001", "A999999",
          "A1048576", "A1048577", "A1B", "A-1", "AAAA1", "@1", "[1", "`1", "{1", "A1 ", "A\xC3\xA9\x31",
          "XFE1x",
          // A byte that is no digit at each place of four to six digits, read four at a time.
          "A:234", "A1:34", "A12:4", "A123:", "AB1234/", "AB/2345", "ABC12:456", "ABC12345:", "A1\26234",
          "A1/34", "A99\1779"}) {
        SCOPED_TRACE(ref);
        const CellReference cell = parse_cell_reference(ref);
        const uint32_t column = usual_reference_column(ref);
        if (column != 0) {
            EXPECT_EQ(cell.fault, Fault::None);
            EXPECT_EQ(column, cell.column);
        }
    }
    EXPECT_EQ(usual_reference_column("XFD999999"), 16384u);
    EXPECT_EQ(usual_reference_column("b7"), 2u);
    EXPECT_EQ(usual_reference_column("XFD1048"), 16384u);
    EXPECT_EQ(usual_reference_column("AB1234"), 28u);
    EXPECT_EQ(usual_reference_column("c100001"), 3u);
}

}  // namespace
}  // namespace tallyport
