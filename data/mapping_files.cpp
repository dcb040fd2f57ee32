/*
 * Finds the file to use for each mapping by testing the user's data folder and then the shipped
 * resources. Loading the defaults runs that search once per mapping and merges the results into
 * the caller's structure.
 */
#include "data/mapping_files.h"

#include <system_error>

#include "data/folders.h"

namespace tallyport {
namespace fs = std::filesystem;
namespace {

bool entry_exists(const fs::path& path) {
    // The error code keeps the test from throwing; an entry that cannot be examined counts as
    // absent, and the search moves on.
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

MappingPath get_mapping_path(const std::string& name) {
    const fs::path user_copy = get_user_data_dir() / name;
    if (entry_exists(user_copy)) return {user_copy, true};
    const fs::path shipped = get_resource_path(fs::path("mapping") / name);
    if (entry_exists(shipped)) return {shipped, false};
    return {std::nullopt, false};
}

void load_default_paths(MappingFiles& files) {
    const MappingPath customer = get_mapping_path(CUSTOMER_LIST_FILE);
    files.customer_is_user = customer.is_user;
    if (customer.path) files.customer_file = *customer.path;

    const MappingPath tax = get_mapping_path(TAX_MAPPING_FILE);
    if (tax.path) files.tax_file = *tax.path;

    const MappingPath item = get_mapping_path(ITEM_LIST_FILE);
    files.item_is_user = item.is_user;
    if (item.path) files.item_file = *item.path;
}

}  // namespace tallyport
