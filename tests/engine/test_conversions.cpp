// The field conversions and master-data look-ups of the journal.
#include <gtest/gtest.h>

#include "engine/journal/conversion_tables.h"
#include "engine/journal/conversions.h"
#include "engine/journal/lookup_index.h"
#include "engine/journal/sage_columns.h"
#include "engine/table/error.h"

namespace tallyport {
namespace {

// Short cell builders that keep the case tables below readable. The kind chosen matters: in the
// look-ups real(5.0) finds a cell holding num(5), while txt("5") does not.
CellValue num(int64_t v) { return CellValue::integer(v); }
CellValue real(double v) { return CellValue::real(v); }
CellValue txt(std::string_view v) { return CellValue::text(v); }
CellValue when(int y, int mo, int d, int h = 0, int mi = 0) {
    // The result is dereferenced unchecked, so the fields must form a date that from_fields
    // accepts.
    return CellValue::date_time(*DateTime::from_fields(y, mo, d, h, mi));
}

DataTable table(std::vector<std::string> columns, std::vector<std::vector<CellValue>> rows) {
    DataTable t(std::move(columns));
    // Rows keep the order they are written in, which the first-match tests rely on.
    for (auto& r : rows) t.append_row(std::move(r));
    return t;
}

struct DateCase {
    CellValue value;
    std::string expected;
};

// Month and day carry no leading zero, the year has two digits and a time of day is dropped. A
// text is read as a date if it can be, month first with slashes, so 03/04/2024 is 4 March; other
// text comes back unchanged.
TEST(FormatDate, GivesSageShortDateOrTheValuesOwnText) {
    const DateCase cases[] = {
        {when(2009, 1, 7), "1/7/09"},    {when(2024, 12, 31, 23, 59), "12/31/24"},
        {when(2024, 3, 5), "3/5/24"},    {txt("2024-03-05"), "3/5/24"},
        {txt("03/04/2024"), "3/4/24"},   {CellValue(), ""},
        {txt("Next week"), "Next week"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_date(c.value), c.expected) << text_form(c.value);
}

struct ShiftCase {
    CellValue date, days;
    std::string expected;
};

// From 15 December, 16 days reach the 31st and the other 14 give 1/14/25; 2024 is a leap year,
// hence 2/29/24. Zero is tested before the fraction is cut: 0.0 gives empty text, but -0.5 passes,
// cuts to 0 days and gives the date itself. A missing date or day count, unreadable text and a
// result past the calendar's end give empty text instead of an error.
TEST(AddDaysToDate, ShiftsOrGivesEmptyText) {
    const ShiftCase cases[] = {
        {when(2024, 12, 15), num(30), "1/14/25"},
        {when(2024, 2, 28), num(1), "2/29/24"},
        {when(2024, 3, 10), num(-10), "2/29/24"},
        {when(2024, 3, 1), real(10.9), "3/11/24"},  // cut toward zero
        {when(2024, 3, 1), real(-0.5), "3/1/24"},   // not zero, cuts to zero days
        {when(2024, 3, 1), num(0), ""},
        {when(2024, 3, 1), real(0.0), ""},
        {when(2024, 3, 1), CellValue(), ""},
        {CellValue(), num(30), ""},
        {txt("Next week"), num(30), ""},
        {when(9999, 12, 30), num(30), ""},  // past the last date
        {when(2024, 3, 1), num(int64_t(1) << 60), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(add_days_to_date(c.date, c.days), c.expected)
            << text_form(c.date) << " + " << text_form(c.days);
}

// Zero is a value and stays. An empty cell becomes the second argument, or an empty text when none
// is given.
TEST(SafeVal, ReplacesOnlyEmpty) {
    EXPECT_TRUE(values_equal(safe_val(num(0)), num(0)));
    // The value must stay a real, since its text form keeps the ".0" that an integer would lose.
    EXPECT_TRUE(safe_val(real(12345.0)).is_real());
    EXPECT_EQ(text_form(safe_val(real(12345.0))), "12345.0");
    const CellValue fallback = safe_val(CellValue());
    // as_text on the next line presumes a text cell, so a wrong kind stops the test here.
    ASSERT_TRUE(fallback.is_text());
    EXPECT_EQ(fallback.as_text(), "");
    EXPECT_EQ(text_form(safe_val(CellValue(), txt("N/A"))), "N/A");
}

struct RangeCase {
    CellValue first, last;
    std::string expected;
};

// The two are compared as texts from the left: 100000555 and 100000556 share 10000055, leaving 6.
// With nothing shared, as in 99 and 100, the whole second value follows the hyphen; with equal
// values nothing does. The shared part must end between characters: é and è have the same first
// byte in UTF-8, and cutting after it would leave a broken letter.
TEST(AbbreviateTicketRange, KeepsWhatFollowsTheSharedStart) {
    // The accented literals are split because a hex escape swallows any hex digits after it, so a
    // 1 directly behind \xA9 would become part of the escape.
    const RangeCase cases[] = {
        {num(100000555), num(100000556), "100000555-6"},
        {num(100000523), num(100000550), "100000523-50"},
        {num(200000048), num(200000049), "200000048-9"},
        {num(99), num(100), "99-100"},
        {txt("A10"), txt("A9"), "A10-9"},
        {num(100000555), num(100000555), "100000555-"},
        {txt("T\xC3\xA9"
             "1"),
         txt("T\xC3\xA8"
             "2"),
         "T\xC3\xA9"
         "1-\xC3\xA8"
         "2"},  // Té1, Tè2: no half letters
    };
    for (const auto& c : cases) EXPECT_EQ(abbreviate_ticket_range(c.first, c.last), c.expected);
}

// In the cases below the tickets are in ascending order and without repeats.
struct DetailCase {
    CellValue order;
    std::vector<int64_t> tickets;
    std::string expected;
};

// None or one ticket gives the order alone, and an unbroken run adds the count. With gaps, the
// missing numbers are listed if there are at most five and the text stays within 40 characters;
// otherwise the count is set against the span, last - first + 1. So 500, 502 and 510 span 11 with
// 8 missing and give 3/11. The gaps must be counted without walking the span, which can be huge;
// from INT64_MIN to INT64_MAX it is 2^64, one more than an unsigned 64-bit integer holds.
TEST(GetTicketDetail, CountsTicketsAndListsFewGaps) {
    // With this order the listed form would take 30 + 3 + 15 = 48 characters; the same tickets
    // after SHORT take 23 and are listed.
    const std::string order30(30, 'X');
    const DetailCase cases[] = {
        {num(77), {}, "77"},
        {num(77), {100000555}, "77"},
        {num(77), {100000555, 100000556, 100000557}, "77 3"},
        {num(77), {100000555, 100000557}, "77 2 556"},
        {num(77), {100000555, 100000558, 100000561}, "77 3 556,557,559,560"},
        {num(77), {100000500, 100000502, 100000510}, "77 3/11"},
        {num(77), {1, 3}, "77 2 2"},
        {num(77), {1, 3, 5, 7, 9, 11}, "77 6 2,4,6,8,10"},  // five missing: listed
        {num(77), {1, 3, 5, 7, 9, 11, 13}, "77 7/13"},      // six missing: counted
        {real(77.0), {1, 3}, "77.0 2 2"},
        {num(12345), {100000555, 100000557}, "12345 2 556"},
        // 30 characters, " 5 " and four three-digit numbers pass 40 characters.
        {txt(order30), {100000551, 100000553, 100000555, 100000557, 100000559}, order30 + " 5/9"},
        {txt("SHORT"), {100000551, 100000553, 100000555, 100000557, 100000559}, "SHORT 5 552,554,556,558"},
        // A mistyped far-away ticket costs no more than any other order.
        {num(9), {100000555, 100000556, 900000000000000000}, "9 3/899999999899999446"},
        {num(9), {INT64_MIN, INT64_MAX}, "9 2/18446744073709551616"},
    };
    for (const auto& c : cases) EXPECT_EQ(get_ticket_detail(c.order, c.tickets), c.expected) << c.expected;
}

// The first case tells the two measures apart: in bytes it would be 36 + 6 = 42, over the limit,
// and the gaps would not be listed.
TEST(GetTicketDetail, LimitsOnCharactersNotBytes) {
    // 33 characters, three of them two bytes long.
    const std::string longer = std::string(30, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9";
    EXPECT_EQ(get_ticket_detail(txt(longer), {1, 3, 5}), longer + " 3 2,4");   // 33 + 6 = 39
    EXPECT_EQ(get_ticket_detail(txt(longer), {1, 3, 5, 7}), longer + " 4/7");  // 33 + 8 = 41
}

// The sizes catch an entry added or dropped; the look-ups below pin the spelling of some keys and
// what an unknown value gives.
TEST(FixedTables, HoldTheirEntriesExactly) {
    EXPECT_EQ(PRODUCT_ID_MAP.size(), 39u);
    EXPECT_EQ(UOM_MAPPING.size(), 10u);
    EXPECT_EQ(text_form(map_product_id(txt("AIR KILL"))), "Air Kill");
    // The key begins with a small w. Keys are matched by case, and a product that is no key passes
    // through unchanged, which is also why the integer below stays an integer.
    EXPECT_EQ(text_form(map_product_id(txt("w4000BFMPEL"))), "W4000BFMPEL");
    EXPECT_EQ(text_form(map_product_id(txt("W4000BFMPEL"))), "W4000BFMPEL");  // not a key: itself
    EXPECT_EQ(text_form(map_product_id(txt("Air Kill"))), "Air Kill");
    EXPECT_TRUE(map_product_id(num(12)).is_integer());
    EXPECT_EQ(sage_uom(txt("/YQ/ + YDQ")), "yard");
    EXPECT_EQ(sage_uom(txt("EA")), "<Each>");
    EXPECT_EQ(sage_uom(txt("NL")), "");
    // Units are matched by case as well, but an unknown unit gives empty text, not the unit
    // itself.
    EXPECT_EQ(sage_uom(txt("ydq")), "");
    EXPECT_EQ(sage_uom(CellValue()), "");
    EXPECT_EQ(plant_gl_account(txt("Kestrel Falls Plant")), 400);
    EXPECT_EQ(plant_gl_account(txt("Halden Plant")), 403);
    // The trailing blank makes this another name, so it gets 401, the account for a location that
    // is not recognised.
    EXPECT_EQ(plant_gl_account(txt("Halden Plant ")), 401);
    EXPECT_EQ(plant_gl_account(CellValue()), 401);
    EXPECT_EQ(SAGE_COLUMNS.size(), 64u);
    // sage_column turns a name into its position in SAGE_COLUMNS, counted from zero. The next line
    // pins one position, so a column inserted before Amount would fail there.
    EXPECT_EQ(SAGE_COLUMNS[sage_column("Recur Frequency")], "Recur Frequency");
    EXPECT_EQ(sage_column("Amount"), 50u);
}

// Case and blanks count here, unlike in the tax look-up. Two rows hold "Acme Paving" and the upper
// one, AP1, wins. No match gives an empty record, not an error.
TEST(LookupCustomer, MatchesExactlyAndTakesTheFirstRow) {
    const DataTable customers = table({"Customer ID", "Customer Name"}, {{txt("ACME1"), txt("ACME PAVING")},
                                                                         {txt("AP1"), txt("Acme Paving")},
                                                                         {txt("AP2"), txt("Acme Paving")},
                                                                         {txt("N5"), num(5)}});
    EXPECT_TRUE(lookup_customer(txt("Acme paving"), customers).empty());
    EXPECT_TRUE(lookup_customer(txt("Acme Paving "), customers).empty());
    EXPECT_EQ(text_form(lookup_customer(txt("Acme Paving"), customers).get("Customer ID")), "AP1");
    EXPECT_EQ(text_form(lookup_customer(real(5.0), customers).get("Customer ID")), "N5");
    EXPECT_TRUE(lookup_customer(txt("5"), customers).empty());
    EXPECT_TRUE(lookup_customer(CellValue(), customers).empty());
}

// An empty name is answered before the table is looked at, so the missing column goes unnoticed
// until there is a name to search for.
TEST(LookupCustomer, FailsWithoutNameColumnOnlyWhenSearching) {
    const DataTable customers = table({"Customer ID", "Name"}, {{txt("A"), txt("Acme")}});
    EXPECT_TRUE(lookup_customer(CellValue(), customers).empty());
    EXPECT_THROW(lookup_customer(txt("Acme"), customers), Error);
}

// The first two rows are the same city once trimmed, so the result shows which row was taken. The
// number and the blank city are there to be passed over. The e after \x9F has its own literal
// because it is a hex digit.
DataTable tax_mapping() {
    return table({"City", "State", "Sage_Tax_ID"}, {{txt("Halden "), txt("WI"), txt("HAL-TRIMMED")},
                                                    {txt("Halden"), txt("WI"), txt("HAL")},
                                                    {txt("Marlowe Bend"), txt(" wi"), txt("MAR")},
                                                    {num(12), txt("WI"), txt("NUMBER")},
                                                    {txt("   "), txt("MN"), txt("BLANK")},
                                                    {txt("stra\xC3\x9F"
                                                         "e"),
                                                     txt("MN"), txt("STR")}});
}

struct TaxCase {
    CellValue city, state;
    std::string expected_id;  // empty: not found
};

// Only texts take part: neither "12" nor the number 12 finds the numeric city. Upper-casing turns
// ß into SS, so "straße" in the mapping equals "STRASSE"; changing letters one for one would miss
// it.
TEST(LookupTax, MatchesWithoutCaseOrSurroundingBlanksOnBothSides) {
    const DataTable mapping = tax_mapping();
    const TaxCase cases[] = {
        // A mapping cell with a trailing blank is found (it was not, and the order silently
        // fell back to the exempt not-found code while validation passed it).
        {txt("  halden "), txt("wi"), "HAL-TRIMMED"},
        {txt("HALDEN"), txt("WI "), "HAL-TRIMMED"},
        {txt("marlowe bend"), txt("WI"), "MAR"},
        {txt("Halden"), txt("MN"), ""},
        {txt("12"), txt("WI"), ""},  // a number in the mapping never matches
        {num(12), txt("WI"), ""},
        {txt(""), txt("MN"), ""},  // a blank city is no location, even beside a blank cell
        {txt("  "), txt("MN"), ""},
        {txt("STRASSE"), txt("mn"), "STR"},  // Unicode upper-casing on both sides
        {CellValue(), txt("WI"), ""},
        {txt("Halden"), CellValue(), ""},
    };
    for (const auto& c : cases) {
        const RowRecord found = lookup_tax(c.city, c.state, mapping);
        // The record is tested for emptiness before its ID is read, and a miss then compares equal
        // to the empty expected_id.
        EXPECT_EQ(found.empty() ? std::string() : text_form(found.get("Sage_Tax_ID")), c.expected_id)
            << text_form(c.city) << "/" << text_form(c.state);
    }
}

// A mapping cannot be searched if a column is missing or holds no text at all, as with a city
// column of one number and one empty cell. An empty cell as city is answered before that check,
// while an empty text goes through it and throws.
TEST(LookupTax, FailsForUnsearchableMappingButNotForEmptyValues) {
    const DataTable no_state = table({"City", "ST"}, {{txt("Halden"), txt("WI")}});
    const DataTable numeric_city = table({"City", "State"}, {{num(1), txt("WI")}, {CellValue(), txt("WI")}});
    const DataTable empty_state = table({"City", "State"}, {{txt("Halden"), CellValue()}});
    // Pointers keep the three tables from being copied into the list.
    for (const DataTable* mapping : {&no_state, &numeric_city, &empty_state}) {
        EXPECT_THROW(lookup_tax(txt("Halden"), txt("WI"), *mapping), Error);
        EXPECT_THROW(lookup_tax(txt(""), txt("WI"), *mapping), Error);
        EXPECT_TRUE(lookup_tax(CellValue(), txt("WI"), *mapping).empty());
    }
}

// Each row sets up a case of the test below: a repeated ID, an account equal to a plant's, a
// fraction, a text that is no whole number, one with blanks around it, an empty account and a
// numeric ID.
DataTable item_list() {
    return table({"Item ID", "G/L Sales Account"}, {{txt("Own"), num(4100)},
                                                    {txt("Plant"), num(402)},
                                                    {txt("Fraction"), real(4100.9)},
                                                    {txt("Hyphen"), txt("4000-01")},
                                                    {txt("Spaced"), txt(" 4200 ")},
                                                    {txt("Blank"), CellValue()},
                                                    {txt("Air Kill"), num(4300)},
                                                    {txt("Own"), num(9999)},
                                                    {num(7), num(4700)}});
}

struct GlCase {
    CellValue product, location;
    int64_t expected;
};

// The item's own account is used when it reads as a whole number, so 4100.9 gives 4100 and " 4200
// " gives 4200. An item account of 402 is not taken as it stands but gives way to the location's
// account: 400 for Kestrel Falls, 401 for an unknown place. The location also decides when the
// item is unknown or its account is empty or unreadable, such as "4000-01". Of the two "Own" rows
// the first counts.
TEST(GetGlAccount, ItemAccountOrThePlantsAccount) {
    const DataTable items = item_list();
    const GlCase cases[] = {
        {txt("Own"), txt("Kestrel Falls Plant"), 4100},  {txt("Own"), txt("Somewhere"), 4100},
        {txt("Plant"), txt("Kestrel Falls Plant"), 400}, {txt("Plant"), txt("Somewhere"), 401},
        {txt("Plant"), txt("Halden Plant"), 403},        {txt("Fraction"), txt("Halden Plant"), 4100},
        {txt("Hyphen"), txt("Pinecrest Plant"), 402},    {txt("Spaced"), txt("Pinecrest Plant"), 4200},
        {txt("Blank"), txt("Pinecrest Plant"), 402},     {txt("Unknown"), txt("Pinecrest Plant"), 402},
        {txt("AIR KILL"), txt("Pinecrest Plant"), 402},  // the caller maps the spelling first
        {txt("7"), txt("Pinecrest Plant"), 402},         // a text never equals a number
        {num(7), txt("Pinecrest Plant"), 4700},          {CellValue(), txt("Halden Plant"), 403},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_gl_account(c.product, c.location, &items), c.expected) << text_form(c.product);
        // The prepared index must give the same account as the direct search, so both run through
        // each case.
        EXPECT_EQ(ItemIndex(items).gl_account(c.product, c.location), c.expected) << text_form(c.product);
    }
    // A null item list is allowed and leaves the choice to the location, even for an item that the
    // list would hold.
    EXPECT_EQ(get_gl_account(txt("Own"), txt("Halden Plant"), nullptr), 403);
}

// As with customers, an empty product never reaches the list, so a missing Item ID column throws
// only once there is something to search for.
TEST(GetGlAccount, ItemListWithoutItemIdFailsOnlyWhenSearched) {
    const DataTable items = table({"ID", "G/L Sales Account"}, {{txt("Own"), num(4100)}});
    EXPECT_EQ(get_gl_account(CellValue(), txt("Halden Plant"), &items), 403);
    EXPECT_THROW(get_gl_account(txt("Own"), txt("Halden Plant"), &items), Error);
    // A missing account column is no error: the item is found without an account and the
    // location's 402 is used.
    const DataTable no_account = table({"Item ID"}, {{txt("Own")}});
    EXPECT_EQ(get_gl_account(txt("Own"), txt("Pinecrest Plant"), &no_account), 402);
}

// A real is cut to its whole part, but a text must be a whole number once trimmed, so "2.0" is
// refused although real 2.9 gives 2.
TEST(ReadWholeNumber, AcceptsNumbersAndWholeNumberTexts) {
    EXPECT_EQ(read_whole_number(num(2)), 2);
    EXPECT_EQ(read_whole_number(real(2.9)), 2);
    EXPECT_EQ(read_whole_number(txt(" 2 ")), 2);
    EXPECT_EQ(read_whole_number(txt("two")), std::nullopt);
    EXPECT_EQ(read_whole_number(txt("2.0")), std::nullopt);
    EXPECT_EQ(read_whole_number(CellValue()), std::nullopt);
    // Infinity has no whole part, and converting it to an integer type is undefined in C++, so it
    // has to be turned away before any cast.
    EXPECT_EQ(read_whole_number(real(std::numeric_limits<double>::infinity())), std::nullopt);
}

}  // namespace
}  // namespace tallyport
