/*
 * Moves the bytes unchanged through char8_t strings, which std::filesystem takes as UTF-8 whatever
 * the system's own narrow encoding is.
 */
#include "engine/os/utf8_path.h"

namespace fs = std::filesystem;

namespace tallyport {

fs::path path_from_utf8(std::string_view utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string path_to_utf8(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace tallyport
