#pragma once
// The version history of the mapping files: history copies in the history folder, listed newest
// first, written by imports and the tax editor's save, and removed by the two clean-ups.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/history_stamp.h"
#include "engine/table/cell_value.h"

namespace tallyport {

inline constexpr const char* CUSTOMER_LIST_PREFIX = "sage_CustomerList";
inline constexpr const char* ITEM_LIST_PREFIX = "sage_all_InventoryItemList";
inline constexpr const char* TAX_MAPPING_PREFIX = "TaxID_Mapping";

// One line of a version history list: a history copy, or the shipped default (is_bundled).
struct VersionEntry {
    std::string filename;  // history copies only
    std::filesystem::path filepath;
    std::optional<DateTime> timestamp;  // history copies only
    std::string display;
    std::uintmax_t size = 0;
    bool is_bundled = false;
};

// The history copies whose names begin with `prefix` and carry a valid stamp, newest first
// (of two with the same stamp, the later copy first).
std::vector<VersionEntry> get_file_backups(const std::string& prefix);
// The tax mapping's history: as above with prefix TaxID_Mapping, and only names ending in ".xlsx".
std::vector<VersionEntry> get_tax_mapping_backups();

// A byte-for-byte copy through a temporary file in the target's folder, keeping the source's
// modification time and permission bits. An Error naming the failure.
void copy_with_metadata(const std::filesystem::path& src, const std::filesystem::path& dst);

// Where a history copy made now goes: history folder / prefix_stamp + extension. Makes the folder.
std::filesystem::path history_copy_path(const std::string& prefix, const std::string& extension);
// The name to try when a history copy's name is taken by a copy of the same second:
// "…_20240305_143000.CSV", then "…_20240305_143000.v2.CSV", "….v3.CSV" …; the stamp reads as before.
std::filesystem::path history_copy_path_after(const std::filesystem::path& taken);
// copy_with_metadata for a new history copy (`first_choice` from history_copy_path): it never
// replaces a copy that has the name, taking the next name instead. The path really written.
std::filesystem::path copy_as_new_history_copy(const std::filesystem::path& src,
                                               const std::filesystem::path& first_choice);
// Copies `src_file` into the history; the copy's path, or none when it could not be written.
std::optional<std::filesystem::path> write_history_copy(const std::filesystem::path& src_file,
                                                        const std::string& prefix,
                                                        const std::string& extension);

// Start-up clean-up: deletes stamped files of any prefix whose stamp lies strictly before now
// less the retention days; 0 when switched off. An Error when the retention is not a number or
// the history folder cannot be made (the start-up ignores it).
int cleanup_old_backups();

// Deletes every entry of the history folder whose name contains "_20"; folders and files that
// cannot be deleted are passed over. The number deleted.
int delete_all_history_files();
// How many entries delete_all_history_files would delete now (the question before it names them).
int history_files_to_delete();

}  // namespace tallyport
