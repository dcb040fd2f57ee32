#include "engine/validation/validation.h"

#include <set>
#include <unordered_set>

#include "engine/journal/conversion_tables.h"
#include "engine/journal/void_status.h"
#include "engine/os/executor.h"
#include "engine/os/input_file.h"
#include "engine/table/error.h"
#include "engine/table/row_selection.h"
#include "engine/table/table_ops.h"
#include "engine/table/text_utils.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport {
namespace {

using ValueSet = std::unordered_set<CellValue, CellValueHash, CellValueEqual>;
using Location = std::pair<std::string, std::string>;

const std::vector<std::string> REQUIRED_COLUMNS = {"Order", "Customer", "Product ID", "Product Name"};

// The export's rows without the voided ones, as positions.
RowPositions live_rows(const DataTable& table) {
    RowPositions kept;
    kept.reserve(table.row_count());
    const size_t* status = table.find_column("Status");
    for (size_t r = 0; r < table.row_count(); ++r) {
        if (!status || !is_void_status(table.at(r, *status))) kept.push_back(r);
    }
    return kept;
}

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

std::string location_key(const CellValue& value) { return trim(to_upper(text_form(value))); }

// A tax mapping that is absent, no workbook or empty switches the tax check off instead of
// failing it. One whose bytes cannot be had (held open without sharing, no access) fails the
// check as the customer list does: a check is never skipped because a file could not be read.
std::set<Location> known_tax_locations(const MappingTables& mapping) {
    std::set<Location> locations;
    if (!mapping.tax_mapping.ok()) {
        try {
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
        if (!city || !state) return locations;
        for (size_t r = 0; r < table.row_count(); ++r) {
            Location key{location_key(table.at(r, *city)), location_key(table.at(r, *state))};
            if (!key.first.empty() && !key.second.empty()) locations.insert(std::move(key));
        }
    } catch (...) {
        locations.clear();
    }
    return locations;
}

// The export's rows that are not voided, as positions in the table.
struct LiveRows {
    const DataTable& table;
    RowPositions rows;

    // The first row of each distinct combination of the columns' values, empty ones included.
    RowPositions distinct(std::span<const size_t> columns) const {
        return first_rows_of_keys_at(table, rows, columns, EmptyKeys::Keep);
    }
};

std::vector<CellValue> missing_customers(const LiveRows& live, const ValueSet& known) {
    const size_t column = live.table.column_index("Customer");
    std::vector<CellValue> missing;
    for (const CellValue& customer : distinct_non_empty_at(live.table, live.rows, column)) {
        if (!known.contains(customer)) missing.push_back(customer);
    }
    return missing;
}

bool product_known(const CellValue& id, const ValueSet& known) {
    if (known.contains(id)) return true;
    if (!id.is_text()) return false;
    auto sage_id = PRODUCT_ID_MAP.find(std::string(id.as_text()));
    return sage_id != PRODUCT_ID_MAP.end() && known.contains(CellValue::text(sage_id->second));
}

std::vector<std::pair<CellValue, CellValue>> missing_products(const LiveRows& live, const ValueSet& known) {
    const size_t columns[] = {live.table.column_index("Product ID"), live.table.column_index("Product Name")};
    std::vector<std::pair<CellValue, CellValue>> missing;
    for (size_t r : live.distinct(columns)) {
        const CellValue& id = live.table.at(r, columns[0]);
        if (id.is_empty() || product_known(id, known)) continue;
        const CellValue& name = live.table.at(r, columns[1]);
        missing.emplace_back(id, name.is_empty() ? CellValue::text("") : name);
    }
    return missing;
}

std::vector<std::pair<CellValue, CellValue>> missing_taxes(const LiveRows& live,
                                                           const std::set<Location>& known) {
    std::vector<std::pair<CellValue, CellValue>> missing;
    if (known.empty()) return missing;
    const DataTable& table = live.table;
    const size_t* city = table.find_column("Delivery City");
    if (!city) city = table.find_column("City");
    const size_t* state = table.find_column("Delivery State");
    if (!state) state = table.find_column("State");
    if (!city || !state) return missing;
    const size_t* basis = table.find_column("Sales Tax Basis");
    std::vector<size_t> columns = {*city, *state};
    if (basis) columns.push_back(*basis);

    for (size_t r : live.distinct(columns)) {
        if (basis) {
            const CellValue& value = table.at(r, *basis);
            if (!value.is_empty() && to_lower(text_form(value)) == "tax exempt") continue;
        }
        const CellValue& city_value = table.at(r, *city);
        const CellValue& state_value = table.at(r, *state);
        Location key{location_key(city_value), location_key(state_value)};
        if (key.first.empty() || key.second.empty() || known.contains(key)) continue;
        missing.emplace_back(city_value, state_value);
    }
    return missing;
}

}  // namespace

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
    return validate_billing_data(table, read_mapping_tables(customer_file, tax_file, item_file));
}

ValidationReport validate_billing_data(const DataTable& table, const MappingTables& mapping) {
    const LiveRows live{table, live_rows(table)};
    require_columns(table);
    const ValueSet customers = non_empty_values(mapping.customers.get(), "Customer Name");
    const ValueSet items = known_item_ids(mapping);
    const std::set<Location> locations = known_tax_locations(mapping);

    // The four checks each walk every row and share nothing but what they read: on a large
    // export they run side by side.
    // An error of the customers' check comes first, then those of the others in this order.
    const size_t order[] = {table.column_index("Order")};
    ValidationReport report;
    TaskGroup beside(table.row_count() >= ROWS_WORTH_A_THREAD);
    beside.run([&] { report.missing_products = missing_products(live, items); });
    beside.run([&] { report.missing_taxes = missing_taxes(live, locations); });
    beside.run([&] {
        report.total_orders =
            static_cast<int64_t>(first_rows_of_keys_at(table, live.rows, order, EmptyKeys::Drop).size());
    });
    report.missing_customers = missing_customers(live, customers);
    beside.wait();
    report.valid =
        report.missing_customers.empty() && report.missing_products.empty() && report.missing_taxes.empty();
    return report;
}

}  // namespace tallyport
