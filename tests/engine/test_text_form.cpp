// The one rule by which a value becomes text, and the equality and order of the table operations.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/table/cell_value.h"

namespace tallyport {
namespace {

struct RealCase {
    double value;
    const char* text;
};

// The cases sit on both edges of the positional range: 0.0001 and 9999999999999998.0 stay
// positional, while 1e-05 and 1e16 switch to an exponent of at least two digits.
TEST(TextForm, RealsAreShortestRoundTripWithPositionalRange) {
    const RealCase cases[] = {
        {25.0, "25.0"},
        {12345.0, "12345.0"},
        {0.5, "0.5"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e16, "1e+16"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {-1234.5, "-1234.5"},
        {1.5e-07, "1.5e-07"},
        {2.5e+100, "2.5e+100"},
        {1e-300, "1e-300"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_form(CellValue::real(c.value)), c.text) << "value " << c.value;
}

TEST(TextForm, IntegersEmptyAndTexts) {
    EXPECT_EQ(text_form(CellValue::integer(121)), "121");
    EXPECT_EQ(text_form(CellValue::integer(-5)), "-5");
    EXPECT_EQ(text_form(CellValue::integer(0)), "0");
    // INT64_MIN has no positive counterpart in 64 bits, so code that negates first and then prints
    // the digits would overflow here.
    EXPECT_EQ(text_form(CellValue::integer(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(text_form(CellValue()), "");
    EXPECT_EQ(text_form(CellValue::text(" 007 ")), " 007 ");
    EXPECT_EQ(text_form(CellValue::text("")), "");
}

TEST(TextForm, DateTimesShowAFractionOnlyWhenTheSecondsHaveOne) {
    EXPECT_EQ(text_form(CellValue::date_time(*DateTime::from_fields(2024, 3, 5, 14, 30, 0))),
              "2024-03-05 14:30:00");
    EXPECT_EQ(text_form(CellValue::date_time(*DateTime::from_fields(2024, 3, 5))), "2024-03-05 00:00:00");
    EXPECT_EQ(text_form(CellValue::date_time(*DateTime::from_fields(2024, 3, 5, 14, 30, 0, 500000))),
              "2024-03-05 14:30:00.500000");
    // Year 999 is padded to four digits and one microsecond to six, so the texts keep fixed
    // columns.
    EXPECT_EQ(text_form(CellValue::date_time(*DateTime::from_fields(999, 12, 31, 23, 59, 59, 1))),
              "0999-12-31 23:59:59.000001");
}

TEST(ValueEquality, NumbersByValueNeverEqualToTexts) {
    EXPECT_TRUE(values_equal(CellValue::integer(5), CellValue::real(5.0)));
    // Equal values must hash alike; otherwise a hashed lookup for 5.0 would miss a key stored as
    // 5.
    EXPECT_EQ(hash_value(CellValue::integer(5)), hash_value(CellValue::real(5.0)));
    EXPECT_FALSE(values_equal(CellValue::integer(5), CellValue::text("5")));
    EXPECT_FALSE(values_equal(CellValue::real(5.5), CellValue::integer(5)));
    EXPECT_FALSE(values_equal(CellValue::text("abc"), CellValue::text("ABC")));
    EXPECT_FALSE(values_equal(CellValue::text("abc"), CellValue::text("abc ")));
    EXPECT_FALSE(values_equal(CellValue(), CellValue::text("")));
    EXPECT_TRUE(values_equal(CellValue(), CellValue()));
    // Texts by their characters, whether a copy shares them or they are stored twice.
    const CellValue stored = CellValue::text("Fuel Surcharge");
    const CellValue copy = stored;  // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
    EXPECT_TRUE(values_equal(stored, copy));
    EXPECT_TRUE(values_equal(stored, CellValue::text("Fuel Surcharge")));
    EXPECT_FALSE(values_equal(stored, CellValue::text("Fuel Surcharges")));
    EXPECT_TRUE(values_equal(CellValue::text(""), CellValue::text("")));
    // Equal although their texts differ: text_form keeps the sign and gives "0.0" and "-0.0".
    EXPECT_TRUE(values_equal(CellValue::real(0.0), CellValue::real(-0.0)));
    EXPECT_TRUE(values_equal(CellValue::date_time(*DateTime::from_fields(2024, 1, 2)),
                             CellValue::date_time(*DateTime::from_fields(2024, 1, 2))));
}

TEST(ValueOrder, NumbersBeforeTextsAndTextsByCodePoint) {
    // Texts are not read as numbers: the first characters decide, and '1' sorts before '9'.
    EXPECT_LT(compare_values(CellValue::text("10"), CellValue::text("9")), 0);
    EXPECT_LT(compare_values(CellValue::text("Zebra"), CellValue::text("apple")), 0);
    EXPECT_LT(compare_values(CellValue::integer(7), CellValue::real(12.5)), 0);
    EXPECT_LT(compare_values(CellValue::integer(1000), CellValue::text("1")), 0);
    // The kind decides before the size does, so even 1e300 sorts ahead of the text "1".
    EXPECT_GT(compare_values(CellValue::text("1"), CellValue::real(1e300)), 0);
    EXPECT_EQ(compare_values(CellValue::integer(5), CellValue::real(5.0)), 0);
    // Code point order, not UTF-16 order: U+FF5E sorts before U+1F600.
    EXPECT_LT(compare_values(CellValue::text("\xEF\xBD\x9E"), CellValue::text("\xF0\x9F\x98\x80")), 0);
    EXPECT_LT(compare_values(CellValue::date_time(*DateTime::from_fields(2023, 12, 31, 23, 59)),
                             CellValue::date_time(*DateTime::from_fields(2024, 1, 1))),
              0);
}

}  // namespace
}  // namespace tallyport
