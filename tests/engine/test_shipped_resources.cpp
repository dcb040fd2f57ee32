// The files that ship in resources/: the mapping files carry the columns the program reads,
// and the sample export converts without a validation issue while showing voided tickets,
// a tax-exempt order, several plants, two-row tax locations and a gap in a ticket range.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/csv/read_csv.h"
#include "engine/journal/conversion_tables.h"
#include "engine/journal/tax_mapping_columns.h"
#include "engine/journal/transform.h"
#include "engine/table/number_text.h"
#include "engine/table/table_ops.h"
#include "engine/table/text_utils.h"
#include "engine/validation/validation.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport {
namespace {

// Checks the shipped customer list, item list, tax mapping and sample export, first each alone and
// then together. The fixture loads the four tables once for the whole suite, and the tests only
// read them. Validation and conversion are given the file paths instead, so they go through the
// program's own way of loading. The last test walks the sample's rows and uses the tax mapping to
// show that the special cases are really present.
const std::filesystem::path RESOURCES = std::filesystem::path(TALLYPORT_SOURCE_DIR) / "resources";
// Objects in one source file are initialised from top to bottom, so RESOURCES has to stay above
// the paths built from it.
const std::filesystem::path CUSTOMERS = RESOURCES / "mapping" / "sage_CustomerList.CSV";
const std::filesystem::path ITEMS = RESOURCES / "mapping" / "sage_all_InventoryItemList.CSV";
const std::filesystem::path TAXES = RESOURCES / "mapping" / "TaxID_Mapping.xlsx";
const std::filesystem::path SAMPLE = RESOURCES / "samples" / "CMD_Billing_Export_Sample.xlsx";

// The tax lookup's own key: trimmed, case ignored.
std::string location_key(const CellValue& city, const CellValue& state) {
    // The bar keeps city and state apart in the joined key: " Halden" with "mn" gives "HALDEN|MN".
    return to_upper(trim(text_form(city))) + "|" + to_upper(trim(text_form(state)));
}

// The tables are static because GoogleTest makes a new fixture object for each test but runs the
// suite set-up once. The suite owns them through plain pointers and deletes them after its last
// test, so a test that changed one would change it for the tests that follow.
class ShippedResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        customers_ = new DataTable(read_csv_table(CUSTOMERS, CsvRead::Strict));
        // Strict, so that a line the program's lenient read would skip fails here.
        items_ = new DataTable(read_csv_table(ITEMS, CsvRead::Strict));
        taxes_ = new DataTable(read_workbook(TAXES));
        sample_ = new DataTable(read_workbook(SAMPLE));
    }
    static void TearDownTestSuite() {
        delete customers_;
        delete items_;
        delete taxes_;
        delete sample_;
    }

    // The pointers are null until the set-up fills them, and deleting a null pointer does nothing,
    // so the tear-down also copes with a load that stopped halfway.
    static inline DataTable* customers_ = nullptr;
    static inline DataTable* items_ = nullptr;
    static inline DataTable* taxes_ = nullptr;
    static inline DataTable* sample_ = nullptr;
};

TEST_F(ShippedResources, CustomerListHasTheColumnsAndTermsTheConversionReads) {
    for (const char* column : {"Customer Name", "Customer ID", "Discount Percent", "Discount Days"})
        EXPECT_TRUE(customers_->has_column(column)) << column;
    ASSERT_GE(customers_->row_count(), 30u);
    std::set<std::string> names;
    size_t with_discount = 0;
    for (size_t r = 0; r < customers_->row_count(); ++r) {
        const RowRecord c = customers_->record(r);
        const CellValue name = c.get("Customer Name");
        // Asserted because the lines below read the name with as_text, also for their failure
        // messages.
        ASSERT_TRUE(name.is_text()) << "row " << r;
        // The second member returned by insert is false when the name was already in the set,
        // which is how a duplicate shows.
        EXPECT_TRUE(names.insert(std::string(name.as_text())).second) << "duplicate " << name.as_text();
        EXPECT_TRUE(c.get("Customer ID").is_text()) << name.as_text();
        const CellValue percent = c.get("Discount Percent");
        ASSERT_TRUE(percent.is_number()) << name.as_text();
        // Discount days matter only where there is a discount, so a customer at zero percent may
        // leave them empty.
        if (percent.as_double() > 0) {
            ++with_discount;
            EXPECT_TRUE(to_whole_number(c.get("Discount Days")).has_value()) << name.as_text();
        }
    }
    // Without a few discounted customers the check on discount days above could pass without
    // having run.
    EXPECT_GE(with_discount, 3u);
}

TEST_F(ShippedResources, ItemListKnowsEverySageItemOfTheProductTable) {
    EXPECT_TRUE(items_->has_column("Item ID"));
    EXPECT_TRUE(items_->has_column("G/L Sales Account"));
    // The import check wants at least one of these.
    EXPECT_TRUE(items_->has_column("Item Class") || items_->has_column("Costing Method") ||
                items_->has_column("Item Type") || items_->has_column("GL Sales Account"));
    std::set<std::string> ids;
    // IDs are compared in text form, so one that was read as a number still matches the text in
    // the product table.
    for (const CellValue& id : distinct_values(*items_, "Item ID", false)) ids.insert(text_form(id));
    for (const auto& [export_id, sage_id] : PRODUCT_ID_MAP) EXPECT_TRUE(ids.count(sage_id)) << sage_id;
    // Each row sets one of these flags, chosen by its account, and both must be set at the end:
    // the list needs plant sales accounts as well as others.
    bool plant_account = false, own_account = false;
    for (size_t r = 0; r < items_->row_count(); ++r) {
        const CellValue& account = items_->at(r, "G/L Sales Account");
        // Asserted first because the account is read as an integer on the next line.
        ASSERT_TRUE(account.is_integer()) << text_form(items_->at(r, "Item ID"));
        (is_plant_sales_account(account.as_integer()) ? plant_account : own_account) = true;
    }
    EXPECT_TRUE(plant_account && own_account);
}

TEST_F(ShippedResources, TaxMappingHasTheTenColumnsInOrderAndWholeEntries) {
    const std::vector<std::string> expected(kTaxMappingColumns.begin(), kTaxMappingColumns.end());
    // Comparing whole vectors checks the names, their order and their number at once.
    EXPECT_EQ(taxes_->columns(), expected);
    std::set<std::string> keys;
    std::set<std::string> states;
    for (size_t r = 0; r < taxes_->row_count(); ++r) {
        const RowRecord t = taxes_->record(r);
        const std::string where = text_form(t.get("City"));
        EXPECT_TRUE(t.get("ZIP").is_integer()) << where;
        ASSERT_TRUE(t.get("City").is_text() && t.get("State").is_text()) << "row " << r;
        // The lookup key trims anyway; this holds the file itself to towns without blanks around
        // them.
        EXPECT_EQ(trim(where), where);
        // Keys ignore case, so "Halden" and "HALDEN" in the same state would fail here as one town
        // entered twice.
        EXPECT_TRUE(keys.insert(location_key(t.get("City"), t.get("State"))).second) << where;
        states.insert(text_form(t.get("State")));
        const CellValue count = t.get("Tax_Row_Count");
        ASSERT_TRUE(count.is_integer()) << where;
        EXPECT_TRUE(count.as_integer() == 1 || count.as_integer() == 2) << where;
        EXPECT_TRUE(t.get("Sage_Tax_ID").is_text()) << where;
        EXPECT_TRUE(t.get("Tax_Row_1_Agency_ID").is_text()) << where;
        // The condition works both ways: a two-row town without a second agency fails, and so does
        // a one-row town that still has one.
        EXPECT_EQ(t.get("Tax_Row_2_Agency_ID").is_text(), count.as_integer() == 2) << where;
    }
    // An exact set, so a further state fails just as a missing one does.
    EXPECT_EQ(states, (std::set<std::string>{"MN", "WI"}));
}

TEST_F(ShippedResources, SampleExportConvertsWithTheShippedMappingFilesWithoutIssues) {
    for (const char* column :
         {"Order",      "Ticket",       "Status",       "Customer",        "Dispatch Date",
          "Product ID", "Product Name", "Quantity",     "Unit of Measure", "Unit Price",
          "Subtotal",   "State Tax",    "County Tax",   "Total",           "Location",
          "Address 1",  "Address 2",    "City",         "State",           "Zip",
          "PO #",       "Project",      "Price Source", "Sales Tax Basis"})
        ASSERT_TRUE(sample_->has_column(column)) << column;
    EXPECT_EQ(sample_->column_kind(sample_->column_index("Dispatch Date")), ColumnKind::DateTime);

    const ValidationReport report = validate_billing_data(SAMPLE, CUSTOMERS, ITEMS, TAXES);
    // Each missing entry is reported by name before the overall flag, which alone would not say
    // what to add to the mapping files.
    for (const CellValue& c : report.missing_customers) ADD_FAILURE() << "customer " << text_form(c);
    for (const auto& [id, name] : report.missing_products) ADD_FAILURE() << "product " << text_form(id);
    for (const auto& [city, state] : report.missing_taxes) ADD_FAILURE() << "town " << text_form(city);
    EXPECT_TRUE(report.valid);
    EXPECT_GE(report.total_orders, 10);

    const TransformResult result = transform_cmd_to_sage(SAMPLE, CUSTOMERS, TAXES, ITEMS);
    EXPECT_EQ(result.voided_tickets.size(), 2u);
    // At least one row more than there are orders; the cast avoids comparing a signed count with
    // an unsigned one.
    EXPECT_GT(result.journal.row_count(), static_cast<size_t>(report.total_orders));
}

TEST_F(ShippedResources, SampleExportShowsTheInterestingPaths) {
    std::set<int64_t> void_tickets;
    // Holds only tickets that are not void, so a voided number inside an order's range appears as
    // a gap.
    std::map<int64_t, std::set<int64_t>> live_tickets;
    std::set<int64_t> exempt_orders, two_row_orders;
    std::set<std::string> plants;
    std::map<std::string, int64_t> tax_rows;
    // The row counts are collected first, under the same key the sample's rows are looked up by
    // below.
    for (size_t r = 0; r < taxes_->row_count(); ++r)
        tax_rows[location_key(taxes_->at(r, "City"), taxes_->at(r, "State"))] =
            taxes_->at(r, "Tax_Row_Count").as_integer();

    for (size_t r = 0; r < sample_->row_count(); ++r) {
        const RowRecord row = sample_->record(r);
        const int64_t order = row.get("Order").as_integer();
        const int64_t ticket = row.get("Ticket").as_integer();
        // Recorded before the status is looked at, so a plant that appears only on void rows
        // counts too.
        plants.insert(text_form(row.get("Location")));
        if (text_form(row.get("Status")) == "Void") {
            void_tickets.insert(ticket);
            continue;
        }
        live_tickets[order].insert(ticket);
        // Exempt rows are taken out before the town is looked up, so an exempt order in a two-row
        // town is not counted on that row. A town missing from the map reads as 0 through the
        // index operator and so is not taken for a two-row one.
        if (text_form(row.get("Sales Tax Basis")) == "Tax Exempt")
            exempt_orders.insert(order);
        else if (tax_rows[location_key(row.get("City"), row.get("State"))] == 2)
            two_row_orders.insert(order);
    }
    EXPECT_EQ(void_tickets.size(), 2u);
    EXPECT_EQ(exempt_orders.size(), 1u);
    EXPECT_GE(plants.size(), 4u);
    EXPECT_FALSE(two_row_orders.empty());
    // One order with a gap is enough. Each set was created by inserting a ticket, so it has a
    // first and a last element.
    EXPECT_TRUE(std::any_of(live_tickets.begin(), live_tickets.end(), [](const auto& entry) {
        const std::set<int64_t>& t = entry.second;
        // The range is wider than the number of tickets when some are missing: 100, 102 and 104
        // span 5 numbers but are 3 tickets, while a single ticket gives 1 > 1 and no gap.
        return *t.rbegin() - *t.begin() + 1 > static_cast<int64_t>(t.size());
    })) << "no order's ticket range has a gap";
}

}  // namespace
}  // namespace tallyport
