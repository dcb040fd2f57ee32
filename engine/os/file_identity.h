#pragma once
// What tells one state of a file from another without reading it: the file itself (device and
// file number, so that a file saved again under the same name by replacing it counts as new),
// its size and its modification time.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tallyport {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    uint64_t size = 0;
    int64_t modified = 0;  // in the platform's finest unit

    bool operator==(const FileIdentity&) const = default;
};

// Nothing when the path names no file that can be looked at.
std::optional<FileIdentity> identify_file(const std::filesystem::path& path);

}  // namespace tallyport
