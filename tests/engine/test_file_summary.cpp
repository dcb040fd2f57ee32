// The export summary of the drop zone: counts, the date line, the money line and the fall-backs.
#include <gtest/gtest.h>

#include "engine/run/file_summary.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;

// Builds small export sheets, writes them as workbooks and compares the summary text, which has up
// to three lines: counts, dates and total. A missing column turns its count into N/A or drops its
// line, while a file that exists but cannot be read gives a text with a fixed prefix.
// read_export_summary is checked against get_file_summary for the same text, and for the failure
// flag and the snapshot it adds.
class FileSummaryTest : public ::testing::Test {
protected:
    // Every call overwrites the same workbook, so a case reads only the sheet just written.
    std::string summary_of(const Sheet& sheet) {
        const auto path = folder / "export.xlsx";
        write_sheet(path, sheet);
        return get_file_summary(path);
    }
    ScratchFolder folder;
};

// Two orders across a year end, one row void, a negative total.
Sheet two_orders() {
    // The first two rows keep the default total of 1055, so the sum is 1055 + 1055 - 20000.25 +
    // 500 = -17390.25, which comes out right only with the void row included.
    std::vector<ExportLine> lines(4);
    // The earliest date sits in the second row and the latest in the third, so taking the first
    // and last rows would give a wrong range.
    lines[0].dispatch_date = date(2025, 12, 30);
    lines[1].ticket = num(100000556);
    lines[1].dispatch_date = date(2025, 12, 29);
    lines[2].order = num(5002);
    lines[2].ticket = num(100000557);
    lines[2].customer = txt("Birch Builders");
    lines[2].dispatch_date = date(2026, 1, 2);
    lines[2].total = real(-20000.25);
    lines[3].order = num(5002);
    lines[3].ticket = num(100000558);
    lines[3].status = txt("Void");  // voided rows count like every other
    lines[3].total = real(500.0);
    lines[3].dispatch_date = date(2025, 12, 31);
    return export_sheet(lines);
}

TEST_F(FileSummaryTest, CountsDateRangeAndTotal) {
    EXPECT_EQ(summary_of(two_orders()),
              "📋 2 invoices  •  4 tickets  •  2 customers\n📅 12/29/25 - 01/02/26\n💰 $-17,390.25");
}

TEST_F(FileSummaryTest, MissingColumnsAndEmptyCells) {
    struct Case {
        const char* what;
        std::function<Sheet()> sheet;
        std::string expected;
    } cases[] = {
        {"no Order column", [] { return export_sheet({ExportLine{}}).without("Order"); },
         "📋 N/A invoices  •  1 tickets  •  1 customers\n📅 03/03/25\n💰 $1,055.00"},
        {"no Total column", [] { return export_sheet({ExportLine{}}).without("Total"); },
         "📋 1 invoices  •  1 tickets  •  1 customers\n📅 03/03/25"},
        {"Total column without values",
         [] {
             // Empty totals add nothing, but the column exists, so the money line stays. The two
             // identical rows count once in each figure.
             ExportLine l;
             l.total = CellValue();
             return export_sheet({l, l});
         },
         "📋 1 invoices  •  1 tickets  •  1 customers\n📅 03/03/25\n💰 $0.00"},
        {"no readable date",
         [] {
             // Neither cell yields a date, so the date line is left out, while both totals still
             // add up to 2110.
             ExportLine l;
             l.dispatch_date = txt("someday");
             ExportLine m;
             m.dispatch_date = CellValue();
             return export_sheet({l, m});
         },
         "📋 1 invoices  •  1 tickets  •  1 customers\n💰 $2,110.00"},
        {"no Ticket, Customer or Dispatch Date",
         [] {
             return export_sheet({ExportLine{}})
                 .without("Ticket")
                 .without("Customer")
                 .without("Dispatch Date");
         },
         "📋 1 invoices  •  N/A tickets  •  N/A customers\n💰 $1,055.00"},
        {"dates written as text",
         [] {
             // Text in year-month-day form is read as a date and widens the range that starts at
             // the default row's 03/03/25.
             ExportLine l;
             l.dispatch_date = txt("2025-03-04");
             return export_sheet({ExportLine{}, l});
         },
         "📋 1 invoices  •  1 tickets  •  1 customers\n📅 03/03/25 - 03/04/25\n💰 $2,110.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(summary_of(c.sheet()), c.expected);
    }
}

TEST_F(FileSummaryTest, NothingToReadGivesEmptyOrTheReadError) {
    EXPECT_EQ(get_file_summary(""), "");
    EXPECT_EQ(get_file_summary(folder / "absent.xlsx"), "");
    // A folder exists, so unlike the absent file above it is reported as a read error. rfind from
    // position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(get_file_summary(folder.path()).rfind("Could not read file: ", 0), 0u);
    write_text(folder / "broken.xlsx", "not a workbook");
    const std::string broken = get_file_summary(folder / "broken.xlsx");
    EXPECT_EQ(broken.rfind("Could not read file: ", 0), 0u);
    // The text has to go on after the prefix, so that some reason is given.
    EXPECT_GT(broken.size(), std::string("Could not read file: ").size());
}

TEST_F(FileSummaryTest, TheSummaryTellsAFailureApartAndKeepsTheTableItRead) {
    write_text(folder / "broken.xlsx", "not a workbook");
    const ExportSummary broken = read_export_summary(folder / "broken.xlsx");
    EXPECT_TRUE(broken.failed);
    EXPECT_EQ(broken.snapshot, nullptr);
    EXPECT_EQ(broken.text, get_file_summary(folder / "broken.xlsx"));

    const ExportSummary absent = read_export_summary(folder / "absent.xlsx");
    EXPECT_FALSE(absent.failed);  // nothing there yet is no failure: the path is only chosen
    EXPECT_EQ(absent.text, "");

    const auto path = folder / "export.xlsx";
    // Two identical rows show that the snapshot keeps the rows as read, not the distinct values
    // that are counted.
    write_sheet(path, export_sheet({ExportLine{}, ExportLine{}}));
    const ExportSummary read = read_export_summary(path);
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.text, get_file_summary(path));
    // Stops the test here if there is no snapshot, as the next line dereferences it.
    ASSERT_NE(read.snapshot, nullptr);
    EXPECT_EQ(read.snapshot->table().row_count(), 2u);
    // The run takes this read while the file is unchanged.
    EXPECT_EQ(current_export(path, read.snapshot), read.snapshot);
}

TEST_F(FileSummaryTest, ATotalMixingNumbersAndTextIsAReadError) {
    ExportLine l;
    // One text among the numbers turns the whole summary into an error; the counts are not shown
    // without a money line.
    l.total = txt("lots");
    EXPECT_EQ(summary_of(export_sheet({ExportLine{}, l})).rfind("Could not read file: ", 0), 0u);
}

}  // namespace
}  // namespace tallyport
