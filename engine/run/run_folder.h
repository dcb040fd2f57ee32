#pragma once
// Whether a run may write into the export's folder. The run is handed the test, so that the
// refusal can be tried where permission bits mean nothing (a process running as root).
#include <filesystem>
#include <functional>

namespace tallyport {

// The real test: creates and removes a temporary file in the folder.
bool folder_accepts_new_file(const std::filesystem::path& folder);

using FolderCheck = std::function<bool(const std::filesystem::path& folder)>;

}  // namespace tallyport
