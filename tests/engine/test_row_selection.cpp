// Grouping and sums over row positions agree with the table operations they stand in for.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/table/error.h"
#include "engine/table/row_selection.h"
#include "engine/table/table_ops.h"

namespace tallyport {
namespace {

CellValue num(int64_t v) { return CellValue::integer(v); }
CellValue real(double v) { return CellValue::real(v); }
CellValue txt(std::string_view v) { return CellValue::text(v); }

// Id repeats the row's position, so groups read back as ids can be compared directly with groups
// of positions. Rows added here must keep Id equal to the row number.
DataTable keyed_table() {
    DataTable t({"Id", "Key", "Second"});
    // 7 and 7.0 sit in rows 2 and 5 to meet in one group, while "A-3" and "a-3" must stay apart;
    // rows 3 and 8 have no key.
    const CellValue keys[] = {num(12),   txt("B1"), num(7),     CellValue(), txt("A-3"),
                              real(7.0), num(12),   txt("a-3"), CellValue(), txt("B1")};
    const CellValue seconds[] = {num(1), CellValue(), num(1),   num(2), CellValue(),
                                 num(1), num(2),      txt("x"), num(2), CellValue()};
    for (int64_t i = 0; i < int64_t(std::size(keys)); ++i)
        t.append_row(std::vector<CellValue>{num(i), keys[i], seconds[i]});
    return t;
}

std::vector<std::vector<int64_t>> ids_of(const std::vector<RowGroup>& groups) {
    std::vector<std::vector<int64_t>> out;
    for (const auto& g : groups) {
        // The group is opened before its rows are read, so a group without rows would show up as
        // an empty list and fail the comparison.
        out.emplace_back();
        for (size_t r = 0; r < g.rows.row_count(); ++r)
            out.back().push_back(g.rows.at(r, size_t(0)).as_integer());
    }
    return out;
}

// Positions need no lookup in the table: in these tests a position is the row's Id, so both
// overloads give comparable lists.
std::vector<std::vector<int64_t>> ids_of(const std::vector<RowPositions>& groups) {
    std::vector<std::vector<int64_t>> out;
    for (const auto& g : groups) out.emplace_back(g.begin(), g.end());
    return out;
}

// Every order, empty-key rule and key (one column, two) the groupings are compared under.
template <class Check>
void for_each_grouping(const DataTable& t, Check check) {
    for (auto order : {GroupOrder::Ascending, GroupOrder::FirstAppearance}) {
        for (auto empty : {EmptyKeys::Drop, EmptyKeys::Keep}) {
            for (const std::vector<std::string>& names :
                 {std::vector<std::string>{"Key"}, std::vector<std::string>{"Key", "Second"}}) {
                std::vector<size_t> columns;
                // group_rows takes column names and group_positions takes indexes; both are
                // derived from one list so that the two calls group by the same key.
                for (const auto& n : names) columns.push_back(t.column_index(n));
                check(names, columns, order, empty);
            }
        }
    }
}

TEST(GroupPositions, AgreesWithGroupRows) {
    const DataTable t = keyed_table();
    const RowPositions all = all_rows(t);
    for_each_grouping(t, [&](const std::vector<std::string>& names, const std::vector<size_t>& columns,
                             GroupOrder order, EmptyKeys empty) {
        EXPECT_EQ(ids_of(group_positions(t, all, columns, order, empty)),
                  ids_of(group_rows(t, names, order, empty)));
    });
    const size_t key[] = {1};
    // Ascending puts numbers before texts and capitals before small letters: 7, 12, "A-3", "B1",
    // "a-3". Rows 3 and 8 are dropped for their empty key.
    EXPECT_EQ(ids_of(group_positions(t, all, key, GroupOrder::Ascending, EmptyKeys::Drop)),
              (std::vector<std::vector<int64_t>>{{2, 5}, {0, 6}, {4}, {1, 9}, {7}}));
}

// Groups found the slow way: each row joins the first group whose first row has an equal key.
std::vector<std::vector<int64_t>> groups_by_scanning(const DataTable& t, const std::vector<size_t>& columns,
                                                     EmptyKeys empty) {
    std::vector<std::vector<int64_t>> groups;
    std::vector<size_t> firsts;
    for (size_t r = 0; r < t.row_count(); ++r) {
        const auto cells_equal = [&](size_t a, size_t b) {
            return std::all_of(columns.begin(), columns.end(),
                               [&](size_t c) { return values_equal(t.at(a, c), t.at(b, c)); });
        };
        // One empty cell among the key columns is enough to drop the row, even when the other key
        // cell is filled.
        if (empty == EmptyKeys::Drop &&
            std::any_of(columns.begin(), columns.end(), [&](size_t c) { return t.at(r, c).is_empty(); }))
            continue;
        // firsts and groups grow together, so g indexes both; g equal to firsts.size() means that
        // no earlier group has this key.
        size_t g = 0;
        while (g < firsts.size() && !cells_equal(firsts[g], r)) ++g;
        if (g == firsts.size()) {
            firsts.push_back(r);
            groups.emplace_back();
        }
        groups[g].push_back(t.at(r, size_t(0)).as_integer());
    }
    return groups;
}

// Past a few keys the grouping switches from comparing keys in turn to hashing them: equal keys
// (7 and 7.0, the same text) must meet in one group on both sides of the switch.
TEST(GroupPositions, ManyKeysGroupAsTheTableOperationsDo) {
    DataTable t({"Id", "Key", "Second"});
    for (int64_t i = 0; i < 600; ++i) {
        // 37 and 53 share no factor, so k takes all 53 values in every 53 rows, in mixed order.
        // For example, i = 1 gives 37 and the real 37.0, i = 2 gives 21 as an integer, and i = 3
        // gives 5 and the text "k5".
        const int64_t k = (i * 37) % 53;
        CellValue key = k % 3 == 0   ? num(k)
                        : k % 3 == 1 ? real(double(k))
                                     : txt("k" + std::to_string(k % 11));
        if (i % 29 == 0) key = CellValue();
        // Second alternates between 1 and 1.0, which are equal, so the two-column key must give
        // the same groups as Key alone.
        t.append_row(std::vector<CellValue>{num(i), key, i % 2 ? num(1) : real(1.0)});
    }
    // Integers and equal reals under one key: 6 as the integer in one row, the real in another.
    t.append_row(std::vector<CellValue>{num(600), real(6.0), num(1)});
    const RowPositions all = all_rows(t);
    for_each_grouping(t, [&](const std::vector<std::string>& names, const std::vector<size_t>& columns,
                             GroupOrder order, EmptyKeys empty) {
        EXPECT_EQ(ids_of(group_positions(t, all, columns, order, empty)),
                  ids_of(group_rows(t, names, order, empty)));
        // The scan numbers its groups as their first rows turn up, so its result can't be compared
        // with the ascending order.
        if (order == GroupOrder::FirstAppearance) {
            EXPECT_EQ(ids_of(group_positions(t, all, columns, order, empty)),
                      groups_by_scanning(t, columns, empty));
        }
    });
    const size_t key[] = {1};
    std::vector<CellValue> distinct = distinct_non_empty_at(t, all, 1);
    const std::vector<CellValue> expected = distinct_values(t, "Key", false);
    // Sizes must match before the loop indexes both lists. The keys make 47 distinct values: 18
    // integers, 18 reals and 11 texts, with 6.0 joining the integer 6.
    ASSERT_EQ(distinct.size(), expected.size());
    for (size_t i = 0; i < distinct.size(); ++i) EXPECT_TRUE(values_equal(distinct[i], expected[i])) << i;
    EXPECT_EQ(first_rows_of_keys_at(t, all, key, EmptyKeys::Drop).size(), count_distinct(t, "Key"));
}

// Rows mostly come in runs of one key, and the row before is looked at first: a run must join
// its key's group however the key is spelled (7, 7.0), when the key comes back after other runs,
// and on both sides of the switch to hashing.
TEST(GroupPositions, RunsOfOneKeyJoinTheirGroup) {
    struct Case {
        const char* name;
        int64_t keys;    // distinct keys the runs cycle through
        int64_t run;     // rows in a run
        int64_t stride;  // how far the key moves from one run to the next
    };
    const Case cases[] = {
        {"few keys, short runs", 5, 2, 1},
        {"few keys coming back out of turn", 7, 3, 3},
        {"many keys, long runs", 40, 5, 1},
        {"many keys coming back out of turn", 40, 3, 17},
    };
    for (const Case& c : cases) {
        DataTable t({"Id", "Key", "Second"});
        int64_t id = 0;
        for (int64_t run = 0; run < 4 * c.keys; ++run) {
            const int64_t k = (run * c.stride) % c.keys;
            for (int64_t i = 0; i < c.run; ++i, ++id) {
                // The same key spelled as an integer and as a real, and now and then empty.
                CellValue key = k % 4 == 3 ? txt("k" + std::to_string(k)) : i % 2 ? real(double(k)) : num(k);
                if (k == 2 && i == 1) key = CellValue();
                t.append_row(std::vector<CellValue>{num(id), key, k % 5 == 1 && i == 0 ? num(2) : num(1)});
            }
        }
        const RowPositions all = all_rows(t);
        for_each_grouping(t, [&](const std::vector<std::string>& names, const std::vector<size_t>& columns,
                                 GroupOrder order, EmptyKeys empty) {
            EXPECT_EQ(ids_of(group_positions(t, all, columns, order, empty)),
                      ids_of(group_rows(t, names, order, empty)))
                << c.name;
            if (order == GroupOrder::FirstAppearance) {
                EXPECT_EQ(ids_of(group_positions(t, all, columns, order, empty)),
                          groups_by_scanning(t, columns, empty))
                    << c.name;
            }
        });
    }
}

TEST(SumPositions, KeepsTheColumnKindAndRejectsTexts) {
    DataTable t({"Whole", "Fraction", "Mixed"});
    t.append_row(std::vector<CellValue>{num(2), real(0.5), num(1)});
    t.append_row(std::vector<CellValue>{num(3), CellValue(), txt("x")});
    // The kinds are set by hand because the sums below depend on them, above all where no cell
    // holds a number.
    t.set_column_kind(0, ColumnKind::Integer);
    t.set_column_kind(1, ColumnKind::Real);
    const RowPositions both = {0, 1};
    const CellValue whole = sum_positions(t, both, 0, "order 1");
    ASSERT_TRUE(whole.is_integer());
    EXPECT_EQ(whole.as_integer(), 5);
    // Row 1 has an empty Fraction, which is skipped rather than rejected, so the column's kind
    // alone decides the type of the zero.
    const CellValue none = sum_positions(t, RowPositions{1}, 1, "order 1");
    ASSERT_TRUE(none.is_real());  // nothing summed in a real column: the real 0
    EXPECT_EQ(none.as_real(), 0.0);
    // The 1 in row 0 can be summed; the text "x" in row 1 must stop the sum instead of being
    // passed over.
    EXPECT_THROW(sum_positions(t, both, 2, "order 1"), Error);
    EXPECT_TRUE(values_equal(sum_positions(t, both, 0, "order 1"), sum_values(t, "Whole")));
}

}  // namespace
}  // namespace tallyport
