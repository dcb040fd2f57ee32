#pragma once
// Whether a run may write into the export's folder. A replaceable test, so that the refusal can
// be tried where permission bits mean nothing (a process running as root).
#include <filesystem>
#include <functional>

namespace tallyport {

// The real test: creates and removes a temporary file in the folder.
bool folder_accepts_new_file(const std::filesystem::path& folder);

// The test the transform run asks; folder_accepts_new_file unless replaced.
extern std::function<bool(const std::filesystem::path&)> folder_is_writable;

}  // namespace tallyport
