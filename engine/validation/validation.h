#pragma once
// The check of a billing export against the mapping files, before converting.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/journal/mapping_tables.h"
#include "engine/table/cell_value.h"
#include "engine/table/data_table.h"

namespace tallyport {

struct ValidationReport {
    bool valid = true;
    std::vector<CellValue> missing_customers;
    std::vector<std::pair<CellValue, CellValue>> missing_products;  // (Product ID, Product Name)
    std::vector<std::pair<CellValue, CellValue>> missing_taxes;     // (city, state) as in the export
    int64_t total_orders = 0;
};

// item_file and tax_file may be empty paths.
ValidationReport validate_billing_data(const std::filesystem::path& cmd_file,
                                       const std::filesystem::path& customer_file,
                                       const std::filesystem::path& item_file,
                                       const std::filesystem::path& tax_file);
// The same check of an export already read, against mapping files already read.
ValidationReport validate_billing_data(const DataTable& export_table, const MappingTables& mapping);

// The error the check fails with when the export lacks a column it reads; none when it has them.
std::optional<std::string> validation_columns_problem(const DataTable& export_table);

}  // namespace tallyport
