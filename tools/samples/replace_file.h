#pragma once
// Files of the samples are made under a temporary name in the target's folder and renamed over
// the target once complete, so a failed run never leaves a half-written workbook behind.
#include <filesystem>
#include <functional>

namespace tallyport::samples {

// Calls `write` with the temporary path, then renames it over `target`. Throws
// std::runtime_error on failure and removes the temporary file.
void replace_file(const std::filesystem::path& target,
                  const std::function<void(const std::filesystem::path&)>& write);

}  // namespace tallyport::samples
