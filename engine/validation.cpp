/*
 * Compares a billing export with the customer, item and tax files and lists the names, products
 * and delivery places those files do not hold. validate_billing_data drops the voided rows first,
 * so every later step, the order count included, sees only the rows that are left. Each file is
 * reduced to a set of known values, and the missing_* functions look up the export's distinct
 * values in it. Errors in reading the export or the customer file reach the caller, while a bad
 * item or tax file only changes what is reported.
 */
#include "engine/validation.h"

#include <set>
#include <unordered_set>

#include "engine/conversion_tables.h"
#include "engine/error.h"
#include "engine/table_io.h"
#include "engine/table_ops.h"
#include "engine/text_utils.h"

namespace tallyport {
namespace {

using ValueSet = std::unordered_set<CellValue, CellValueHash, CellValueEqual>;
using Location = std::pair<std::string, std::string>;

// "Status", the city and state columns and "Sales Tax Basis" are not listed, because the code
// below copes with an export that lacks them.
const std::vector<std::string> REQUIRED_COLUMNS = {"Order", "Customer", "Product ID", "Product Name"};

bool is_void(const CellValue& status) { return to_lower(text_form(status)) == "void"; }

DataTable without_void_rows(const DataTable& table) {
    const size_t* status = table.find_column("Status");
    if (!status) return table;
    DataTable kept = DataTable::with_columns_of(table);
    for (size_t r = 0; r < table.row_count(); ++r) {
        if (!is_void(table.at(r, *status))) kept.append_row_of(table, r);
    }
    return kept;
}

// Gathers the missing names before throwing, so one message shows them all: an export with only
// "Order" and "Customer" yields "Product ID, Product Name".
void require_columns(const DataTable& table) {
    std::vector<std::string> missing;
    for (const std::string& column : REQUIRED_COLUMNS) {
        if (!table.has_column(column)) missing.push_back(column);
    }
    if (!missing.empty()) {
        throw Error("CMD file is missing required columns: " + join(missing, ", ") +
                    "\n\nThis doesn't look like a valid CMD billing export.");
    }
}

ValueSet non_empty_values(const DataTable& table, std::string_view column) {
    ValueSet values;
    const size_t index = table.column_index(column);
    for (size_t r = 0; r < table.row_count(); ++r) {
        const CellValue& cell = table.at(r, index);
        // Leaving empties out keeps a blank cell in the file from counting as a known value;
        // repeated values collapse in the set.
        if (!cell.is_empty()) values.insert(cell);
    }
    return values;
}

bool names_existing_file(const std::filesystem::path& path) {
    // Given an error code, exists returns false instead of throwing, so a path that cannot be
    // examined counts as no file.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// An unreadable item list is no error: it only makes every product count as missing.
ValueSet known_item_ids(const std::filesystem::path& item_file) {
    if (!names_existing_file(item_file)) return {};
    try {
        return non_empty_values(read_csv_table(item_file, CsvRead::Lenient), "Item ID");
    } catch (...) {
        return {};
    }
}

// Places from the mapping and from the export must both pass through here: "Austin " and "AUSTIN"
// become the same key, and a lookup with the raw value would miss.
std::string location_key(const CellValue& value) { return trim(to_upper(text_form(value))); }

// An unreadable or empty tax mapping switches the tax check off instead of failing it.
std::set<Location> known_tax_locations(const std::filesystem::path& tax_file) {
    std::set<Location> locations;
    if (!names_existing_file(tax_file)) return locations;
    try {
        const DataTable mapping = read_workbook(tax_file);
        const size_t* city = mapping.find_column("City");
        const size_t* state = mapping.find_column("State");
        if (!city || !state) return locations;
        for (size_t r = 0; r < mapping.row_count(); ++r) {
            Location key{location_key(mapping.at(r, *city)), location_key(mapping.at(r, *state))};
            if (!key.first.empty() && !key.second.empty()) locations.insert(std::move(key));
        }
    } catch (...) {
        // Places read before the failure are dropped too, as a partial set would make the unread
        // ones look missing.
        locations.clear();
    }
    return locations;
}

std::vector<CellValue> missing_customers(const DataTable& rows, const ValueSet& known) {
    std::vector<CellValue> missing;
    for (CellValue& customer : distinct_values(rows, "Customer", false)) {
        if (!known.contains(customer)) missing.push_back(std::move(customer));
    }
    return missing;
}

// An ID passes if the item list holds it directly or holds the ID that PRODUCT_ID_MAP gives for
// it. The map is searched by text, so an ID that is not text has only the direct lookup.
bool product_known(const CellValue& id, const ValueSet& known) {
    if (known.contains(id)) return true;
    if (!id.is_text()) return false;
    auto sage_id = PRODUCT_ID_MAP.find(std::string(id.as_text()));
    return sage_id != PRODUCT_ID_MAP.end() && known.contains(CellValue::text(sage_id->second));
}

std::vector<std::pair<CellValue, CellValue>> missing_products(const DataTable& rows, const ValueSet& known) {
    std::vector<std::pair<CellValue, CellValue>> missing;
    // The pairs are distinct, not the IDs: one unknown ID under two names gives two entries.
    const DataTable combinations = distinct_rows(rows, {"Product ID", "Product Name"});
    for (size_t r = 0; r < combinations.row_count(); ++r) {
        const CellValue& id = combinations.at(r, 0);
        if (id.is_empty() || product_known(id, known)) continue;
        const CellValue& name = combinations.at(r, 1);
        missing.emplace_back(id, name.is_empty() ? CellValue::text("") : name);
    }
    return missing;
}

std::vector<std::pair<CellValue, CellValue>> missing_taxes(const DataTable& rows,
                                                           const std::set<Location>& known) {
    std::vector<std::pair<CellValue, CellValue>> missing;
    // An empty set means there is no usable mapping; going on would report every delivery place.
    if (known.empty()) return missing;
    // City and state fall back separately, so an export may pair "Delivery City" with a plain
    // "State".
    const std::string city_column = rows.has_column("Delivery City") ? "Delivery City" : "City";
    const std::string state_column = rows.has_column("Delivery State") ? "Delivery State" : "State";
    if (!rows.has_column(city_column) || !rows.has_column(state_column)) return missing;
    const bool has_basis = rows.has_column("Sales Tax Basis");
    std::vector<std::string> columns = {city_column, state_column};
    // With the basis in the combination, taxed and exempt rows of one city stay apart; otherwise
    // an exempt row could stand for both and hide a missing place.
    if (has_basis) columns.push_back("Sales Tax Basis");

    const DataTable combinations = distinct_rows(rows, columns);
    for (size_t r = 0; r < combinations.row_count(); ++r) {
        if (has_basis) {
            const CellValue& basis = combinations.at(r, 2);
            if (!basis.is_empty() && to_lower(text_form(basis)) == "tax exempt") continue;
        }
        const CellValue& city = combinations.at(r, 0);
        const CellValue& state = combinations.at(r, 1);
        Location key{location_key(city), location_key(state)};
        if (key.first.empty() || key.second.empty() || known.contains(key)) continue;
        missing.emplace_back(city, state);
    }
    return missing;
}

}  // namespace

ValidationReport validate_billing_data(const std::filesystem::path& cmd_file,
                                       const std::filesystem::path& customer_file,
                                       const std::filesystem::path& item_file,
                                       const std::filesystem::path& tax_file) {
    const DataTable rows = without_void_rows(read_workbook(cmd_file));
    // This comes before the other files are read, and before the checks below look these columns
    // up by name.
    require_columns(rows);
    const ValueSet customers = non_empty_values(read_csv_table(customer_file, CsvRead::Strict), "Customer Name");
    const ValueSet items = known_item_ids(item_file);
    const std::set<Location> locations = known_tax_locations(tax_file);

    ValidationReport report;
    report.missing_customers = missing_customers(rows, customers);
    report.missing_products = missing_products(rows, items);
    report.missing_taxes = missing_taxes(rows, locations);
    report.total_orders = static_cast<int64_t>(count_distinct(rows, "Order"));
    report.valid = report.missing_customers.empty() && report.missing_products.empty() &&
                   report.missing_taxes.empty();
    return report;
}

}  // namespace tallyport
