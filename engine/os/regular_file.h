#pragma once
// Inputs are opened only when they are regular files (after following links): opening a FIFO
// blocks until someone writes to it, and a device such as /dev/zero never ends.
#include <filesystem>
#include <string>

namespace tallyport {

// An Error unless `path` names a regular file: "The file {shown} does not exist.",
// "{shown} is a folder, not a file." or "{shown} is not a regular file.", with `shown` the
// name as the caller's messages show it.
void require_regular_file(const std::filesystem::path& path, const std::string& shown);

}  // namespace tallyport
