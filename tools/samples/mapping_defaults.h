#pragma once
// The three shipped mapping files, made from the sample tables: the customer list and the
// inventory item list as Sage 50 exports them with headings, and the tax mapping workbook.
#include <filesystem>

namespace tallyport::samples {

void write_customer_list(const std::filesystem::path& path);  // sage_CustomerList.CSV
void write_item_list(const std::filesystem::path& path);      // sage_all_InventoryItemList.CSV
void write_tax_mapping(const std::filesystem::path& path);    // TaxID_Mapping.xlsx

}  // namespace tallyport::samples
