/*
 * Writes the customer and item lists as CSV and the tax mapping as a workbook. The two lists are
 * built row by row in a SageCsv, which holds the whole text in memory until save(). The contents
 * come from the catalog's customers(), products() and towns(); what the catalog lacks is a fixed
 * value or worked out from the entry's data or its place in the list, with no random draws or
 * clock, so the same catalog gives the same lists. Each writer goes through replace_file(), which
 * hands it a temporary path to fill.
 */
#include "tools/samples/mapping_defaults.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/journal/tax_mapping_columns.h"
#include "tools/samples/replace_file.h"
#include "tools/samples/sample_catalog.h"
#include "tools/samples/sample_workbook.h"

namespace tallyport::samples {
namespace {

// Sage 50 quotes its texts and leaves numbers and logical values bare; lines end in CR LF.
class SageCsv {
public:
    // Quotes inside the value are doubled, so 3/4" stone is written as "3/4"" stone"; a comma
    // needs no care within the quotes.
    void text(std::string_view value) {
        separate();
        line_ += '"';
        for (char ch : value) {
            if (ch == '"') line_ += '"';
            line_ += ch;
        }
        line_ += '"';
    }
    // Goes out unquoted, so the value must hold no comma, quote or line break. An empty value
    // still takes up its column.
    void bare(std::string_view value) {
        separate();
        line_ += value;
    }
    void money(double value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f", value);
        bare(buffer);
    }
    void number(long value) { bare(std::to_string(value)); }
    void flag(bool value) { bare(value ? "TRUE" : "FALSE"); }
    void end_line() {
        out_ += line_;
        out_ += "\r\n";
        line_.clear();
        first_ = true;
    }
    void save(const std::filesystem::path& path) const {
        replace_file(path, [&](const std::filesystem::path& temp) {
            // Binary mode keeps the CR LF from being changed by the platform's text mode.
            std::ofstream file(temp, std::ios::binary | std::ios::trunc);
            file << out_;
            // Closed before the test so that a failure of the last flush shows in the stream state
            // too.
            file.close();
            if (!file) throw std::runtime_error("cannot write " + temp.string());
        });
    }

private:
    void separate() {
        // A flag rather than a test for an empty line_, because a first field that is bare and
        // empty leaves line_ empty and still needs a comma after it.
        if (!first_) line_ += ',';
        first_ = false;
    }
    std::string out_, line_;
    bool first_ = true;
};

std::string_view customer_type(CustomerKind kind) {
    switch (kind) {
        case CustomerKind::Contractor:
            return "CONTRACT";
        case CustomerKind::Builder:
            return "BUILDER";
        case CustomerKind::Public:
            return "MUNI";
        case CustomerKind::Farm:
            return "FARM";
        case CustomerKind::Homeowner:
            return "RETAIL";
    }
    return "";
}

std::string phone(const Town& town, size_t index, int line) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "(%s) 555-%04d", town.state == "WI" ? "715" : "507",
                  static_cast<int>(100 + (index * 7 + static_cast<size_t>(line) * 3) % 99));
    return buffer;
}

std::string mail_domain(std::string_view name) {
    std::string domain;
    for (char ch : name) {
        // A space ends the word only once a letter has been taken, so 3 Rivers Paving gives
        // rivers.example.
        if (ch == ' ' && !domain.empty()) break;
        // Setting bit 0x20 turns an ASCII capital into its small letter and leaves small letters
        // as they are.
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) domain += static_cast<char>(ch | 0x20);
    }
    return domain + ".example";
}

// Sage's unit of measure names for the export's codes.
std::string_view sage_unit(std::string_view code) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> UNITS{
        {{"YDQ", "yard"},
         {"/YQ/ + YDQ", "yard"},
         {"EA", "<Each>"},
         {"FOT", "foot"},
         {"LBR", "pound"},
         {"ONZ", "Ounce"},
         {"OZA", "Ounce"},
         {"NL", ""},
         {"HUR", "Hour"},
         {"GLL", "<Each>"}}};
    for (const auto& [key, unit] : UNITS)
        if (key == code) return unit;
    // An unlisted code gives the same empty unit as NL.
    return "";
}

}  // namespace

void write_customer_list(const std::filesystem::path& path) {
    static constexpr std::array<std::string_view, 30> HEADER{"Customer ID",
                                                             "Customer Name",
                                                             "Inactive",
                                                             "Bill to Contact First Name",
                                                             "Bill to Contact Last Name",
                                                             "Bill to Address-Line One",
                                                             "Bill to Address-Line Two",
                                                             "Bill to City",
                                                             "Bill to State",
                                                             "Bill to Zip",
                                                             "Bill to Country",
                                                             "Bill to Sales Tax ID",
                                                             "Customer Type",
                                                             "Telephone 1",
                                                             "Telephone 2",
                                                             "Fax Number",
                                                             "Customer E-mail",
                                                             "Sales Representative ID",
                                                             "G/L Sales Account",
                                                             "Ship Via",
                                                             "Resale Number",
                                                             "Pricing Level",
                                                             "Use Standard Terms",
                                                             "C.O.D. Terms",
                                                             "Terms Type",
                                                             "Due Days",
                                                             "Discount Days",
                                                             "Discount Percent",
                                                             "Credit Limit",
                                                             "Customer Since Date"};
    static constexpr std::array<std::string_view, 3> REPS{"JKOHL", "MSTEEN", "HOUSE"};
    SageCsv csv;
    for (std::string_view name : HEADER) csv.text(name);
    csv.end_line();
    // The place in the list drives the made-up fields below, so inserting or moving a customer
    // changes the phones, credit limits and dates of those after it.
    size_t index = 0;
    for (const Customer& c : customers()) {
        // Each customer's city must be in the town table, as the result is dereferenced at once.
        const Town& town = *find_town(c.city);
        const bool standard = c.discount_percent <= 0;
        // The calls down to end_line() fill the 30 columns in HEADER's order; one too many or too
        // few shifts the rest of the row.
        csv.text(c.id);
        csv.text(c.name);
        csv.flag(false);
        csv.text(c.contact_first);
        csv.text(c.contact_last);
        csv.text(c.street);
        csv.text(index % 9 == 4 ? "Suite 200" : "");
        csv.text(town.city);
        csv.text(town.state);
        csv.text(std::to_string(town.zip));
        csv.text("USA");
        // An exempt customer gets an exempt code chosen by state in place of the town's tax ID.
        csv.text(c.tax_exempt ? (town.state == "WI" ? "EXE WI" : "MN EXE") : town.sage_tax_id);
        csv.text(customer_type(c.kind));
        csv.text(phone(town, index, 1));
        csv.text(index % 3 == 0 ? phone(town, index, 2) : "");
        csv.text(index % 4 == 1 ? phone(town, index, 3) : "");
        csv.text(c.kind == CustomerKind::Homeowner ? "" : "ap@" + mail_domain(c.name));
        csv.text(REPS[index % REPS.size()]);
        csv.number(town.state == "WI" ? 401 : 403);
        csv.text("Truck");
        // Index 2 gives 40211 + 74, so ES-40285.
        csv.text(c.tax_exempt ? "ES-" + std::to_string(40211 + index * 37) : "");
        csv.number(c.kind == CustomerKind::Contractor ? 2 : 1);
        csv.flag(standard);
        csv.flag(c.kind == CustomerKind::Homeowner);
        csv.text("Due in number of days");
        csv.number(30);
        csv.number(c.discount_days);
        csv.money(c.discount_percent);
        // Five steps from 25000.00 to 45000.00 in turn; index 7 gives 35000.00. Homeowners get
        // zero, the same customers that have the C.O.D. flag set above.
        csv.money(c.kind == CustomerKind::Homeowner ? 0.0
                                                    : 25000.0 + 5000.0 * static_cast<double>(index % 5));
        // Days stop at 28 so that the date exists in every month. Index 3 gives 4/16/13.
        csv.text(std::to_string(1 + index % 12) + "/" + std::to_string(1 + (index * 5) % 28) + "/" +
                 std::to_string(10 + index % 14));
        csv.end_line();
        ++index;
    }
    csv.save(path);
}

void write_item_list(const std::filesystem::path& path) {
    static constexpr std::array<std::string_view, 20> HEADER{"Item ID",
                                                             "Item Description",
                                                             "Item Class",
                                                             "Inactive",
                                                             "Description for Sales",
                                                             "Sales Price 1",
                                                             "Sales Price 2",
                                                             "Item Tax Type",
                                                             "Last Unit Cost",
                                                             "Costing Method",
                                                             "G/L Sales Account",
                                                             "G/L Inventory Account",
                                                             "G/L Cost of Sales Account",
                                                             "Item Type",
                                                             "Stocking U/M",
                                                             "UPC / SKU",
                                                             "Weight",
                                                             "Minimum Stock",
                                                             "Location",
                                                             "Quantity On Hand"};
    SageCsv csv;
    for (std::string_view name : HEADER) csv.text(name);
    csv.end_line();
    for (const Product& p : products()) {
        // Items of other classes get zeros or blanks for cost, costing method, inventory account,
        // location and quantity on hand.
        const bool stock = p.item_class == "Stock item";
        csv.text(p.sage_id);
        // Cut at 30 characters here; the full text follows under Description for Sales.
        csv.text(p.description.substr(0, 30));
        csv.text(p.item_class);
        csv.flag(false);
        csv.text(p.description);
        csv.money(p.unit_price);
        csv.money(p.unit_price * 0.97);
        csv.number(p.item_type == "Fee" ? 2 : 1);
        // A stock item priced at 100.00 gets a cost of 62.00, next to a second price of 97.00.
        csv.money(stock ? p.unit_price * 0.62 : 0.0);
        csv.text(stock ? (p.item_type == "Aggregate" ? "FIFO" : "Average") : "");
        csv.number(p.gl_sales_account);
        // Unquoted in both branches, so the empty value comes out as two commas in a row and keeps
        // the columns after it in place.
        if (stock)
            csv.number(1200);
        else
            csv.bare("");
        csv.number(p.item_type == "Concrete" ? 5010 : 5100);
        csv.text(p.item_type);
        csv.text(sage_unit(p.uom));
        csv.text("");
        csv.money(0.0);
        csv.money(0.0);
        csv.text(stock ? "YARD" : "");
        csv.money(stock && p.item_type != "Concrete" ? 40.0 : 0.0);
        csv.end_line();
    }
    csv.save(path);
}

void write_tax_mapping(const std::filesystem::path& path) {
    // The header comes from the engine's own column list, while the column numbers below are
    // fixed, so a change there has to be followed here.
    constexpr const auto& HEADER = kTaxMappingColumns;
    replace_file(path, [&](const std::filesystem::path& temp) {
        SampleWorkbook book(temp, false);
        worksheet_set_column(book.sheet(), 1, 1, 20, nullptr);
        worksheet_set_column(book.sheet(), 6, 7, 28, nullptr);
        for (size_t c = 0; c < HEADER.size(); ++c) book.write_text(0, uint16_t(c), HEADER[c]);
        uint32_t row = 0;
        for (const Town& t : towns()) {
            // Counted up first because row 0 is the header.
            ++row;
            auto text = [&](uint16_t column, std::string_view value) {
                // An empty value leaves the cell unwritten; the column is given by number, so
                // nothing shifts.
                if (!value.empty()) book.write_text(row, column, value);
            };
            // The ZIP is a number here but quoted text in the customer list.
            book.write_number(row, 0, t.zip);
            text(1, t.city);
            text(2, t.state);
            text(3, t.county);
            text(4, t.sage_tax_id);
            book.write_number(row, 5, t.tax_rows);
            text(6, t.row_1_description);
            text(7, t.row_2_description);
            text(8, t.row_1_agency);
            text(9, t.row_2_agency);
        }
        book.close();
    });
}

}  // namespace tallyport::samples
