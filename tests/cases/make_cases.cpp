// Writes the inputs of the golden journal cases: each case folder's export workbook and its three
// mapping files. The expected journal and summary beside them are written by the golden test
// itself when TALLYPORT_UPDATE_CASES is set, and then read by a person before they are committed.
//   tallyport-make-test-cases tests/cases
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "support/run_fixture.h"

namespace {
namespace fs = std::filesystem;
using namespace tallyport;
using namespace tallyport::fixture;

const char* CUSTOMERS =
    "Customer ID,Customer Name,Discount Percent,Discount Days\n"
    "ACME01,Acme Paving,0,0\n"
    "BIRCH01,Birch Builders,2,10\n";
const char* ITEMS =
    "Item ID,Item Class,G/L Sales Account\n"
    "CONC4000,Stock item,402\n"
    "Cement,Stock item,4100\n";

Sheet tax_mapping() {
    Sheet tax;
    tax.columns = tax_mapping_columns();
    tax.rows.push_back({num(54601), txt("Marlowe Bend"), txt("WI"), txt("La Crosse"), txt("WI LAC"), num(2),
                        txt("Wisconsin State Sales Tax"), txt("La Crosse County Tax"), txt("WI"),
                        txt("WI LAC")});
    tax.rows.push_back({num(55901), txt("Ashford"), txt("MN"), txt("Olmsted"), txt("MN OLM"), num(1),
                        txt("Minnesota State Sales Tax"), txt(""), txt("MN"), txt("")});
    return tax;
}

ExportLine line(int64_t order, int64_t ticket, const char* customer = "Acme Paving") {
    ExportLine l;
    l.order = num(order);
    l.ticket = num(ticket);
    l.customer = txt(customer);
    return l;
}

// Sets City, State and Zip of the rows of one order.
void deliver_to(Sheet& sheet, int64_t order, const char* city, const char* state, int64_t zip) {
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
        const CellValue& cell = sheet.rows[r][0];  // Order
        if (!cell.is_integer() || cell.as_integer() != order) continue;
        sheet.set(r, "City", txt(city)).set(r, "State", txt(state)).set(r, "Zip", num(zip));
    }
}

struct Case {
    const char* name;
    std::function<Sheet()> export_rows;
};

const std::vector<Case> CASES = {
    // One order of two tickets in a town with a state and a county tax row.
    {"two_tax_rows",
     [] {
         ExportLine second = line(5001, 100000556);
         second.product_id = txt("Cement");
         second.product_name = txt("Bagged Cement");
         second.total = real(211.5);
         return export_sheet({line(5001, 100000555), second});
     }},
    // One order in a town with a state tax row only, for a customer with a discount.
    {"one_tax_row",
     [] {
         Sheet sheet =
             export_sheet({line(6001, 200000101, "Birch Builders"), line(6001, 200000103, "Birch Builders")});
         deliver_to(sheet, 6001, "Ashford", "MN", 55901);
         return sheet;
     }},
    // A voided ticket between two good ones: the journal leaves it out.
    {"voided_ticket",
     [] {
         ExportLine voided = line(7001, 300000002);
         voided.status = txt("Void");
         return export_sheet({line(7001, 300000001), voided, line(7001, 300000003)});
     }},
    // Exempt orders in Wisconsin and Minnesota, and taxed orders whose town is not in the mapping.
    {"exempt_and_not_found",
     [] {
         Sheet sheet = export_sheet(
             {line(8001, 400000001), line(8002, 400000002), line(8003, 400000003), line(8004, 400000004)});
         sheet.set_all("Sales Tax Basis", txt("Taxable"));
         sheet.set(0, "Sales Tax Basis", txt("Tax Exempt"));
         sheet.set(1, "Sales Tax Basis", txt("TAX EXEMPT"));
         deliver_to(sheet, 8002, "Ashford", "MN", 55901);
         deliver_to(sheet, 8003, "Eau Claire", "WI", 54701);
         deliver_to(sheet, 8004, "Decorah", "IA", 52101);
         return sheet;
     }},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tallyport-make-test-cases CASES_FOLDER\n";
        return 64;
    }
    const fs::path root = argv[1];
    try {
        for (const Case& c : CASES) {
            const fs::path folder = root / c.name;
            fs::create_directories(folder);
            write_sheet(folder / "export.xlsx", c.export_rows());
            write_text(folder / "sage_CustomerList.CSV", CUSTOMERS);
            write_text(folder / "sage_all_InventoryItemList.CSV", ITEMS);
            write_sheet(folder / "TaxID_Mapping.xlsx", tax_mapping());
            std::cout << folder.string() << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
