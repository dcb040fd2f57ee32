// .xls workbooks made with a spreadsheet program from the descriptions in
// fixtures/xls/make_xls_fixtures.py, each beside its .xlsx twin made from the same description.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/table/data_table.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(TALLYPORT_SOURCE_DIR) / "tests" / "engine" / "fixtures" / "xls";

std::vector<std::string> column_texts(const DataTable& t, size_t c) {
    std::vector<std::string> out;
    for (size_t r = 0; r < t.row_count(); ++r)
        out.push_back(t.at(r, c).is_empty() ? "<empty>" : text_form(t.at(r, c)));
    return out;
}

size_t column_of(const DataTable& t, const std::string& name) {
    for (size_t c = 0; c < t.column_count(); ++c)
        if (t.columns()[c] == name) return c;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// One column per record kind and reading rule; the comment names what the column's cells are.
TEST(XlsFixtures, EveryRecordKindReadsByTheWorkbookRules) {
    const DataTable t = read_workbook(kFixtures / "cells.xls");
    ASSERT_EQ(t.row_count(), 3u) << "formatted blank cells below the data make no row";
    struct Column {
        std::string name;
        ColumnKind kind;
        std::vector<std::string> texts;
    };
    const std::vector<Column> expected{
        {"Order", ColumnKind::Integer, {"12345", "12346", "12347"}},  // RK integers, side by side (MULRK)
        {"Customer",
         ColumnKind::Mixed,
         {"Acme", "Bolt & Co",
          "\xC3\x87"
          "edille \xE2\x82\xAC"}},                                      // shared texts
        {"Amount", ColumnKind::Real, {"12.34", "-0.25", "1000000.0"}},  // RK in hundredths, a number format
        {"Price", ColumnKind::Real, {"3.0", "2.5", "0.1"}},
        {"Big", ColumnKind::Real, {"1234567890123.5", "-98765.4321", "1e+300"}},  // NUMBER records
        {"Note", ColumnKind::Mixed, {"<empty>", "<empty>", "hi"}},  // "N/A" below the header; a blank cell
        {"Order.1", ColumnKind::Integer, {"1", "2", "3"}},          // a repeated header name
        {"Unnamed: 7", ColumnKind::Mixed, {"x", "y", "<empty>"}},   // an empty header cell
        {"Ratio", ColumnKind::Real, {"<empty>", "0.25", "2.0"}},    // formula results; a division by zero
        {"Lookup", ColumnKind::Real, {"<empty>", "<empty>", "<empty>"}},  // #N/A, #REF!, #VALUE! results
        {"Flag", ColumnKind::Integer, {"1", "0", "1"}},                   // TRUE and FALSE
        {"Paid", ColumnKind::Integer, {"1", "0", "1"}},                   // boolean formula results
        // A date format keeps the time of day.
        {"Delivered",
         ColumnKind::DateTime,
         {"2024-03-05 14:24:00", "2024-03-06 12:00:00", "2024-12-31 00:00:00"}},
        {"Due", ColumnKind::DateTime, {"2024-04-04 00:00:00", "<empty>", "2025-01-01 00:00:00"}},  // formulas
        // An elapsed-time format keeps the date: 10.63 days are ten days and some hours.
        {"Hours",
         ColumnKind::DateTime,
         {"1900-01-10 15:07:12", "1900-01-01 12:00:00", "1900-01-01 00:00:00"}},
        {"Start",
         ColumnKind::DateTime,
         {"1899-12-31 08:15:00", "1899-12-31 12:00:00", "1899-12-31 23:59:59.136000"}},
        // Serials 60, 59 and 61 in a date format, as the .xlsx reader makes them.
        {"Leap", ColumnKind::DateTime, {"1900-02-28 00:00:00", "1900-02-28 00:00:00", "1900-03-01 00:00:00"}},
    };
    ASSERT_EQ(t.column_count(), expected.size());
    for (const Column& c : expected) {
        SCOPED_TRACE(c.name);
        const size_t at = column_of(t, c.name);
        EXPECT_EQ(t.column_kind(at), c.kind);
        EXPECT_EQ(column_texts(t, at), c.texts);
    }
}

TEST(XlsFixtures, SheetLayoutAndDateSystem) {
    // Blank rows before the header leave no trace, a blank row between data rows stays, a column
    // beyond Z keeps its place, and the first sheet by position is read.
    const DataTable layout = read_workbook(kFixtures / "layout.xls");
    ASSERT_EQ(layout.column_count(), 29u);
    EXPECT_EQ(layout.columns()[1], "A");
    EXPECT_EQ(layout.columns()[28], "AC");
    EXPECT_EQ(column_texts(layout, 28), (std::vector<std::string>{"29.0", "<empty>", "<empty>"}));
    EXPECT_EQ(column_texts(layout, 1), (std::vector<std::string>{"1", "<empty>", "after a blank row"}));

    const DataTable dates = read_workbook(kFixtures / "dates_1904.xls");
    EXPECT_EQ(column_texts(dates, 0),
              (std::vector<std::string>{"1904-01-01 00:00:00", "2028-03-06 06:00:00"}));
}

TEST(XlsFixtures, LongSharedTextsRunOnIntoContinueRecords) {
    const DataTable t = read_workbook(kFixtures / "long_texts.xls");
    ASSERT_EQ(t.row_count(), 43u);
    for (size_t r = 0; r < 40; ++r) {
        char start[16];
        std::snprintf(start, sizeof start, "Item %03zu ", r);
        ASSERT_EQ(std::string(t.at(r, 0).as_text()), start + std::string(200, 'x'));
    }
    std::string ascii;
    for (int i = 0; i < 1500; ++i) {
        char piece[8];
        std::snprintf(piece, sizeof piece, "%05d ", i);
        ascii += piece;
    }
    std::string wide;
    for (int i = 0; i < 1700; ++i)
        wide +=
            "\xC5\x81\xC3\xB3"
            "d\xC5\xBA ";  // "Łódź "
    EXPECT_EQ(t.at(40, 0).as_text(), ascii);
    EXPECT_EQ(t.at(41, 0).as_text(), wide);
    EXPECT_EQ(t.at(42, 0).as_text(), "after the long ones");
    EXPECT_EQ(text_form(t.at(41, 1)), "8500");
}

// The same description saved as .xls and as .xlsx reads as the same table.
TEST(XlsFixtures, EachReadsCellForCellAsItsXlsxTwin) {
    for (const char* name : {"cells", "long_texts", "layout", "dates_1904"}) {
        SCOPED_TRACE(name);
        const DataTable xls = read_workbook(kFixtures / (std::string(name) + ".xls"));
        const DataTable xlsx = read_workbook(kFixtures / (std::string(name) + ".xlsx"));
        ASSERT_EQ(xls.columns(), xlsx.columns());
        ASSERT_EQ(xls.row_count(), xlsx.row_count());
        for (size_t c = 0; c < xls.column_count(); ++c) {
            EXPECT_EQ(xls.column_kind(c), xlsx.column_kind(c)) << xls.columns()[c];
            EXPECT_EQ(column_texts(xls, c), column_texts(xlsx, c)) << xls.columns()[c];
        }
    }
}

}  // namespace
}  // namespace tallyport
