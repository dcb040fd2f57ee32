#pragma once
// Paths from UTF-8 text and back, the same on every system (wide characters on Windows).
#include <filesystem>
#include <string>
#include <string_view>

namespace tallyport {

// A path from UTF-8 text and back, the same on every system.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace tallyport
