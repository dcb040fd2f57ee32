#pragma once
// The directory of an OLE compound file (the container of .xls workbooks, and of .xlsx
// workbooks that are encrypted with a password).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tallyport {

// The names of every stream and storage in the container, in directory order; characters
// outside ASCII become '?'. DamagedWorkbook when the container's structure is broken.
std::vector<std::string> ole_entry_names(const std::filesystem::path& path);
// The bytes of the stream of that name (ASCII case ignored), or nothing when there is none.
// DamagedWorkbook when it is broken or longer than max_bytes.
std::optional<std::string> ole_stream(const std::filesystem::path& path, const std::string& name,
                                      uint64_t max_bytes);

}  // namespace tallyport
