// What Sage 50's Sales Journal import cuts or refuses: every limit at its edge, how the
// values are counted, and that each value of an invoice is listed once.
#include <gtest/gtest.h>

#include "engine/journal/sage_columns.h"
#include "engine/journal/sage_field_limits.h"

namespace tallyport {
namespace {

// A journal of one row, every column empty but the invoice number.
DataTable one_row_journal(const std::string& invoice = "100000555") {
    DataTable journal(sage_column_names());
    // Default cells are empty, so the row starts with nothing that a limit could apply to. The
    // invoice number is set because each issue names the invoice it belongs to.
    std::vector<CellValue> row(SAGE_COLUMN_COUNT);
    row[sage_column("Invoice/CM #")] = CellValue::text(invoice);
    journal.append_row(std::move(row));
    return journal;
}

// Overwrites the cell in the journal's only row, whatever it held, so a test can reuse one journal
// for several values, and can replace the invoice number too.
void put(DataTable& journal, const std::string& column, const CellValue& value) {
    journal.at(0, journal.column_index(column)) = value;
}

// Takes a string and not a char because a piece such as "é" is more than one byte; the result has
// times characters but more bytes.
std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// at_most is the longest length still accepted, counted in characters.
struct LimitCase {
    std::string column;
    size_t at_most;
};

// Written out here rather than read from the engine's table, so that a wrong entry there fails.
const LimitCase TEXT_LIMITS[] = {
    {"Customer ID", 20},
    {"Invoice/CM #", 20},
    {"Customer PO", 20},
    {"Quote #", 13},
    {"Ship to Name", 30},
    {"Ship to Address-Line One", 30},
    {"Ship to Address-Line Two", 30},
    {"Ship to City", 20},
    {"Ship to State", 2},
    {"Ship to Zipcode", 12},
    {"Description", 160},
    {"G/L Account", 15},
};

TEST(SageFieldLimits, EveryTextLimitTakesItsLengthAndListsOneMore) {
    // A limit added to the engine's table without a line in TEXT_LIMITS fails here, just as a
    // wrong number fails in the loop.
    EXPECT_EQ(SAGE_FIELD_LIMITS.size(), std::size(TEXT_LIMITS) + 1);  // and the distributions
    for (const LimitCase& c : TEXT_LIMITS) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(sage_field_limit(c.column), c.at_most);
        // "é" is two bytes: the limit counts characters.
        const std::string longest = repeated("é", c.at_most);
        const std::string too_long = longest + "x";

        DataTable accepted = one_row_journal();
        put(accepted, c.column, CellValue::text(longest));
        // The invoice number's own edge is covered by the next test, with twenty digits.
        if (c.column != "Invoice/CM #") {
            EXPECT_TRUE(check_sage_field_limits(accepted).empty());
        }

        // One character over gives exactly one issue. For Ship to State the value is "ééx": length
        // 3, at most 2, shortened to "éé…". The cut must fall between characters, since one made
        // at a byte count would split an "é".
        DataTable cut = one_row_journal();
        put(cut, c.column, CellValue::text(too_long));
        const auto issues = check_sage_field_limits(cut);
        ASSERT_EQ(issues.size(), 1u);
        EXPECT_EQ(issues[0].column, c.column);
        // When the invoice number itself is too long, the issue still names it in full, so the
        // invoice can be found.
        EXPECT_EQ(issues[0].invoice_number, c.column == "Invoice/CM #" ? too_long : "100000555");
        EXPECT_EQ(issues[0].length, c.at_most + 1);
        EXPECT_EQ(issues[0].at_most, c.at_most);
        EXPECT_EQ(issues[0].shortened, longest + "…");
    }
}

TEST(SageFieldLimits, InvoiceNumberAtItsLimitIsAccepted) {
    EXPECT_TRUE(check_sage_field_limits(one_row_journal(repeated("9", 20))).empty());
}

// This limit is on the number's value and not on its written length: 148 has three characters but
// counts as 148. Since nothing is cut, shortened holds the whole number without an ellipsis.
TEST(SageFieldLimits, DistributionsCountAtMost147) {
    EXPECT_EQ(sage_field_limit("Number of Distributions"), 147u);
    DataTable accepted = one_row_journal();
    put(accepted, "Number of Distributions", CellValue::integer(147));
    EXPECT_TRUE(check_sage_field_limits(accepted).empty());

    DataTable refused = one_row_journal();
    put(refused, "Number of Distributions", CellValue::integer(148));
    const auto issues = check_sage_field_limits(refused);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].column, "Number of Distributions");
    EXPECT_EQ(issues[0].length, 148u);
    EXPECT_EQ(issues[0].shortened, "148");
}

TEST(SageFieldLimits, NumbersCountByTheirWrittenForm) {
    DataTable journal = one_row_journal();
    put(journal, "Ship to Zipcode", CellValue::real(1234567890.0));  // written "1234567890.0": 12
    EXPECT_TRUE(check_sage_field_limits(journal).empty());
    // Written "12345678901.0", which is 13 characters; the first 12 end at the decimal point, so
    // the ellipsis follows it.
    put(journal, "Ship to Zipcode", CellValue::real(12345678901.0));
    ASSERT_EQ(check_sage_field_limits(journal).size(), 1u);
    EXPECT_EQ(check_sage_field_limits(journal)[0].shortened, "12345678901.…");
}

// An integer counts as the characters of its text form, its sign included: one digit more than
// the column takes is one too many, however the number's digits fall.
TEST(SageFieldLimits, IntegersCountTheirDigitsAndSign) {
    struct Case {
        const char* column;
        int64_t value;
        bool listed;
    };
    // The cases come in pairs around an edge. For a limit of 12, twelve nines fit and thirteen
    // digits do not; with a minus sign eleven digits fit and twelve do not. INT64_MIN has no
    // positive counterpart in int64_t, so a digit count that negates the value first would
    // overflow on it.
    const Case cases[] = {
        {"Ship to Zipcode", 0, false},
        {"Ship to Zipcode", 999999999999, false},
        {"Ship to Zipcode", 1000000000000, true},
        {"Ship to Zipcode", -99999999999, false},
        {"Ship to Zipcode", -100000000000, true},
        {"Ship to State", 99, false},
        {"Ship to State", 100, true},
        {"Ship to State", -9, false},
        {"Ship to State", -10, true},
        {"Customer ID", INT64_MAX, false},
        {"Customer ID", INT64_MIN, false},  // "-9223372036854775808": 20
        {"Quote #", 9999999999999, false},
        {"Quote #", INT64_MIN, true},
        {"Quote #", -999999999999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + std::to_string(c.value));
        const CellValue value = CellValue::integer(c.value);
        // The check of a single value and the scan of a whole journal must give the same answer
        // for the same value.
        EXPECT_EQ(exceeds_sage_limit(c.column, value), c.listed);
        DataTable journal = one_row_journal();
        put(journal, c.column, value);
        const auto issues = check_sage_field_limits(journal);
        ASSERT_EQ(issues.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            // std::to_string writes the minus sign too, so the reported length includes it.
            EXPECT_EQ(issues[0].length, std::to_string(c.value).size());
        }
    }
}

TEST(SageFieldLimits, ColumnsWithoutLimitAreNeverListed) {
    DataTable journal = one_row_journal();
    put(journal, "Displayed Terms", CellValue::text(repeated("x", 500)));
    put(journal, "Ship Via", CellValue::text(repeated("x", 500)));
    EXPECT_TRUE(check_sage_field_limits(journal).empty());
    // A column without a limit gives a result that tests false, not a very large number.
    EXPECT_FALSE(sage_field_limit("Displayed Terms"));
}

// The address is too long on all four rows but is listed once for "1-3" and once for "7". The two
// 161-character descriptions differ, so each is listed, while the tax text is within 160. That
// makes 1 + 2 + 1 = 4 issues, in the order of the rows where each value is first met.
TEST(SageFieldLimits, AValueRepeatedOnAnInvoicesRowsIsListedOncePerInvoice) {
    const std::string address = repeated("a", 45);
    DataTable journal(sage_column_names());
    const auto add_row = [&](const std::string& invoice, const std::string& description) {
        std::vector<CellValue> row(SAGE_COLUMN_COUNT);
        row[sage_column("Invoice/CM #")] = CellValue::text(invoice);
        row[sage_column("Ship to Address-Line One")] = CellValue::text(address);
        row[sage_column("Description")] = CellValue::text(description);
        journal.append_row(std::move(row));
    };
    add_row("1-3", "Wisconsin State Sales Tax");
    add_row("1-3", repeated("d", 161));
    add_row("1-3", repeated("e", 161));
    add_row("7", "Wisconsin State Sales Tax");

    const auto issues = check_sage_field_limits(journal);
    ASSERT_EQ(issues.size(), 4u);
    EXPECT_EQ(issues[0].invoice_number, "1-3");
    EXPECT_EQ(issues[0].column, "Ship to Address-Line One");
    EXPECT_EQ(issues[1].column, "Description");
    EXPECT_EQ(issues[2].column, "Description");
    EXPECT_EQ(issues[2].shortened, repeated("e", 160) + "…");
    EXPECT_EQ(issues[3].invoice_number, "7");
    EXPECT_EQ(issues[3].column, "Ship to Address-Line One");
}

// Counts code points in UTF-8, not bytes and not what a reader sees as one sign: "Café ⚠️" is 12
// bytes and 7 code points, the variation selector being one of them, and the clef is four bytes
// but counts once.
TEST(SageFieldLimits, CharacterCountIgnoresContinuationBytes) {
    EXPECT_EQ(character_count(""), 0u);
    EXPECT_EQ(character_count("abc"), 3u);
    EXPECT_EQ(character_count("Café ⚠️"), 7u);  // the emoji and its variation selector
    EXPECT_EQ(character_count("𝄞"), 1u);
}

}  // namespace
}  // namespace tallyport
