// write_workbook: one sheet "Sheet1", values by kind, written whole or not at all.
#include <gtest/gtest.h>

#include "engine/table/error.h"
#include "engine/xlsx/package.h"
#include "engine/xlsx/read_workbook.h"
#include "engine/xlsx/write_workbook.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using fixture::ScratchFolder;

// The two rows hold values that a careless round trip would change: a trailing space in "Halden ",
// leading zeros in the text "00123", an empty State, negative numbers and a time with 250,000
// microseconds.
DataTable sample_table() {
    DataTable t({"City", "State", "Rate", "Code", "Since", "Note"});
    auto when = [](int y, int m, int d, int h, int mi, int s, int us) {
        return CellValue::date_time(*DateTime::from_fields(y, m, d, h, mi, s, us));
    };
    t.append_row(std::vector<CellValue>{CellValue::text("Halden "), CellValue::text("WI"),
                                        CellValue::real(0.055), CellValue::integer(12345),
                                        when(2024, 3, 5, 14, 30, 0, 0), CellValue::text("00123")});
    t.append_row(std::vector<CellValue>{CellValue::text("Marlowe Bend"), CellValue(), CellValue::real(-2.5),
                                        CellValue::integer(-7), when(1999, 12, 31, 23, 59, 59, 250000),
                                        CellValue::text("A-7")});
    // Works out each column's kind from the rows appended so far, so it has to follow the last
    // append_row; the read-back test compares these column kinds.
    t.settle_kinds_from_values();
    return t;
}

TEST(WriteWorkbook, ReadsBackAsTheSameValuesAndKinds) {
    ScratchFolder folder;
    const DataTable table = sample_table();
    write_workbook(table, folder / "tax.xlsx");
    DataTable back = read_workbook(folder / "tax.xlsx");
    // The shape is asserted, not just expected, because the loops below index `back` by the bounds
    // of `table` and would run past a smaller result.
    ASSERT_EQ(back.columns(), table.columns());
    ASSERT_EQ(back.row_count(), table.row_count());
    for (size_t r = 0; r < table.row_count(); ++r)
        for (size_t c = 0; c < table.column_count(); ++c) {
            // Kind and text are checked apart: a number that came back as a text with the same
            // digits would pass a comparison of text alone.
            EXPECT_EQ(back.at(r, c).kind(), table.at(r, c).kind()) << r << "," << c;
            EXPECT_EQ(text_form(back.at(r, c)), text_form(table.at(r, c))) << r << "," << c;
        }
    for (size_t c = 0; c < table.column_count(); ++c)
        EXPECT_EQ(back.column_kind(c), table.column_kind(c)) << c;
}

TEST(WriteWorkbook, WritesOneSheetNamedSheet1) {
    ScratchFolder folder;
    write_workbook(sample_table(), folder / "tax.xlsx");
    XlsxPackage package(folder / "tax.xlsx");
    auto workbook = package.read_part("xl/workbook.xml", 1 << 20);
    ASSERT_TRUE(workbook);
    EXPECT_NE(workbook->find("name=\"Sheet1\""), std::string::npos);
    // The second search starts one character past the first match, so npos means there is no
    // second sheet element. The space in "<sheet " keeps the enclosing "<sheets>" element from
    // counting as one.
    EXPECT_EQ(workbook->find("<sheet ", workbook->find("<sheet ") + 1), std::string::npos);
}

TEST(WriteWorkbook, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    ScratchFolder folder;
    fixture::write_text(folder / "tax.xlsx", "old contents");
    write_workbook(sample_table(), folder / "tax.xlsx");
    // Two rows can only come from sample_table; the old text is not a workbook at all.
    EXPECT_EQ(read_workbook(folder / "tax.xlsx").row_count(), 2u);
    size_t entries = 0;
    // The iterator leaves out "." and "..", so the count is 1 when tax.xlsx stands alone; a
    // leftover temporary file would make it 2.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(WriteWorkbook, FailsWithTheFileNamedAndKeepsTheOldFileWhole) {
    ScratchFolder folder;
    EXPECT_THROW(write_workbook(sample_table(), folder / "no such folder" / "tax.xlsx"), Error);

    // A text longer than a cell can hold makes the write fail before anything is replaced.
    fixture::write_text(folder / "tax.xlsx", "old contents");
    DataTable too_long({"Note"});
    // 40,000 characters, against the 32,767 that an Excel cell can hold.
    too_long.append_row(std::vector<CellValue>{CellValue::text(std::string(40000, 'x'))});
    try {
        write_workbook(too_long, folder / "tax.xlsx");
        // Reached only when the write returns normally. ADD_FAILURE records that without leaving
        // the test, so the check of the old contents still runs.
        ADD_FAILURE() << "an over-long text was written";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find((folder / "tax.xlsx").string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(fixture::read_text(folder / "tax.xlsx"), "old contents");
}

}  // namespace
}  // namespace tallyport
