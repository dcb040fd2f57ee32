#pragma once
// The three mapping files read once for a user action, shared by the validation and the
// conversion. A file that cannot be read keeps its error, so that each user of the tables fails
// (or goes on without it) at the point where it would have read the file itself.
#include <exception>
#include <filesystem>
#include <optional>

#include "engine/table/data_table.h"

namespace tallyport {

// A table, or the error of reading it.
class ReadTable {
public:
    ReadTable() = default;
    explicit ReadTable(DataTable table) : table_(std::move(table)) {}
    // Keeps a failure to rethrow later; clang-tidy 14 takes any exception_ptr made for it as a
    // forgotten throw.
    explicit ReadTable(std::exception_ptr failure)
        : failure_(std::move(failure)) {}  // NOLINT(bugprone-throw-keyword-missing)

    bool ok() const { return table_.has_value(); }
    // The table; the read's own error when it failed.
    const DataTable& get() const;

private:
    std::optional<DataTable> table_;
    std::exception_ptr failure_;
};

struct MappingTables {
    ReadTable customers;             // read strictly
    ReadTable tax_mapping;           // a workbook
    std::optional<DataTable> items;  // read leniently; none without a file, or when unreadable
    bool items_unreadable = false;   // a file was named and exists but could not be read
};

// item_file may be empty or name nothing: then there is no item list.
MappingTables read_mapping_tables(const std::filesystem::path& customer_file,
                                  const std::filesystem::path& tax_mapping_file,
                                  const std::filesystem::path& item_file);

}  // namespace tallyport
