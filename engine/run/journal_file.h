#pragma once
// Writing the journal under the first free dated name in the export's folder, so that runs
// meeting in one folder never replace each other's journals.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/csv/held_rows.h"
#include "engine/os/atomic_file.h"
#include "engine/table/data_table.h"

namespace tallyport {

// Writes `journal` as "{base}.csv", or "{base}_v2.csv", "{base}_v3.csv" ... when that name is
// taken, also when another run takes it while this one writes. The path really written.
// Temporary journal files that ended runs left in the folder are removed first.
std::filesystem::path write_journal_file(const DataTable& journal, const std::filesystem::path& folder,
                                         const std::string& base_name);
std::filesystem::path write_journal_file(const HeldRows& journal, const std::filesystem::path& folder,
                                         const std::string& base_name);
// The same, the name claimed first and `before_placing` asked before the journal takes it
// (AtomicFile::commit_claimed): none when it withdrew the journal. `first` is the name to try
// first, as first_journal_name gave it.
std::optional<std::filesystem::path> write_journal_file(const HeldRows& journal,
                                                        const std::filesystem::path& folder,
                                                        const std::string& base_name,
                                                        const std::filesystem::path& first,
                                                        const BeforePlacing& before_placing);
// The name a journal written now takes unless another file takes it first: "{base}.csv" or the
// first free one after it, once the temporary journal files that ended runs left in the folder
// are removed.
std::filesystem::path first_journal_name(const std::filesystem::path& folder, const std::string& base_name);

}  // namespace tallyport
