/*
 * Checks a billing export against the customer list, the item list and the tax mapping, and
 * reports the values that none of them holds. The mapping values are gathered into sets first.
 * DistinctKeys then walks the export rows once and notes the first row of each distinct key, and
 * the three missing_ functions look up only those rows. A missing export column or an unusable
 * customer list ends the check with an exception, while an absent item list or tax mapping only
 * changes what is reported.
 */
#include "engine/validation/validation.h"

#include <set>
#include <unordered_set>

#include "engine/journal/conversion_tables.h"
#include "engine/journal/void_status.h"
#include "engine/os/input_file.h"
#include "engine/table/error.h"
#include "engine/table/key_groups.h"
#include "engine/table/text_utils.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport {
namespace {

using ValueSet = std::unordered_set<CellValue, CellValueHash, CellValueEqual>;
using Location = std::pair<std::string, std::string>;

const std::vector<std::string> REQUIRED_COLUMNS = {"Order", "Customer", "Product ID", "Product Name"};

void require_columns(const DataTable& table) {
    if (auto problem = validation_columns_problem(table)) throw Error(*problem);
}

ValueSet non_empty_values(const DataTable& table, std::string_view column) {
    ValueSet values;
    const size_t index = table.column_index(column);
    for (size_t r = 0; r < table.row_count(); ++r) {
        const CellValue& cell = table.at(r, index);
        if (!cell.is_empty()) values.insert(cell);
    }
    return values;
}

// An unreadable item list is no error: it only makes every product count as missing.
ValueSet known_item_ids(const MappingTables& mapping) {
    if (!mapping.items) return {};
    try {
        return non_empty_values(*mapping.items, "Item ID");
    } catch (...) {
        return {};
    }
}

// Upper case and trimmed, so "Austin" and " AUSTIN" give the same key. The mapping and the export
// must both go through here, or the lookup in the set of known locations would miss.
std::string location_key(const CellValue& value) { return trim(to_upper(text_form(value))); }

// A tax mapping that is absent, no workbook or empty switches the tax check off instead of
// failing it. One whose bytes cannot be had (held open without sharing, no access) fails the
// check as the customer list does: a check is never skipped because a file could not be read.
std::set<Location> known_tax_locations(const MappingTables& mapping) {
    std::set<Location> locations;
    if (!mapping.tax_mapping.ok()) {
        try {
            // Called only for the exception it throws, so that an unreadable file can be told from
            // the failures that merely switch the check off.
            mapping.tax_mapping.get();
        } catch (const UnreadableInput&) {
            throw;
        } catch (...) {
        }
        return locations;
    }
    try {
        const DataTable& table = mapping.tax_mapping.get();
        const size_t* city = table.find_column("City");
        const size_t* state = table.find_column("State");
        // The set is still empty here, which tax_columns takes as the sign that the tax check is
        // off.
        if (!city || !state) return locations;
        for (size_t r = 0; r < table.row_count(); ++r) {
            Location key{location_key(table.at(r, *city)), location_key(table.at(r, *state))};
            // A row with only a city or only a state is no location. missing_taxes skips such
            // halves on the export's side too.
            if (!key.first.empty() && !key.second.empty()) locations.insert(std::move(key));
        }
    } catch (...) {
        // Drops what was gathered before the failure. A partial set would keep the check on and
        // report the locations after that point as missing.
        locations.clear();
    }
    return locations;
}

// Where the export's delivery location lies, when the tax check is on.
struct TaxColumns {
    size_t city, state;
    const size_t* basis;  // may be missing
    std::vector<size_t> key;
};

std::optional<TaxColumns> tax_columns(const DataTable& table, const std::set<Location>& known) {
    if (known.empty()) return std::nullopt;
    const size_t* city = table.find_column("Delivery City");
    // City and state fall back separately, so "Delivery City" may be paired with a plain "State"
    // when the export has no "Delivery State".
    if (!city) city = table.find_column("City");
    const size_t* state = table.find_column("Delivery State");
    if (!state) state = table.find_column("State");
    if (!city || !state) return std::nullopt;
    TaxColumns columns{*city, *state, table.find_column("Sales Tax Basis"), {*city, *state}};
    // The basis belongs to the key because only the first row of each key is looked at later. If
    // Austin, TX came first as "Tax Exempt" and then as taxable, a key of city and state alone
    // would keep the exempt row and the taxable one would never be checked.
    if (columns.basis) columns.key.push_back(*columns.basis);
    return columns;
}

// The first row of each distinct key of every check, among the rows that are not voided. The
// rows are walked once for all the checks: reading a large export's rows from memory costs
// more than looking their keys up.
struct DistinctKeys {
    KeyGroups customers, orders, products, taxes;

    // The customer, order and product spans have the same type, so swapping two of them compiles
    // without complaint. With the tax check off, taxes is built over no columns and gets no rows.
    DistinctKeys(const DataTable& table, std::span<const size_t> customer, std::span<const size_t> order,
                 std::span<const size_t> product, const std::optional<TaxColumns>& tax)
        : customers(table, customer),
          orders(table, order),
          products(table, product),
          taxes(table, tax ? std::span<const size_t>(tax->key) : std::span<const size_t>()) {
        const size_t* status = table.find_column("Status");
        for (size_t r = 0; r < table.row_count(); ++r) {
            // Voided rows are left out of all four groupings, so they add neither missing values
            // nor orders. Without a Status column no row counts as voided.
            if (status && is_void_status(table.at(r, *status))) continue;
            // The returned group is not needed: the call is made to enter the row, so that
            // first_rows and size can answer afterwards.
            if (!customers.has_empty_key(r)) customers.group_of(r);
            if (!orders.has_empty_key(r)) orders.group_of(r);
            products.group_of(r);  // empty ones included
            if (tax) taxes.group_of(r);
        }
    }
};

// Each distinct customer is looked up once and reported as its first row writes it. The lookup
// does no trimming or change of case of its own, unlike the one for locations.
std::vector<CellValue> missing_customers(const DataTable& table, const KeyGroups& distinct, size_t column,
                                         const ValueSet& known) {
    std::vector<CellValue> missing;
    for (size_t r : distinct.first_rows()) {
        const CellValue& customer = table.at(r, column);
        if (!known.contains(customer)) missing.push_back(customer);
    }
    return missing;
}

// An ID is known when the item list holds it, or holds the ID that PRODUCT_ID_MAP translates it
// to; a translation alone is not enough. An ID that is no text is only looked up directly. With an
// empty item set both lookups fail, which is how an unreadable list makes every product count as
// missing.
bool product_known(const CellValue& id, const ValueSet& known) {
    if (known.contains(id)) return true;
    if (!id.is_text()) return false;
    auto sage_id = PRODUCT_ID_MAP.find(std::string(id.as_text()));
    return sage_id != PRODUCT_ID_MAP.end() && known.contains(CellValue::text(sage_id->second));
}

// The key is the ID together with the name, so an unknown ID that appears under two names is
// listed twice, once with each.
std::vector<std::pair<CellValue, CellValue>> missing_products(const DataTable& table,
                                                              const KeyGroups& distinct,
                                                              std::span<const size_t> columns,
                                                              const ValueSet& known) {
    std::vector<std::pair<CellValue, CellValue>> missing;
    for (size_t r : distinct.first_rows()) {
        const CellValue& id = table.at(r, columns[0]);
        // DistinctKeys lets empty product keys through, so rows without an ID have to be dropped
        // here.
        if (id.is_empty() || product_known(id, known)) continue;
        const CellValue& name = table.at(r, columns[1]);
        missing.emplace_back(id, name.is_empty() ? CellValue::text("") : name);
    }
    return missing;
}

std::vector<std::pair<CellValue, CellValue>> missing_taxes(const DataTable& table, const KeyGroups& distinct,
                                                           const TaxColumns& columns,
                                                           const std::set<Location>& known) {
    std::vector<std::pair<CellValue, CellValue>> missing;
    for (size_t r : distinct.first_rows()) {
        if (columns.basis) {
            const CellValue& value = table.at(r, *columns.basis);
            // Exempt rows need no tax location. The case of the text does not matter: "TAX EXEMPT"
            // is skipped as well.
            if (!value.is_empty() && to_lower(text_form(value)) == "tax exempt") continue;
        }
        const CellValue& city_value = table.at(r, columns.city);
        const CellValue& state_value = table.at(r, columns.state);
        Location key{location_key(city_value), location_key(state_value)};
        if (key.first.empty() || key.second.empty() || known.contains(key)) continue;
        // The cells themselves are reported, not the upper-case key, so the user sees the export's
        // own spelling.
        missing.emplace_back(city_value, state_value);
    }
    return missing;
}

}  // namespace

// Gathers all the missing columns before answering, so one message names them together, for
// example "Order, Product ID". It returns the text instead of throwing, so a caller can ask
// beforehand; require_columns turns the same text into an Error.
std::optional<std::string> validation_columns_problem(const DataTable& export_table) {
    std::vector<std::string> missing;
    for (const std::string& column : REQUIRED_COLUMNS) {
        if (!export_table.has_column(column)) missing.push_back(column);
    }
    if (missing.empty()) return std::nullopt;
    return "CMD file is missing required columns: " + join(missing, ", ") +
           "\n\nThis doesn't look like a valid CMD billing export.";
}

ValidationReport validate_billing_data(const std::filesystem::path& cmd_file,
                                       const std::filesystem::path& customer_file,
                                       const std::filesystem::path& item_file,
                                       const std::filesystem::path& tax_file) {
    const DataTable table = read_workbook(cmd_file);
    // read_mapping_tables takes the tax file before the item file, the reverse of this function's
    // own parameters. All are paths, so a mix-up would compile.
    return validate_billing_data(table, read_mapping_tables(customer_file, tax_file, item_file));
}

ValidationReport validate_billing_data(const DataTable& table, const MappingTables& mapping) {
    // Has to come first: the column lookups below count on these columns being there.
    require_columns(table);
    // Nothing is caught here: without a usable customer list the check fails instead of reporting
    // every customer as missing.
    const ValueSet customers = non_empty_values(mapping.customers.get(), "Customer Name");
    const ValueSet items = known_item_ids(mapping);
    const std::set<Location> locations = known_tax_locations(mapping);

    const size_t customer[] = {table.column_index("Customer")};
    const size_t order[] = {table.column_index("Order")};
    const size_t product[] = {table.column_index("Product ID"), table.column_index("Product Name")};
    // Declared before the groupings because they are given a span over its key vector, which must
    // stay alive as long as they do.
    const std::optional<TaxColumns> tax = tax_columns(table, locations);
    const DistinctKeys distinct(table, customer, order, product, tax);

    ValidationReport report;
    report.missing_customers = missing_customers(table, distinct.customers, customer[0], customers);
    report.missing_products = missing_products(table, distinct.products, product, items);
    if (tax) report.missing_taxes = missing_taxes(table, distinct.taxes, *tax, locations);
    // Counts distinct order values on rows that are not voided: rows of orders 1001, 1001 and 1002
    // give 2.
    report.total_orders = static_cast<int64_t>(distinct.orders.size());
    // A tax check that is off leaves its list empty and so cannot make the report invalid.
    report.valid =
        report.missing_customers.empty() && report.missing_products.empty() && report.missing_taxes.empty();
    return report;
}

}  // namespace tallyport
