// Sales Journal rows built from small billing exports and mapping files.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "engine/csv/write_csv.h"
#include "engine/journal/sage_columns.h"
#include "engine/journal/transform.h"
#include "engine/table/error.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using fixture::date;
using fixture::num;
using fixture::real;
using fixture::txt;
using Overrides = std::map<std::string, CellValue>;

// Runs the conversion on small input files in a scratch folder and checks the Sales Journal, the
// error messages and the progress texts it gives. SetUp prepares the customer, item and tax data,
// and the tests then add export rows in memory. The two sheets reach the disk only inside convert,
// so changes to them must come before that call. Results are read in two ways: at gives the text
// of a single cell, while written goes through the CSV writer, which can show the same cell
// differently.
const std::vector<std::string> EXPORT_COLUMNS = {
    "Order",      "Ticket",     "Status",          "Dispatch Date", "Customer",
    "Project",    "PO #",       "Price Source",    "Product ID",    "Product Name",
    "Quantity",   "Unit Price", "Unit of Measure", "Subtotal",      "State Tax",
    "County Tax", "Location",   "Address 1",       "Address 2",     "City",
    "State",      "Zip",        "Sales Tax Basis"};

// A taxable line of order 1002 in Halden, WI. Unchanged, it yields two tax rows and one product
// row, which is why many tests step through the journal three rows at a time.
std::map<std::string, CellValue> default_line() {
    return {{"Order", num(1002)},
            {"Ticket", num(100000555)},
            {"Status", txt("Delivered")},
            {"Dispatch Date", date(2024, 3, 5)},
            {"Customer", txt("Acme Paving")},
            {"Project", txt("Main St")},
            {"PO #", txt("PO-1")},
            {"Price Source", txt("Q-7")},
            {"Product ID", txt("CONC4000")},
            {"Product Name", txt("4000 PSI")},
            {"Quantity", real(10.5)},
            {"Unit Price", real(100.25)},
            {"Unit of Measure", txt("YDQ")},
            {"Subtotal", real(1052.63)},
            {"State Tax", real(50.5)},
            {"County Tax", real(5.25)},
            {"Location", txt("Halden Plant")},
            {"Address 1", txt("12 Quarry Rd")},
            {"Address 2", txt("Unit 4")},
            {"City", txt("Halden")},
            {"State", txt("WI")},
            {"Zip", num(54601)},
            {"Sales Tax Basis", txt("Taxable")}};
}

class TransformTest : public ::testing::Test {
public:
    // Called by the test framework before each test and again by DataFaultsNameColumnValueAndOrder
    // for each of its cases, so it must undo earlier edits: it empties both sheets and rewrites
    // both CSV files. It does not clear progress.
    void SetUp() override {
        export_sheet = {};
        tax_sheet = {};
        export_sheet.columns = EXPORT_COLUMNS;
        // The discounts cover the branches of the payment terms: none, percent with days, a
        // fraction of a percent, a percent with zero days, and both cells empty.
        fixture::write_text(folder / "customers.CSV",
                            "Customer ID,Customer Name,Discount Percent,Discount Days\n"
                            "ACME01,Acme Paving,0,0\nBIRCH01,Birch Builders,2,10\n"
                            "HALF01,Half Percent,0.5,10\nZERO01,Zero Days,2,0\nNOID,No Id,,\n");
        // "Air Kill" is looked up later as "AIR KILL", and PLANTED carries 402, an account that
        // belongs to a plant, so that the line's own plant has to win over it.
        fixture::write_text(folder / "items.CSV",
                            "Item ID,Item Class,G/L Sales Account\nCONC4000,Stock,4100\nAir Kill,Stock,4300\n"
                            "PLANTED,Stock,402\n");
        tax_sheet.columns = {"City",
                             "State",
                             "Sage_Tax_ID",
                             "Tax_Row_Count",
                             "Tax_Row_1_Description",
                             "Tax_Row_2_Description",
                             "Tax_Row_1_Agency_ID",
                             "Tax_Row_2_Agency_ID"};
        // The count of 2 is what makes the journal carry a second, county tax row.
        add_tax({txt("Halden"), txt("WI"), txt("WI HAL"), num(2), txt("Wisconsin State Sales Tax"),
                 txt("Halden County Tax"), txt("WI"), txt("WI HAL")});
        // The blank after the city is deliberate: a later case looks it up as " pinecrest " with
        // state "mn", so the match must ignore case and outer blanks.
        add_tax({txt("Pinecrest "), txt("MN"), txt("MN PIN"), num(1), txt("Minnesota Sales Tax"), CellValue(),
                 txt("MN"), CellValue()});
        // A count of 3 with two filled descriptions: the expected result is one tax row, as for a
        // count of 1.
        add_tax({txt("Threeway"), txt("WI"), txt("WI 3"), num(3), txt("Three Desc"), txt("Second Desc"),
                 txt("WI"), txt("WI 3")});
        // A found row with an empty description must give an empty text, not the default wording
        // used for unknown places.
        add_tax({txt("Blankdesc"), txt("WI"), txt("WI BD"), num(1), CellValue(), CellValue(), txt("WI"),
                 CellValue()});
    }

    void add_tax(std::vector<CellValue> row) { tax_sheet.rows.push_back(std::move(row)); }

    // One export row: the defaults with some cells replaced.
    void add(const Overrides& overrides = {}) {
        auto cells = default_line();
        // An override for a name that is not among the sheet's columns has no effect, because the
        // row below is built from the columns alone.
        for (const auto& [column, value] : overrides) cells[column] = value;
        std::vector<CellValue> row;
        // The lookup inserts an empty value when a column has no default, so the row always gets
        // as many cells as the sheet has columns.
        for (const auto& column : export_sheet.columns) row.push_back(cells[column]);
        export_sheet.rows.push_back(std::move(row));
    }

    // Writes both sheets afresh on each call, so a test may edit them and convert again. Without
    // items it passes an empty path, which skips loading the item list. Progress texts are
    // appended to those of earlier calls.
    TransformResult convert(bool with_items = true) {
        fixture::write_sheet(folder / "export.xlsx", export_sheet);
        fixture::write_sheet(folder / "tax.xlsx", tax_sheet);
        return transform_cmd_to_sage(folder / "export.xlsx", folder / "customers.CSV", folder / "tax.xlsx",
                                     with_items ? folder / "items.CSV" : std::filesystem::path(),
                                     [this](const std::string& t) { progress.push_back(t); });
    }

    std::string error_of_convert() {
        try {
            convert();
        } catch (const Error& e) {
            return e.what();
        }
        return "no error";
    }

    // The journal as written, one text per line.
    std::vector<std::string> written_lines(const TransformResult& result) {
        // The file is written and read back because the writer settles the form of numbers by
        // column: an integer 0 in a column that also holds reals comes out as 0.0.
        write_csv_table(result.journal, folder / "journal.csv");
        // Line ends are made uniform first, or getline could leave a carriage return on the last
        // field of a line.
        std::istringstream in(fixture::lf_line_ends(fixture::read_text(folder / "journal.csv")));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // One written field of a data row (0 is the first row after the header); fields with commas are not used.
    std::string written(const TransformResult& result, size_t row, std::string_view column) {
        // Skips the header, so row 0 is the second line of the file. A row past the end throws
        // instead of reading outside the vector.
        const std::string line = written_lines(result).at(row + 1);
        std::vector<std::string> fields;
        std::string field;
        std::istringstream in(line);
        while (std::getline(in, field, ',')) fields.push_back(field);
        // getline yields nothing after a final comma, so the empty last field is put back: "a,b,"
        // gives three fields, not two.
        if (!line.empty() && line.back() == ',') fields.emplace_back();
        // A misspelled column gives the position one past the last name, and at then throws rather
        // than returning a wrong field.
        return fields.at(std::find(SAGE_COLUMNS.begin(), SAGE_COLUMNS.end(), column) - SAGE_COLUMNS.begin());
    }

    fixture::ScratchFolder folder;
    fixture::Sheet export_sheet;
    fixture::Sheet tax_sheet;
    std::vector<std::string> progress;
};

// Shows the cell by itself, before the writer adapts numbers to their column, so an integer 0
// reads "0" here even where the file has 0.0.
std::string at(const TransformResult& r, size_t row, std::string_view column) {
    return text_form(r.journal.at(row, column));
}

// Needs a first field that is not empty, here the customer ID, because a comma is added only once
// the line has some text. Later fields may be empty.
std::string joined(std::initializer_list<std::string_view> fields) {
    std::string line;
    for (auto f : fields) {
        if (!line.empty()) line += ',';
        line += f;
    }
    return line;
}

// Both tickets belong to order 1002, so their amounts add up: state tax 2 x 50.5 = 101, county tax
// 2 x 5.25 = 10.5, quantity 2 x 10.5 = 21 and subtotal 2 x 1052.63 = 2105.26. The amounts appear
// negated in the journal.
TEST_F(TransformTest, WritesTwoTaxRowsThenProductRowsWithEveryColumn) {
    add();
    add({{"Ticket", num(100000556)}});
    const TransformResult result = convert();
    const auto lines = written_lines(result);
    ASSERT_EQ(lines.size(), 4u);

    std::string header;
    for (auto name : SAGE_COLUMNS) header += (header.empty() ? "" : ",") + std::string(name);
    EXPECT_EQ(lines[0], header);
    // Columns 1-10, 11-20, 21-30, 31-40, 41-50, 51-60, 61-64.
    const auto line = [](std::string_view ship_to, std::string_view distribution, std::string_view quantity,
                         std::string_view item, std::string_view description, std::string_view gl,
                         std::string_view price, std::string_view tax_type, std::string_view amount,
                         std::string_view uom, std::string_view units, std::string_view agency) {
        return joined({"ACME01",
                       "100000555-6",
                       "",
                       "FALSE",
                       "FALSE",
                       "3/5/24",
                       "",
                       "FALSE",
                       "Main St",
                       "",
                       "FALSE",
                       ship_to,
                       "12 Quarry Rd",
                       "Unit 4",
                       "Halden",
                       "WI",
                       "54601",
                       "",
                       "PO-1",
                       "Halden Plant",
                       "",
                       "4/4/24",
                       "",
                       "",
                       "Net 30 Days",
                       "",
                       "121",
                       "WI HAL",
                       "",
                       "FALSE",
                       "",
                       "FALSE",
                       "",
                       "FALSE",
                       "3",
                       distribution,
                       "0",
                       "FALSE",
                       "FALSE",
                       quantity,
                       "Q-7",
                       item,
                       "",
                       "0",
                       description,
                       gl,
                       price,
                       tax_type,
                       "",
                       "0",
                       amount,
                       uom,
                       units,
                       quantity,
                       price,
                       "",
                       agency,
                       "0",
                       "1",
                       "",
                       "",
                       "0",
                       "0",
                       "0"});
    };
    // Tax rows carry distribution 0 and no item or unit; numbering starts at 1 with the first
    // product row.
    EXPECT_EQ(lines[1], line("1002 2", "0", "0.0", "", "Wisconsin State Sales Tax", "251", "0.0", "0",
                             "-101.0", "", "0", "WI"));
    EXPECT_EQ(lines[2], line("1002 2", "0", "0.0", "", "Halden County Tax", "251", "0.0", "0", "-10.5", "",
                             "0", "WI HAL"));
    EXPECT_EQ(lines[3], line("1002 2", "1", "21.0", "CONC4000", "4000 PSI", "4100", "100.25", "1", "-2105.26",
                             "yard", "1", ""));
    EXPECT_TRUE(result.voided_tickets.empty());
}

TEST_F(TransformTest, OrdersAscendNumbersBeforeTextsAndEmptyOrdersAreDropped) {
    add({{"Order", num(1010)}, {"Ticket", num(1)}});
    // The text order also keeps the whole numbers as they are. Without a text in the column, the
    // blank order below would make 995 read as 995.0, as
    // OrderColumnWithABlankCellShowsOrdersAsReals shows.
    add({{"Order", txt("A-1")}, {"Ticket", num(2)}});
    add({{"Order", num(1002)}, {"Ticket", num(3)}});
    add({{"Order", CellValue()}, {"Ticket", num(4)}});
    add({{"Order", num(995)}, {"Ticket", num(5)}});
    const TransformResult result = convert();
    std::vector<std::string> seen;
    for (size_t r = 0; r < result.journal.row_count(); r += 3)  // two tax rows and one product row each
        seen.push_back(at(result, r, "Ship to Name") + "#" + at(result, r, "Transaction Number"));
    // Transaction numbers follow the sorted orders, not the file: 995 comes last in the export and
    // still gets number 1. The dropped row uses up no number.
    EXPECT_EQ(seen, (std::vector<std::string>{"995#1", "1002#2", "1010#3", "A-1#4"}));
}

// An export lists an order's rows one after the other, but an order met again later, after
// another order or a row without one, is still the same order.
TEST_F(TransformTest, AnOrdersRowsApartInTheFileAreOneOrder) {
    add({{"Order", num(1010)}, {"Ticket", num(1)}});
    add({{"Order", num(1002)}, {"Ticket", num(3)}});
    // A real 1002.0 equals the integer 1002, so ticket 7 joins the same order.
    add({{"Order", real(1002.0)}, {"Ticket", num(7)}});
    add({{"Order", CellValue()}, {"Ticket", num(4)}});
    add({{"Order", num(1010)}, {"Ticket", num(6)}});
    add({{"Order", num(1002)}, {"Ticket", num(8)}});
    const TransformResult result = convert();
    ASSERT_EQ(result.journal.row_count(), 6u);
    // Order 1002 collects tickets 3, 7 and 8 from separate places and shows the first and last of
    // them.
    EXPECT_EQ(at(result, 0, "Invoice/CM #") + "#" + at(result, 0, "Transaction Number"), "3-8#1");
    EXPECT_EQ(at(result, 3, "Invoice/CM #") + "#" + at(result, 3, "Transaction Number"), "1-6#2");
}

TEST_F(TransformTest, OrderColumnWithABlankCellShowsOrdersAsReals) {
    // With no ticket at all, the invoice number falls back to the order and the ship-to name
    // carries no ticket count.
    add({{"Ticket", CellValue()}});
    // This row is dropped from the journal, yet its blank cell still turns the whole-number column
    // into reals, hence 1002.0.
    add({{"Order", CellValue()}});
    const TransformResult result = convert();
    ASSERT_EQ(result.journal.row_count(), 3u);
    EXPECT_EQ(written(result, 0, "Invoice/CM #"), "1002.0");
    EXPECT_EQ(at(result, 0, "Ship to Name"), "1002.0");
}

// The first three lines share product, price and plant and become one: quantity 1 + 2 + 3 = 6 and
// subtotal 100 + 200 + 300 = 600. The blank unit on the second neither splits the group nor hides
// its unit. The other four lines each differ in a key and stay apart, in the order they were
// added.
TEST_F(TransformTest, GroupsProductLinesByProductPriceAndPlant) {
    add({{"Quantity", real(1.0)}, {"Subtotal", real(100.0)}});
    add({{"Quantity", real(2.0)}, {"Subtotal", real(200.0)}, {"Unit of Measure", CellValue()}});
    add({{"Quantity", real(3.0)}, {"Subtotal", real(300.0)}});
    add({{"Unit Price", real(90.0)}, {"Quantity", real(4.0)}, {"Subtotal", real(360.0)}});
    add({{"Location", txt("Kestrel Falls Plant")}, {"Product ID", txt("PLANTED")}});
    add({{"Product ID", CellValue()}, {"Location", txt("Pinecrest Plant")}});
    // An empty price is a group key like any other: the line is kept and its price columns stay
    // blank.
    add({{"Product ID", txt("AIR KILL")},
         {"Unit Price", CellValue()},
         {"Quantity", CellValue()},
         {"Subtotal", real(0.0)},
         {"Unit of Measure", txt("EA")}});
    const TransformResult result = convert();
    ASSERT_EQ(result.journal.row_count(), 7u);  // two tax rows, five lines
    EXPECT_EQ(at(result, 0, "Number of Distributions"), "7");
    const auto line = [&](size_t n, std::string_view column) { return written(result, n + 1, column); };
    EXPECT_EQ(line(1, "Quantity"), "6.0");
    EXPECT_EQ(line(1, "Amount"), "-600.0");
    EXPECT_EQ(line(1, "U/M ID"), "yard");
    EXPECT_EQ(line(2, "Unit Price"), "90.0");
    EXPECT_EQ(line(2, "Invoice/CM Distribution"), "2");
    EXPECT_EQ(line(3, "G/L Account"), "400");  // the item names a plant account: its line's plant
    EXPECT_EQ(line(4, "Item ID"), "");
    // With no product there is no item account, so the plant decides: Pinecrest gives 402, as
    // Kestrel Falls gives 400 above.
    EXPECT_EQ(line(4, "G/L Account"), "402");
    EXPECT_EQ(line(5, "Item ID"), "AIR KILL");
    EXPECT_EQ(line(5, "G/L Account"), "4300");
    EXPECT_EQ(line(5, "Unit Price"), "");
    EXPECT_EQ(line(5, "Stocking Unit Price"), "");
    EXPECT_EQ(line(5, "Quantity"), "0.0");
    EXPECT_EQ(line(5, "Amount"), "0.0");  // a zero subtotal is 0, never -0.0
    EXPECT_TRUE(result.journal.at(6, "Quantity").is_integer());
    EXPECT_EQ(line(5, "U/M ID"), "<Each>");
    EXPECT_EQ(written(result, 0, "Unit Price"), "0.0");
}

TEST_F(TransformTest, WholeNumberColumnsStayWholeWithoutReals) {
    // Each summed column holds only whole numbers, so the sums and their negations stay integers
    // and a zero shows as plain 0, with neither a fraction nor a sign.
    add({{"Quantity", num(10)},
         {"Unit Price", num(0)},
         {"Subtotal", num(0)},
         {"State Tax", num(0)},
         {"County Tax", num(0)}});
    const TransformResult result = convert();
    EXPECT_EQ(written(result, 0, "Amount"), "0");
    EXPECT_EQ(written(result, 2, "Quantity"), "10");
    EXPECT_EQ(written(result, 2, "Unit Price"), "0");
    EXPECT_EQ(written(result, 2, "Amount"), "0");
}

TEST_F(TransformTest, SumsOverAColumnWithTextsElsewhereAreReals) {
    // The text sits on a row without an Order, so no sum meets it; the columns still read as
    // mixed, and a sum over a column that is not whole numbers throughout is a real.
    add({{"Quantity", num(10)}, {"Subtotal", num(100)}, {"State Tax", num(5)}, {"County Tax", num(1)}});
    add({{"Order", CellValue()},
         {"Quantity", txt("-")},
         {"Subtotal", txt("-")},
         {"State Tax", txt("-")},
         {"County Tax", txt("-")}});
    const TransformResult result = convert();
    // The only tax that is summed is the integer 5, but the dash in the dropped row makes the
    // result -5.0 instead of -5.
    EXPECT_EQ(written(result, 0, "Amount"), "-5.0");
    EXPECT_EQ(written(result, 1, "Amount"), "-1.0");
    EXPECT_EQ(written(result, 2, "Quantity"), "10.0");
    EXPECT_EQ(written(result, 2, "Amount"), "-100.0");
}

TEST_F(TransformTest, RealZeroStateTaxIsWrittenAsNegativeZero) {
    // The other order's fractions make both tax columns real; a whole 0 alone would read as integer.
    add({{"State Tax", real(0.0)}, {"County Tax", real(0.0)}});
    add({{"Order", num(1003)}, {"State Tax", real(1.5)}, {"County Tax", real(0.25)}});
    const TransformResult result = convert();
    // Negating a real 0.0 gives -0.0, and tax rows keep that sign. Product rows do not:
    // GroupsProductLinesByProductPriceAndPlant expects 0.0 for a zero subtotal.
    EXPECT_EQ(written(result, 0, "Amount"), "-0.0");
    EXPECT_EQ(written(result, 1, "Amount"), "-0.0");
}

// One customer name as the export spells it, with the ID, terms and discount date expected on the
// order's first row.
struct TermsCase {
    const char* customer;
    std::string customer_id, terms, discount_date;
};

TEST_F(TransformTest, TermsFollowTheCustomersDiscount) {
    // Days count from the dispatch date, so 3/5/24 plus 10 gives 3/15/24. Zero days still show in
    // the terms but give no date. Half a percent shows as 0% and still counts as a discount. A
    // name missing from the customer list is used as the ID itself.
    const TermsCase cases[] = {
        {"Acme Paving", "ACME01", "Net 30 Days", ""},
        {"Birch Builders", "BIRCH01", "2% 10, Net 30 Days", "3/15/24"},
        {"Zero Days", "ZERO01", "2% 0, Net 30 Days", ""},
        {"Half Percent", "HALF01", "0% 10, Net 30 Days", "3/15/24"},
        {"Nobody Known", "Nobody Known", "Net 30 Days", ""},
        {"No Id", "NOID", "Net 30 Days", ""},
    };
    // Rising order numbers keep the sorted journal in the sequence of the cases, so a case can be
    // found by its position.
    int64_t order = 1;
    for (const auto& c : cases) add({{"Order", num(order++)}, {"Customer", txt(c.customer)}});
    const TransformResult result = convert();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each order here has the default address, which gives two tax rows and one product row.
        const size_t row = i * 3;
        EXPECT_EQ(at(result, row, "Customer ID"), cases[i].customer_id) << cases[i].customer;
        EXPECT_EQ(at(result, row, "Displayed Terms"), cases[i].terms) << cases[i].customer;
        EXPECT_EQ(at(result, row, "Discount Date"), cases[i].discount_date) << cases[i].customer;
    }
}

// The address and tax basis of one order, and what its first tax row must hold. tax_rows is the
// number of tax rows expected ahead of the single product row.
struct TaxCase {
    CellValue city, state, basis;
    size_t tax_rows;
    std::string sales_tax_id, desc_1, agency_1, gl, amount_1;
};

TEST_F(TransformTest, TaxRowsForExemptFoundAndUnknownLocations) {
    const CellValue taxable = txt("Taxable");
    // The exempt basis is matched in any case but not trimmed, so "Tax Exempt " with a trailing
    // blank is taxed as usual. Exempt orders get one row with amount 0. A single taxed row carries
    // the state tax alone, -50.5, without the county's 5.25. An unknown or empty city gets
    // fallback values chosen by state, and these are picked field by field: exempt Ames, IA has
    // EXE WI as tax ID but the Minnesota description.
    const TaxCase cases[] = {
        {txt("Pinecrest"), txt("MN"), txt("TAX EXEMPT"), 1, "MN EXE", "Exempt Minnesota", "MN EXE", "253",
         "0"},
        {txt("Halden"), txt("WI"), txt("Tax Exempt"), 1, "EXE WI", "Exempt Wisconsin", "EXE WI", "251", "0"},
        {txt("Ames"), txt("IA"), txt("tax exempt"), 1, "EXE WI", "Exempt Minnesota", "MN EXE", "253", "0"},
        {txt("Nowhere"), txt("WI"), taxable, 1, "EXE WI", "Wisconsin State Sales Tax", "WI", "251", "-50.5"},
        {txt("Ames"), txt("IA"), taxable, 1, "MN EXE", "Wisconsin State Sales Tax", "WI", "253", "-50.5"},
        {txt("Halden"), txt("WI"), txt("Tax Exempt "), 2, "WI HAL", "Wisconsin State Sales Tax", "WI", "251",
         "-50.5"},
        {txt(" pinecrest "), txt("mn"), taxable, 1, "MN PIN", "Minnesota Sales Tax", "MN", "253", "-50.5"},
        {txt("Threeway"), txt("WI"), taxable, 1, "WI 3", "Three Desc", "WI", "251", "-50.5"},
        {txt("Blankdesc"), txt("WI"), taxable, 1, "WI BD", "", "WI", "251", "-50.5"},
        {CellValue(), txt("WI"), taxable, 1, "EXE WI", "Wisconsin State Sales Tax", "WI", "251", "-50.5"},
    };
    int64_t order = 1;
    for (const auto& c : cases)
        add({{"Order", num(order++)}, {"City", c.city}, {"State", c.state}, {"Sales Tax Basis", c.basis}});
    const TransformResult result = convert();
    size_t row = 0;
    for (const auto& c : cases) {
        const std::string where = text_form(c.city) + "/" + text_form(c.state) + "/" + text_form(c.basis);
        EXPECT_EQ(at(result, row, "Sales Tax ID"), c.sales_tax_id) << where;
        EXPECT_EQ(at(result, row, "Description"), c.desc_1) << where;
        EXPECT_EQ(at(result, row, "Sales Tax Agency ID"), c.agency_1) << where;
        EXPECT_EQ(at(result, row, "G/L Account"), c.gl) << where;
        EXPECT_EQ(at(result, row, "Amount"), c.amount_1) << where;
        // The count covers the tax rows and the one product row, so it is one more than tax_rows.
        EXPECT_EQ(at(result, row, "Number of Distributions"), std::to_string(c.tax_rows + 1)) << where;
        if (c.tax_rows == 2) {
            EXPECT_EQ(at(result, row + 1, "Description"), "Halden County Tax");
            EXPECT_EQ(at(result, row + 1, "Amount"), "-5.25");
            EXPECT_EQ(at(result, row + 1, "Invoice/CM Distribution"), "0");
        }
        EXPECT_EQ(at(result, row + c.tax_rows, "Invoice/CM Distribution"), "1") << where;
        // Orders take two or three rows here, so the position has to be carried along instead of
        // computed from the case number.
        row += c.tax_rows + 1;
    }
    EXPECT_EQ(row, result.journal.row_count());
    // After the loop, row is one past the end. The last case has one tax row and one product row,
    // so row - 2 is its tax row, and the city it left empty stays empty.
    EXPECT_EQ(at(result, row - 2, "Ship to City"), "");
}

TEST_F(TransformTest, InvoiceNumbersAndShipToNamesFromTickets) {
    add({{"Order", num(1)}, {"Ticket", num(100000555)}});
    // Added out of sequence on purpose: the number is built from the sorted tickets, 100000555 to
    // 100000557, with the last one cut down to the digit that differs.
    add({{"Order", num(1)}, {"Ticket", num(100000557)}});
    add({{"Order", num(1)}, {"Ticket", num(100000556)}});
    add({{"Order", num(2)}, {"Ticket", num(100000555)}});
    add({{"Order", num(3)}, {"Ticket", txt("T-2")}});
    add({{"Order", num(3)}, {"Ticket", txt("T-1")}});
    add({{"Order", num(4)}, {"Ticket", txt("T-1")}});
    // A text made of digits counts as a number beside the integer 100000603. That reveals the gap,
    // and the missing ticket appears as 602 after the count of 2.
    add({{"Order", num(5)}, {"Ticket", txt("100000601")}});
    add({{"Order", num(5)}, {"Ticket", num(100000603)}});
    const TransformResult result = convert();
    const auto invoice = [&](size_t order) { return at(result, (order - 1) * 3, "Invoice/CM #"); };
    const auto ship_to = [&](size_t order) { return at(result, (order - 1) * 3, "Ship to Name"); };
    EXPECT_EQ(invoice(1), "100000555-7");
    EXPECT_EQ(ship_to(1), "1 3");
    EXPECT_EQ(invoice(2), "100000555");
    EXPECT_EQ(ship_to(2), "2");
    EXPECT_EQ(invoice(3), "T-1-2");
    EXPECT_EQ(ship_to(3), "3 2");
    EXPECT_EQ(invoice(4), "T-1");
    // A single ticket that is not a number still gets a count of 1, while the single numeric
    // ticket of order 2 gets none.
    EXPECT_EQ(ship_to(4), "4 1");
    EXPECT_EQ(invoice(5), "100000601-3");
    EXPECT_EQ(ship_to(5), "5 2 602");
}

TEST_F(TransformTest, WithoutTicketColumnTheOrderIsTheInvoiceNumber) {
    add();
    export_sheet = export_sheet.without("Ticket");
    const TransformResult result = convert();
    // The order is taken over as a number, not turned into text first.
    EXPECT_TRUE(result.journal.at(0, "Invoice/CM #").is_integer());
    EXPECT_EQ(written(result, 0, "Invoice/CM #"), "1002");
    EXPECT_EQ(at(result, 0, "Ship to Name"), "1002");
}

TEST_F(TransformTest, VoidedTicketsAreLeftOutAndListedAscending) {
    // The quantity of 99 would show in the sum if this row were kept: the two remaining tickets
    // give 10.5 + 10.5 = 21.
    add({{"Ticket", num(100000560)}, {"Status", txt("VOID")}, {"Quantity", real(99.0)}});
    add({{"Ticket", num(100000556)}});
    add({{"Ticket", num(100000555)}, {"Status", txt("Void")}});
    add({{"Ticket", num(100000557)}, {"Status", txt("void ")}});  // not void: no trimming
    const TransformResult result = convert();
    ASSERT_EQ(result.voided_tickets.size(), 2u);
    // Ticket 100000555 was added after 100000560 but is listed first, so the list is sorted and
    // does not follow the file.
    EXPECT_EQ(text_form(result.voided_tickets[0]), "100000555");
    EXPECT_EQ(text_form(result.voided_tickets[1]), "100000560");
    EXPECT_EQ(at(result, 0, "Invoice/CM #"), "100000556-7");
    EXPECT_EQ(at(result, 2, "Quantity"), "21.0");
}

TEST_F(TransformTest, AllVoidedFailsListingTenTickets) {
    // Twelve tickets added from the highest down: the message lists the ten lowest in rising order
    // and ends in dots for the remaining two.
    for (int64_t t = 12; t >= 1; --t) add({{"Ticket", num(100000500 + t)}, {"Status", txt("void")}});
    EXPECT_EQ(error_of_convert(),
              "All tickets in this file are voided!\n\nVoided tickets: 100000501, 100000502, 100000503, "
              "100000504, 100000505, 100000506, 100000507, 100000508, 100000509, 100000510...\n\nNothing to "
              "import.");
    // Keeps the first two rows added, tickets 100000512 and 100000511. With ten or fewer there are
    // no dots.
    export_sheet.rows.resize(2);
    EXPECT_EQ(
        error_of_convert(),
        "All tickets in this file are voided!\n\nVoided tickets: 100000511, 100000512\n\nNothing to import.");
}

TEST_F(TransformTest, ReportsProgressEveryTenthOrder) {
    for (int64_t order = 1; order <= 25; ++order) add({{"Order", num(order)}});
    convert();
    EXPECT_EQ(progress, (std::vector<std::string>{
                            "Loading CMD billing data...", "Loading Sage customer list...",
                            "Loading tax mapping...", "Loading item master...", "Processing orders...",
                            "Processing order 10 of 25...", "Processing order 20 of 25..."}));
    // Nine orders never reach the tenth, so no message for a single order is expected.
    export_sheet.rows.resize(9);
    // convert appends to this list, so the texts of the first run have to go before the second.
    progress.clear();
    convert(false);
    EXPECT_EQ(progress,
              (std::vector<std::string>{"Loading CMD billing data...", "Loading Sage customer list...",
                                        "Loading tax mapping...", "Processing orders..."}));
}

TEST_F(TransformTest, UnreadableItemListMeansPlantAccounts) {
    add();
    // These bytes are not valid UTF-8. The list is then passed over without an error, and CONC4000
    // gets the Halden plant account 403 instead of its 4100. A readable list that lacks 'Item ID'
    // does raise an error.
    fixture::write_text(folder / "items.CSV", "Item ID,G/L Sales Account\n\xff\xfe,4100\n");
    const TransformResult result = convert();
    EXPECT_EQ(at(result, 2, "G/L Account"), "403");
}

TEST_F(TransformTest, MissingRequiredColumnsAreNamedInOrder) {
    add();
    // Removed in a different sequence from the one in the message, which shows that the names are
    // reported in a fixed order.
    export_sheet = export_sheet.without("State").without("Customer").without("Unit Price");
    EXPECT_EQ(error_of_convert(),
              "CMD file is missing required columns: Customer, Unit Price, State\n\n"
              "This doesn't look like a valid CMD billing export.");
}

// arrange receives the running fixture after the default line has been added, and may change its
// sheets or overwrite its CSV files. The message must match in full.
struct FailureCase {
    const char* what;
    std::function<void(TransformTest&)> arrange;
    std::string message;
};

TEST_F(TransformTest, DataFaultsNameColumnValueAndOrder) {
    // Cell [0][3] of the tax sheet is the row count for Halden. An empty cell is reported as
    // (empty), without quotes, and the city appears in capitals in the message.
    const FailureCase cases[] = {
        {"no Location", [](TransformTest& t) { t.export_sheet = t.export_sheet.without("Location"); },
         "The CMD file has no 'Location' column, which the product lines of order 1002 need."},
        {"no Unit of Measure",
         [](TransformTest& t) { t.export_sheet = t.export_sheet.without("Unit of Measure"); },
         "The CMD file has no 'Unit of Measure' column, which the product lines of order 1002 need."},
        {"text count", [](TransformTest& t) { t.tax_sheet.rows[0][3] = txt("two"); },
         "Tax_Row_Count 'two' for HALDEN, WI (order 1002) is not a whole number."},
        {"empty count", [](TransformTest& t) { t.tax_sheet.rows[0][3] = CellValue(); },
         "Tax_Row_Count (empty) for HALDEN, WI (order 1002) is not a whole number."},
        {"text percent",
         [](TransformTest& t) {
             fixture::write_text(
                 t.folder / "customers.CSV",
                 "Customer ID,Customer Name,Discount Percent,Discount Days\nA1,Acme Paving,2%,10\n");
         },
         "Discount Percent '2%' of customer 'Acme Paving' (order 1002) is not a number."},
        {"text days",
         [](TransformTest& t) {
             fixture::write_text(
                 t.folder / "customers.CSV",
                 "Customer ID,Customer Name,Discount Percent,Discount Days\nA1,Acme Paving,2,ten\n");
         },
         "Discount Days 'ten' of customer 'Acme Paving' (order 1002) is not a whole number."},
        {"empty days",
         [](TransformTest& t) {
             // Empty days are a fault only beside a real percentage. When both cells are empty, as
             // for "No Id", the customer simply has no discount.
             fixture::write_text(
                 t.folder / "customers.CSV",
                 "Customer ID,Customer Name,Discount Percent,Discount Days\nA1,Acme Paving,2,\n");
         },
         "Discount Days (empty) of customer 'Acme Paving' (order 1002) is not a whole number."},
        {"text quantity", [](TransformTest& t) { t.export_sheet.set(0, "Quantity", txt("ten")); },
         "'Quantity' holds 'ten' for order 1002, which is not a number; only numbers can be summed."},
        {"void without tickets",
         [](TransformTest& t) {
             // The default line is not void, and a missing 'Ticket' column is accepted for such
             // lines, so the voided row is what brings on the error.
             t.add({{"Status", txt("Void")}});
             t.export_sheet = t.export_sheet.without("Ticket");
         },
         "The CMD file has voided rows but no 'Ticket' column to name their tickets."},
        {"no Customer Name",
         [](TransformTest& t) {
             fixture::write_text(t.folder / "customers.CSV", "Customer ID,Name\nA1,Acme\n");
         },
         "The customer list has no 'Customer Name' column."},
        {"no City in mapping", [](TransformTest& t) { t.tax_sheet.columns[0] = "Town"; },
         "The tax mapping has no 'City' column."},
        {"no Item ID",
         [](TransformTest& t) { fixture::write_text(t.folder / "items.CSV", "ID,G/L Sales Account\nX,1\n"); },
         "The item list has no 'Item ID' column."},
    };
    for (const auto& c : cases) {
        // Each case starts from clean inputs, otherwise the columns and files changed by one case
        // would spoil the next. The line is added before arrange runs because some cases edit its
        // cells.
        SetUp();
        export_sheet.rows.clear();
        add();
        c.arrange(*this);
        EXPECT_EQ(error_of_convert(), c.message) << c.what;
    }
}

TEST_F(TransformTest, LookupsFailOnlyWhereTheyAreMade) {
    // An empty customer is never looked up; a line without product ID never searches the items.
    add({{"Customer", CellValue()}, {"Product ID", CellValue()}});
    // The same faulty headers raise errors in DataFaultsNameColumnValueAndOrder. Here nothing is
    // looked up, so the columns must not be checked while loading.
    fixture::write_text(folder / "customers.CSV", "Customer ID,Name\nA1,Acme\n");
    fixture::write_text(folder / "items.CSV", "ID,G/L Sales Account\nX,1\n");
    const TransformResult result = convert();
    EXPECT_EQ(written(result, 0, "Customer ID"), "");
    EXPECT_EQ(at(result, 2, "G/L Account"), "403");
}

TEST_F(TransformTest, HeaderOnlyExportGivesAnEmptyJournal) {
    const TransformResult result = convert();
    // An export without rows is no error, unlike one whose tickets are all voided, and the journal
    // still has its full set of columns.
    EXPECT_EQ(result.journal.row_count(), 0u);
    EXPECT_EQ(result.journal.columns().size(), 64u);
}

}  // namespace
}  // namespace tallyport
