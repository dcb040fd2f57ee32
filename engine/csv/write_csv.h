#pragma once
// Writing a table as a CSV file.
#include <filesystem>
#include <optional>

#include "engine/csv/held_rows.h"
#include "engine/os/atomic_file.h"
#include "engine/table/data_table.h"

namespace tallyport {

// Written through a temporary file in the same folder, renamed over the target when complete.
void write_csv_table(const DataTable& table, const std::filesystem::path& path);
// The same for a new file that never replaces one: when an entry has the name meanwhile, the
// file takes the next name `next_name` offers. The path really written.
std::filesystem::path write_new_csv_table(const DataTable& table, const std::filesystem::path& path,
                                          const NextName& next_name);
// The same for rows held compactly; the same bytes as the table of those rows gives.
std::filesystem::path write_new_csv_table(const HeldRows& rows, const std::filesystem::path& path,
                                          const NextName& next_name);
// The same, placed by AtomicFile::commit_claimed: none when `before_placing` withdrew it.
std::optional<std::filesystem::path> write_new_csv_table(const HeldRows& rows,
                                                         const std::filesystem::path& path,
                                                         const NextName& next_name,
                                                         const BeforePlacing& before_placing);

}  // namespace tallyport
