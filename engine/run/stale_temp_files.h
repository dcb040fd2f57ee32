#pragma once
// Temporary journal files that a run killed while writing left behind (".CMDtoSageBilling_…
// .csv.tmp-<pid>-…", as large as a journal): the next run in the folder removes them.
#include <filesystem>

namespace tallyport {

// Removes from `folder` the temporary journal files whose process no longer exists and that
// nobody has written to for a minute (a run on another computer writing into a shared folder
// keeps its file fresh), each with the empty placeholder of the journal's name it claimed, if
// one is left. The number removed; what cannot be removed is passed over.
int remove_stale_journal_temp_files(const std::filesystem::path& folder);

}  // namespace tallyport
