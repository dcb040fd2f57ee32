/*
 * Writes the given bytes to a file in a temporary folder named after the process id, replacing
 * what an earlier call with the same extension left.
 */
#include "fuzz/fuzz_file.h"

#include <unistd.h>

#include <fstream>
#include <string>

std::filesystem::path write_scratch_file(const uint8_t* data, size_t size, const char* extension) {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("tallyport-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    const auto path = folder / (std::string("input") + extension);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // The stream is flushed and closed on return, before the caller can open the path.
    return path;
}
