#pragma once
// The three mapping files and how the current copy of each is found: the user copy in the data
// folder wins over the shipped default in the resource folder's mapping/.
#include <filesystem>
#include <optional>
#include <string>

namespace tallyport {

inline constexpr const char* CUSTOMER_LIST_FILE = "sage_CustomerList.CSV";
inline constexpr const char* ITEM_LIST_FILE = "sage_all_InventoryItemList.CSV";
inline constexpr const char* TAX_MAPPING_FILE = "TaxID_Mapping.xlsx";

// The current mapping files; a path stays empty until one has been found.
struct MappingFiles {
    std::filesystem::path customer_file;
    bool customer_is_user = false;
    std::filesystem::path tax_file;
    std::filesystem::path item_file;
    bool item_is_user = false;
};

struct MappingPath {
    std::optional<std::filesystem::path> path;  // none when neither copy exists
    bool is_user = false;
};

// Only the existence of the entry is tested. An Error when the data folder cannot be made.
MappingPath get_mapping_path(const std::string& name);

// Customer list, tax mapping, item list in that order: each flag is set from the result, and a
// path replaced only when one was found.
void load_default_paths(MappingFiles& files);

}  // namespace tallyport
