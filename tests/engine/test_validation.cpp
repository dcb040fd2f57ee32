// The check of a billing export against the mapping files: which customers, products and
// delivery locations are reported, in which order, and what stops the check.
#include <gtest/gtest.h>

#include "engine/table/error.h"
#include "engine/validation/validation.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;

// Column titles for sheets without locations; each row lists its cells in this order. Status comes
// last and is optional: a sheet that lacks it is still checked, with no row filtered as void.
const std::vector<std::string> BASIC = {"Order", "Customer", "Product ID", "Product Name", "Status"};

// Each test gets a fresh fixture, so the files it writes or overwrites never reach another test. A
// test builds a Sheet in memory, and check() writes it out as a workbook and runs the validation
// on the files, so reading them is covered too.
class ValidationTest : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in order of declaration.
    ScratchFolder folder;
    std::filesystem::path export_file = folder / "export.xlsx";
    std::filesystem::path customers = folder / "customers.CSV";
    std::filesystem::path items = folder / "items.CSV";
    // Only a path until write_tax() is called; a test that passes it to check() has to write the
    // file first.
    std::filesystem::path tax = folder / "tax.xlsx";

    void SetUp() override {
        write_text(customers, "Customer ID,Customer Name\nACME,Acme Paving\nBIRCH,Birch Builders\n");
        // The two text IDs make Item ID a mixed column, so 1234 is held here as text. Cement is
        // spelled in mixed case so that an export's CEMENT matches only by way of the spelling
        // table.
        write_text(items, "Item ID,G/L Sales Account\nCONC,402\nCement,4100\n1234,4100\n");
    }

    // Writes the export again on every call, so one test can check the same sheet against several
    // mapping files in turn. An empty tax_file means that no tax mapping is given.
    ValidationReport check(const Sheet& sheet, const std::filesystem::path& item_file,
                           const std::filesystem::path& tax_file = {}) {
        write_sheet(export_file, sheet);
        return validate_billing_data(export_file, customers, item_file, tax_file);
    }
    ValidationReport check(const Sheet& sheet) { return check(sheet, items); }

    void write_tax(const std::vector<std::string>& columns, const std::vector<std::vector<CellValue>>& rows) {
        write_sheet(tax, Sheet{columns, rows});
    }
};

// Text forms drop the kind of a value: the number 1234 and the text 1234 look the same here. A
// test that cares about the kind must look at the cell itself.
std::vector<std::string> texts(const std::vector<CellValue>& values) {
    std::vector<std::string> out;
    for (const auto& v : values) out.push_back(text_form(v));
    return out;
}

// Joins each pair with a bar: ID and name for products, city and state for tax locations.
std::vector<std::string> pair_texts(const std::vector<std::pair<CellValue, CellValue>>& pairs) {
    std::vector<std::string> out;
    for (const auto& [a, b] : pairs) out.push_back(text_form(a) + "|" + text_form(b));
    return out;
}

// Customer and product are both unknown to the lists, so either row would be reported if it were
// not dropped as void first.
TEST_F(ValidationTest, AllVoidExportPassesWithNothingToReport) {
    Sheet sheet{BASIC,
                {{num(1), txt("Nobody"), txt("XX"), txt("x"), txt("Void")},
                 {num(2), txt("Nobody"), txt("XX"), txt("x"), txt("VOID")}}};
    ValidationReport report = check(sheet);
    EXPECT_TRUE(report.valid);
    EXPECT_TRUE(report.missing_customers.empty());
    EXPECT_TRUE(report.missing_products.empty());
    EXPECT_EQ(report.total_orders, 0);
}

// Status is absent from this sheet too, yet the message does not name it, which pins down that it
// is optional.
TEST_F(ValidationTest, MissingColumnsAreNamedInTheirListOrder) {
    Sheet sheet{{"Customer", "Product ID"}, {{txt("Acme Paving"), txt("CONC")}}};
    try {
        check(sheet);
        // Reached only when check() does not throw; it records the failure and leaves the test.
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "CMD file is missing required columns: Order, Product Name\n\n"
                  "This doesn't look like a valid CMD billing export.");
    }
}

// The customers are unknown on purpose, so the names reported show which rows stayed. " void"
// keeps its leading space after lower-casing, so it differs from "void" and its row stays, as does
// the row with an empty status.
TEST_F(ValidationTest, VoidFilterLowerCasesButDoesNotTrim) {
    Sheet sheet{BASIC,
                {{num(1), txt("Void One"), txt("CONC"), txt("a"), txt("vOiD")},
                 {num(2), txt("Spaced Void"), txt("CONC"), txt("a"), txt(" void")},
                 {num(3), txt("No Status"), txt("CONC"), txt("a"), CellValue()}}};
    ValidationReport report = check(sheet);
    EXPECT_EQ(texts(report.missing_customers), (std::vector<std::string>{"Spaced Void", "No Status"}));
    EXPECT_EQ(report.total_orders, 2);
}

// A trailing space or a different case makes another customer, reported as spelled in the export.
// The second Zed Corp adds nothing, and an empty customer is skipped.
TEST_F(ValidationTest, CustomersMatchExactlyInOrderOfFirstAppearance) {
    Sheet sheet{BASIC,
                {{num(1), txt("Zed Corp"), txt("CONC"), txt("a"), CellValue()},
                 {num(2), txt("Acme Paving "), txt("CONC"), txt("a"), CellValue()},
                 {num(3), txt("Zed Corp"), txt("CONC"), txt("a"), CellValue()},
                 {num(4), txt("acme paving"), txt("CONC"), txt("a"), CellValue()},
                 {num(5), CellValue(), txt("CONC"), txt("a"), CellValue()},
                 {num(6), txt("Acme Paving"), txt("CONC"), txt("a"), CellValue()}}};
    ValidationReport report = check(sheet);
    EXPECT_EQ(texts(report.missing_customers),
              (std::vector<std::string>{"Zed Corp", "Acme Paving ", "acme paving"}));
    EXPECT_FALSE(report.valid);
}

TEST_F(ValidationTest, ProductsGoThroughTheSpellingTableAndCompareByKind) {
    // 1234 as a number never equals the text 1234 of a mixed Item ID column.
    Sheet sheet{BASIC,
                {{num(1), txt("Acme Paving"), txt("CEMENT"), txt("Cement bag"), CellValue()},
                 {num(2), txt("Acme Paving"), num(1234), txt("Numbered"), CellValue()},
                 {num(3), txt("Acme Paving"), txt("PUMP"), txt("Pump truck"), CellValue()},
                 {num(4), txt("Acme Paving"), txt("PUMP"), txt("Pump truck"), CellValue()},
                 {num(5), txt("Acme Paving"), txt("PUMP"), CellValue(), CellValue()},
                 {num(6), txt("Acme Paving"), CellValue(), txt("No ID"), CellValue()},
                 {num(7), txt("Acme Paving"), txt("CONC"), txt("Known"), CellValue()}}};
    ValidationReport report = check(sheet);
    // CEMENT and CONC are found in the list, and the row without an ID is skipped. Repeats are
    // dropped by ID and name together, so PUMP appears once with its name and once without.
    EXPECT_EQ(pair_texts(report.missing_products),
              (std::vector<std::string>{"1234|Numbered", "PUMP|Pump truck", "PUMP|"}));
    ASSERT_EQ(report.missing_products.size(), 3u);
    EXPECT_TRUE(report.missing_products[2].second.is_text());  // empty text, not empty
}

// An item list that can't be used does not stop the check, unlike a customer list. The four cases
// are no path, no such file, no Item ID column and a file with a NUL byte. CEMENT is reported in
// the export's own spelling, not the list's.
TEST_F(ValidationTest, WithoutAUsableItemListEveryProductWithAnIdIsMissing) {
    Sheet sheet{BASIC,
                {{num(1), txt("Acme Paving"), txt("CEMENT"), txt("Cement bag"), CellValue()},
                 {num(2), txt("Acme Paving"), txt("CONC"), txt("Mix"), CellValue()}}};
    const std::vector<std::string> both = {"CEMENT|Cement bag", "CONC|Mix"};
    EXPECT_EQ(pair_texts(check(sheet, {}).missing_products), both);
    EXPECT_EQ(pair_texts(check(sheet, folder / "nowhere.CSV").missing_products), both);
    write_text(folder / "no_id.CSV", "Item,G/L\nCONC,1\n");
    EXPECT_EQ(pair_texts(check(sheet, folder / "no_id.CSV").missing_products), both);
    // The length is given because the text holds a NUL byte, at which a plain C string would end:
    // 8 bytes for the header line and 6 for the next.
    write_text(folder / "binary.CSV", std::string("Item ID\nCO\0NC\n", 14));
    EXPECT_EQ(pair_texts(check(sheet, folder / "binary.CSV").missing_products), both);
}

// The export itself is sound, so each error comes from the customer list: a row with more fields
// than the header, then a missing Customer Name column, then no file at all.
TEST_F(ValidationTest, CustomerListProblemsStopTheCheck) {
    Sheet sheet{BASIC, {{num(1), txt("Acme Paving"), txt("CONC"), txt("Mix"), CellValue()}}};
    write_text(customers, "Customer ID,Customer Name\nACME,Acme Paving,extra\n");
    EXPECT_THROW(check(sheet), Error);
    write_text(customers, "Customer ID,Name\nACME,Acme Paving\n");
    try {
        check(sheet);
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Customer Name"), std::string::npos);
    }
    std::filesystem::remove(customers);
    EXPECT_THROW(check(sheet), Error);
}

const std::vector<std::string> TAX_COLUMNS = {"City", "State", "Sage_Tax_ID"};
const std::vector<std::string> LOCATED = {"Order", "Customer", "Product ID",     "Product Name",
                                          "City",  "State",    "Sales Tax Basis"};

// Customer and product are both in the lists, so a row made here can only be reported for its
// location.
std::vector<CellValue> located(int64_t order, const std::string& city, const std::string& state,
                               const CellValue& basis = CellValue()) {
    return {num(order), txt("Acme Paving"), txt("CONC"), txt("Mix"), txt(city), txt(state), basis};
}

TEST_F(ValidationTest, TaxLocationsCompareTrimmedAndUpperCasedOnBothSides) {
    write_tax(TAX_COLUMNS, {{txt("  marlowe bend "), txt("wi"), txt("WI LAC")},
                            {txt("   "), txt("WI"), txt("blank city adds nothing")}});
    Sheet sheet{
        LOCATED,
        {located(1, "Marlowe Bend", "WI"), located(2, " MARLOWE BEND", "wi "), located(3, "Pinecrest", "MN"),
         located(4, "Pinecrest", "MN", txt("Taxable")), located(5, "Pinecrest", "MN"),
         located(6, "pinecrest", "MN"), located(7, "Ashford", "WI", txt("TAX exempt")),
         located(8, "Ashford", "WI", txt(" tax exempt")), located(9, "", "MN")}};
    ValidationReport report = check(sheet, items, tax);
    // Orders 1 and 2 match the mapping once both sides are trimmed and upper-cased. Repeats are
    // judged by the untouched city, state and basis: order 4 differs from 3 by its basis and 6 by
    // its case, while 5 repeats 3. "TAX exempt" leaves order 7 out, but the leading space in order
    // 8 keeps it in. Order 9 has no city.
    EXPECT_EQ(pair_texts(report.missing_taxes),
              (std::vector<std::string>{"Pinecrest|MN", "Pinecrest|MN", "pinecrest|MN", "Ashford|WI"}));
}

// The rows test both directions: order 1 would match by City but is reported for Halden, and order
// 2 would be reported by City but matches by Delivery City.
TEST_F(ValidationTest, DeliveryColumnsWinOverCityAndState) {
    write_tax(TAX_COLUMNS, {{txt("Marlowe Bend"), txt("WI"), txt("WI LAC")}});
    Sheet sheet{
        {"Order", "Customer", "Product ID", "Product Name", "City", "State", "Delivery City"},
        {{num(1), txt("Acme Paving"), txt("CONC"), txt("Mix"), txt("Marlowe Bend"), txt("WI"), txt("Halden")},
         {num(2), txt("Acme Paving"), txt("CONC"), txt("Mix"), txt("Nowhere"), txt("WI"),
          txt("Marlowe Bend")}}};
    // Delivery City with the plain State, since there is no Delivery State.
    EXPECT_EQ(pair_texts(check(sheet, items, tax).missing_taxes), (std::vector<std::string>{"Halden|WI"}));
}

// The opposite of the item list: without a usable mapping nothing is reported, rather than
// everything. The cases are no path, no such file, a mapping without its City column and a file
// that is no workbook.
TEST_F(ValidationTest, AnUnusableTaxMappingSwitchesTheTaxCheckOff) {
    Sheet sheet{LOCATED, {located(1, "Nowhere", "WI")}};
    EXPECT_TRUE(check(sheet, items, {}).missing_taxes.empty());
    EXPECT_TRUE(check(sheet, items, folder / "absent.xlsx").missing_taxes.empty());
    write_tax({"Town", "State"}, {{txt("Marlowe Bend"), txt("WI")}});
    EXPECT_TRUE(check(sheet, items, tax).missing_taxes.empty());
    write_text(tax, "not a workbook");
    EXPECT_TRUE(check(sheet, items, tax).missing_taxes.empty());
    // With a usable mapping the same export is reported.
    write_tax(TAX_COLUMNS, {{txt("Marlowe Bend"), txt("WI"), txt("WI LAC")}});
    EXPECT_EQ(check(sheet, items, tax).missing_taxes.size(), 1u);
}

// The mapping is usable and lacks Nowhere, but the export has no state column, so no location can
// be formed and the report stays valid.
TEST_F(ValidationTest, AnExportWithoutLocationColumnsHasNoTaxIssues) {
    write_tax(TAX_COLUMNS, {{txt("Marlowe Bend"), txt("WI"), txt("WI LAC")}});
    Sheet sheet{{"Order", "Customer", "Product ID", "Product Name", "City"},
                {{num(1), txt("Acme Paving"), txt("CONC"), txt("Mix"), txt("Nowhere")}}};
    ValidationReport report = check(sheet, items, tax);
    EXPECT_TRUE(report.missing_taxes.empty());
    EXPECT_TRUE(report.valid);
}

// Every check reads the same rows: a row whose key of one check is empty still counts in the
// others, and a voided row in none.
TEST_F(ValidationTest, AnEmptyCellLeavesARowOutOfItsOwnCheckOnly) {
    write_tax(TAX_COLUMNS, {{txt("Marlowe Bend"), txt("WI"), txt("WI LAC")}});
    const std::vector<std::string> columns = {"Order", "Customer", "Product ID", "Product Name",
                                              "City",  "State",    "Status"};
    Sheet sheet{
        columns,
        {{num(1), txt("Acme Paving"), txt("CONC"), txt("Mix"), txt("Marlowe Bend"), txt("WI"), CellValue()},
         {CellValue(), txt("Zed Corp"), txt("PUMP"), txt("Pump truck"), txt("Halden"), txt("MN"),
          CellValue()},
         {num(2), CellValue(), txt("SLAG"), txt("Slag"), txt("Pinecrest"), txt("MN"), CellValue()},
         {num(3), txt("Void Corp"), txt("VOID"), txt("Voided"), txt("Ashford"), txt("WI"), txt("Void")},
         {num(4), txt("Birch Builders"), CellValue(), txt("No ID"), CellValue(), txt("WI"), CellValue()}}};
    const ValidationReport report = check(sheet, items, tax);
    EXPECT_EQ(texts(report.missing_customers), (std::vector<std::string>{"Zed Corp"}));
    EXPECT_EQ(pair_texts(report.missing_products),
              (std::vector<std::string>{"PUMP|Pump truck", "SLAG|Slag"}));
    EXPECT_EQ(pair_texts(report.missing_taxes), (std::vector<std::string>{"Halden|MN", "Pinecrest|MN"}));
    // Orders 1, 2 and 4 count. Zed Corp's row has no order number, yet it is still reported in the
    // three lists above.
    EXPECT_EQ(report.total_orders, 3);
}

// Order 9 appears only on the void row, so counting that row by mistake would give 3 instead of 2.
TEST_F(ValidationTest, TotalOrdersCountsDistinctNonEmptyOrdersOfRowsThatStay) {
    Sheet sheet{BASIC,
                {{num(5), txt("Acme Paving"), txt("CONC"), txt("a"), CellValue()},
                 {real(5.0), txt("Acme Paving"), txt("CONC"), txt("a"), CellValue()},
                 {CellValue(), txt("Acme Paving"), txt("CONC"), txt("a"), CellValue()},
                 {txt("5A"), txt("Acme Paving"), txt("CONC"), txt("a"), CellValue()},
                 {num(9), txt("Acme Paving"), txt("CONC"), txt("a"), txt("void")}}};
    // 5 and 5.0 are one order; the text 5A another; the empty and the void row count for nothing.
    EXPECT_EQ(check(sheet).total_orders, 2);
}

}  // namespace
}  // namespace tallyport
