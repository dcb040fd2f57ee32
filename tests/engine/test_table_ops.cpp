// Selections, grouping, distinct values, sums and the value conversions of the table operations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/table/date_parse.h"
#include "engine/table/error.h"
#include "engine/table/number_text.h"
#include "engine/table/table_ops.h"

namespace tallyport {
namespace {

// Exercises the table operations and the value conversions on tables small enough to check by eye.
// One-letter helpers make the cells, make_table assembles them, and texts_of and column_texts turn
// results into strings that compare in one line. Many tables carry a Line column numbering the
// rows, so an expected list shows which rows were picked and in what order. Two themes return
// throughout: equality between integers, reals, texts and empty cells, and column kinds that
// survive a selection or grouping.
CellValue I(int64_t v) { return CellValue::integer(v); }
CellValue R(double v) { return CellValue::real(v); }
CellValue T(std::string_view v) { return CellValue::text(v); }
const CellValue E;

// One kind is given to all columns and is not worked out from the values. A test that depends on
// the kind of a single column sets it afterwards with set_column_kind.
DataTable make_table(std::vector<std::string> columns, std::vector<std::vector<CellValue>> rows,
                     ColumnKind kind = ColumnKind::Mixed) {
    DataTable table(std::move(columns), kind);
    for (auto& row : rows) table.append_row(std::move(row));
    return table;
}

std::vector<std::string> texts_of(const std::vector<CellValue>& values) {
    std::vector<std::string> out;
    // The marker sets an empty cell apart from a text of no characters in the expected lists.
    for (const auto& v : values) out.push_back(v.is_empty() ? "<empty>" : text_form(v));
    return out;
}

std::vector<std::string> column_texts(const DataTable& table, std::string_view column) {
    std::vector<CellValue> values;
    for (size_t r = 0; r < table.row_count(); ++r) values.push_back(table.at(r, column));
    return texts_of(values);
}

using Texts = std::vector<std::string>;

TEST(RowsWhere, MatchesByValueEqualityInFileOrderAndNeverMatchesEmpty) {
    // The five rows hold an integer, a text and a real form of 5, an empty order and another
    // number. Asking for the integer picks rows 1 and 3, and asking for the text picks row 2
    // alone.
    const DataTable t = make_table({"Order", "Line"},
                                   {{I(5), I(1)}, {T("5"), I(2)}, {R(5.0), I(3)}, {E, I(4)}, {I(6), I(5)}});
    EXPECT_EQ(column_texts(rows_where(t, "Order", I(5)), "Line"), (Texts{"1", "3"}));
    EXPECT_EQ(column_texts(rows_where(t, "Order", T("5")), "Line"), (Texts{"2"}));
    // An empty value does not match even the empty cell on row 4, and the result still has its
    // columns.
    EXPECT_EQ(rows_where(t, "Order", E).row_count(), 0u);
    EXPECT_EQ(rows_where(t, "Order", E).columns(), t.columns());
}

TEST(RowsWhere, SelectionKeepsTheSourceColumnKinds) {
    DataTable t = make_table({"Order", "Qty"}, {{I(1), R(2.0)}, {I(2), R(3.5)}});
    t.set_column_kind(1, ColumnKind::Real);
    const DataTable picked = rows_where(t, "Order", I(1));
    EXPECT_EQ(picked.column_kind(1), ColumnKind::Real);
    EXPECT_TRUE(sum_values(picked, "Qty").is_real());
}

TEST(TableOps, MissingColumnIsAnErrorNamingIt) {
    const DataTable t = make_table({"A"}, {{I(1)}});
    // Column names are case-sensitive.
    EXPECT_FALSE(has_column(t, "a"));
    EXPECT_TRUE(has_column(t, "A"));
    // Each operation runs in its own try block, so one that does not fail is reported and the rest
    // are still checked.
    for (const auto& op : std::vector<std::function<void()>>{
             [&] { rows_where(t, "Missing Col", I(1)); },
             [&] {
                 // The first key column exists, so the failure must come from checking the later
                 // names as well.
                 group_rows(t, {"A", "Missing Col"}, GroupOrder::Ascending, EmptyKeys::Drop);
             },
             [&] { distinct_values(t, "Missing Col", true); },
             [&] { sum_values(t, "Missing Col"); },
             [&] { first_non_empty(t, "Missing Col"); },
             [&] { distinct_rows(t, {"Missing Col"}); },
         }) {
        try {
            op();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("Missing Col"), std::string::npos) << e.what();
        }
    }
}

TEST(GroupRows, AscendingPutsNumbersByValueBeforeTextsByCodePoint) {
    // Sorting gives 7, then 12, then the texts "A-3" and "B1". The real 12.0 on the last row joins
    // the integer 12 instead of forming a fifth group.
    const DataTable t = make_table(
        {"Key", "Line"}, {{I(12), I(1)}, {I(7), I(2)}, {T("B1"), I(3)}, {T("A-3"), I(4)}, {R(12.0), I(5)}});
    const auto groups = group_rows(t, {"Key"}, GroupOrder::Ascending, EmptyKeys::Drop);
    ASSERT_EQ(groups.size(), 4u);
    Texts keys;
    for (const auto& g : groups) keys.push_back(text_form(g.key.at(0)));
    EXPECT_EQ(keys, (Texts{"7", "12", "A-3", "B1"}));
    // Rows within a group stay in file order whatever the order of the groups.
    EXPECT_EQ(column_texts(groups[1].rows, "Line"), (Texts{"1", "5"}));
}

TEST(GroupRows, FirstAppearanceAndEmptyKeys) {
    const DataTable t = make_table({"Cust", "Order", "Line"}, {
                                                                  {T("b"), I(2), I(1)},
                                                                  {T("a"), E, I(2)},
                                                                  {T("b"), I(1), I(3)},
                                                                  {T("a"), E, I(4)},
                                                                  {T("b"), I(2), I(5)},
                                                              });
    const auto dropped = group_rows(t, {"Cust", "Order"}, GroupOrder::FirstAppearance, EmptyKeys::Drop);
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(column_texts(dropped[0].rows, "Line"), (Texts{"1", "5"}));
    EXPECT_EQ(column_texts(dropped[1].rows, "Line"), (Texts{"3"}));

    const auto kept = group_rows(t, {"Cust", "Order"}, GroupOrder::FirstAppearance, EmptyKeys::Keep);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(kept[1].key[1].is_empty());
    EXPECT_EQ(column_texts(kept[1].rows, "Line"), (Texts{"2", "4"}));

    const auto sorted = group_rows(t, {"Cust", "Order"}, GroupOrder::Ascending, EmptyKeys::Drop);
    ASSERT_EQ(sorted.size(), 2u);
    // Both groups have customer "b", so the second key column decides and order 1 comes first.
    EXPECT_EQ(text_form(sorted[0].key[1]), "1");
}

TEST(GroupRows, GroupsKeepTheSourceKindsSoARealColumnSumsAsReal) {
    DataTable t = make_table({"Order", "Qty"}, {{I(1), R(2.0)}, {I(1), R(3.0)}, {I(2), E}});
    t.set_column_kind(0, ColumnKind::Integer);
    t.set_column_kind(1, ColumnKind::Real);
    const auto groups = group_rows(t, {"Order"}, GroupOrder::Ascending, EmptyKeys::Drop);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(text_form(sum_values(groups[0].rows, "Qty")), "5.0");
    // Order 2 has only an empty quantity, and its sum is a real zero: the kind comes from the
    // column and not from the cells that were added.
    EXPECT_EQ(text_form(sum_values(groups[1].rows, "Qty")), "0.0");
    // The same group summed over an integer column gives 1 + 1 as "2", without a decimal.
    EXPECT_EQ(text_form(sum_values(groups[0].rows, "Order")), "2");
}

TEST(DistinctValues, EmptyKeptOnceAtItsFirstPositionOrPassedOver) {
    const DataTable t = make_table({"V"}, {{I(5)}, {E}, {R(5.0)}, {I(6)}, {E}, {T("5")}});
    // The two entries written "5" are the number, which also stands for 5.0, and the text. The
    // second empty cell adds nothing.
    EXPECT_EQ(texts_of(distinct_values(t, "V", true)), (Texts{"5", "<empty>", "6", "5"}));
    EXPECT_EQ(texts_of(distinct_values(t, "V", false)), (Texts{"5", "6", "5"}));
    EXPECT_EQ(count_distinct(t, "V"), 3u);
    // Empty cells do not count as a value, so a column of nothing else has zero distinct values.
    EXPECT_EQ(count_distinct(make_table({"V"}, {{E}, {E}}), "V"), 0u);
}

TEST(SumValues, IntegerForIntegerColumnsRealOtherwise) {
    DataTable ints = make_table({"N"}, {{I(2)}, {I(3)}}, ColumnKind::Integer);
    EXPECT_TRUE(sum_values(ints, "N").is_integer());
    EXPECT_EQ(sum_values(ints, "N").as_integer(), 5);
    // A table with the same columns but no rows still sums to an integer, as there is no cell to
    // take the kind from.
    EXPECT_TRUE(sum_values(DataTable::with_columns_of(ints), "N").is_integer());

    // The empty cell is passed over: 2.0 + 0.5.
    DataTable reals = make_table({"N"}, {{R(2.0)}, {E}, {R(0.5)}}, ColumnKind::Real);
    EXPECT_EQ(text_form(sum_values(reals, "N")), "2.5");
    EXPECT_EQ(text_form(sum_values(DataTable::with_columns_of(reals), "N")), "0.0");
}

TEST(SumValues, FailsNamingTheColumnWhenItHoldsTexts) {
    // The text comes after a number in one table and stands as the only value in the other, so
    // neither the first cell nor a mixture decides the failure.
    for (const auto& table :
         {make_table({"Total"}, {{R(1.5)}, {T("n/a yet")}}), make_table({"Total"}, {{T("abc")}, {E}})}) {
        try {
            sum_values(table, "Total");
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("\"Total\""), std::string::npos) << e.what();
        }
    }
}

TEST(FirstNonEmpty, FirstValueInRowOrder) {
    EXPECT_EQ(text_form(first_non_empty(make_table({"V"}, {{E}, {T("x")}, {T("y")}}), "V")), "x");
    // A column of empty cells gives an empty cell, not an error.
    EXPECT_TRUE(first_non_empty(make_table({"V"}, {{E}}), "V").is_empty());
}

TEST(DistinctRows, FirstRowOfEachCombinationOfTheNamedColumns) {
    DataTable t = make_table({"City", "State", "Other"}, {
                                                             {T("Halden"), T("MN"), I(1)},
                                                             {T("Halden"), T("WI"), I(2)},
                                                             {T("Halden"), T("MN"), I(3)},
                                                             {E, T("MN"), I(4)},
                                                             {E, T("MN"), I(5)},
                                                         });
    t.set_column_kind(2, ColumnKind::Integer);
    // The columns are named in the reverse of the table's order, and the result follows the
    // request.
    const DataTable d = distinct_rows(t, {"State", "City"});
    EXPECT_EQ(d.columns(), (Texts{"State", "City"}));
    EXPECT_EQ(column_texts(d, "State"), (Texts{"MN", "WI", "MN"}));
    EXPECT_EQ(column_texts(d, "City"), (Texts{"Halden", "Halden", "<empty>"}));
    EXPECT_EQ(distinct_rows(t, {"Other"}).column_kind(0), ColumnKind::Integer);
}

TEST(ToDateTime, CommonNotations) {
    struct Case {
        const char* text;
        const char* expected;  // text form, or nullptr for a failure
    };
    // Slashed dates are read month first, so 03/04 is March 4, and day first only where the month
    // cannot fit: 13/04 becomes April 13, while 13/13 fits neither way. At 12:05 am the hour
    // becomes 0, at 12:05 PM it stays 12, and 13:30 PM is refused. A day the calendar lacks, such
    // as February 30, fails, and so does anything left over after the date.
    const Case cases[] = {
        {"2024-03-05", "2024-03-05 00:00:00"},
        {"2024-03-05 14:30", "2024-03-05 14:30:00"},
        {"2024-03-05T14:30:00.5", "2024-03-05 14:30:00.500000"},
        {"2024-03-05 14:30:07", "2024-03-05 14:30:07"},
        {"03/04/2024", "2024-03-04 00:00:00"},
        {"3/4/2024", "2024-03-04 00:00:00"},
        {"03/04/2024 2:30 PM", "2024-03-04 14:30:00"},
        {"03/04/2024 12:05 am", "2024-03-04 00:05:00"},
        {"03/04/2024 12:05PM", "2024-03-04 12:05:00"},
        {"03/04/2024 14:30:15", "2024-03-04 14:30:15"},
        {"13/04/2024", "2024-04-13 00:00:00"},
        {"3/4/24", "2024-03-04 00:00:00"},
        {" 2024-03-05 ", "2024-03-05 00:00:00"},
        {"2024-02-30", nullptr},
        {"13/13/2024", nullptr},
        {"03/04/2024 13:30 PM", nullptr},
        {"2024-03-05 25:00", nullptr},
        {"March 4, 2024", nullptr},
        {"12345", nullptr},
        {"", nullptr},
        {"2024-03-05x", nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = to_date_time(T(c.text));
        if (!c.expected) {
            EXPECT_FALSE(parsed) << c.text;
        } else {
            // Asserted because the parsed value is dereferenced on the next line.
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(text_form(CellValue::date_time(*parsed)), c.expected) << c.text;
        }
    }
    const auto moment = *DateTime::from_fields(2024, 1, 2, 3, 4, 5, 6);
    // A cell that already holds a date-time comes back unchanged, with the fraction of its second.
    EXPECT_EQ(to_date_time(CellValue::date_time(moment)), moment);
    EXPECT_FALSE(to_date_time(E));
    // A plain number is not taken for a date, even one in the range spreadsheets use for day
    // counts.
    EXPECT_FALSE(to_date_time(I(45000)));
}

TEST(ParseNumberText, DecimalNumbersOnly) {
    struct Case {
        const char* text;
        const char* expected;  // text form of the number, or nullptr when it is no number
        // Compared only when a number is expected, so its value in the failing cases has no
        // effect.
        bool integer;
    };
    // The notation decides the kind: "12345.0" and "1e3" are reals although their values are
    // whole. A point needs a digit on at least one side, so "5." and ".5" pass and "." does not.
    // Twenty nines exceed a 64-bit integer and are refused, not turned into a real, and "1e999" is
    // refused as beyond a double.
    const Case cases[] = {
        {"007", "7", true},
        {"-12", "-12", true},
        {"+3", "3", true},
        {" 45 ", "45", true},
        {"1.5", "1.5", false},
        {"5.", "5.0", false},
        {".5", "0.5", false},
        {"1e3", "1000.0", false},
        {"-2.5E-3", "-0.0025", false},
        {"-0.0", "-0.0", false},
        {"12345.0", "12345.0", false},
        {"inf", nullptr, false},
        {"nan", nullptr, false},
        {"0x1A", nullptr, false},
        {"1,000", nullptr, false},
        {"", nullptr, false},
        {".", nullptr, false},
        {"1e", nullptr, false},
        {"- 5", nullptr, false},
        {"$5", nullptr, false},
        {"1 2", nullptr, false},
        {"99999999999999999999", nullptr, false},
        {"1e999", nullptr, false},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_number_text(c.text);
        if (!c.expected) {
            EXPECT_FALSE(parsed) << c.text;
        } else {
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(text_form(*parsed), c.expected) << c.text;
            // The text form alone does not state the kind, so it is checked as well.
            EXPECT_EQ(parsed->is_integer(), c.integer) << c.text;
        }
    }
}

TEST(ToWholeNumber, CutTowardZero) {
    EXPECT_EQ(to_whole_number(I(3)), 3);
    EXPECT_EQ(to_whole_number(R(2.9)), 2);
    // The cut drops the fraction, so -2.9 becomes -2; rounding down would give -3.
    EXPECT_EQ(to_whole_number(R(-2.9)), -2);
    // Texts are parsed as numbers first, blanks around them included, and then cut like any real.
    EXPECT_EQ(to_whole_number(T(" 2.7 ")), 2);
    EXPECT_EQ(to_whole_number(T("-4")), -4);
    EXPECT_FALSE(to_whole_number(T("two")));
    EXPECT_FALSE(to_whole_number(E));
    // 1e19 is above the largest 64-bit integer, about 9.22e18, so there is no whole number to
    // return; the same goes for a value that is not a number.
    EXPECT_FALSE(to_whole_number(R(1e19)));
    EXPECT_FALSE(to_whole_number(R(std::nan(""))));
    EXPECT_FALSE(to_whole_number(CellValue::date_time(*DateTime::from_fields(2024, 1, 1))));
}

}  // namespace
}  // namespace tallyport
