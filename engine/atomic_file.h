#pragma once
// Files written whole: the content goes to a temporary file in the target's folder and is
// renamed over the target only when complete, so a failure never leaves a half-written file
// under the real name.
#include <filesystem>
#include <string_view>

namespace tallyport {

class AtomicFile {
public:
    // Creates the temporary file next to `target`; an Error when the folder cannot be written.
    explicit AtomicFile(std::filesystem::path target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();  // removes the temporary file unless committed

    const std::filesystem::path& temp_path() const { return temp_; }
    const std::filesystem::path& target() const { return target_; }
    void write(std::string_view bytes);  // appends to the temporary file
    // Closes the temporary file and renames it over the target; an Error on failure.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool committed_ = false;
};

void write_file_atomically(const std::filesystem::path& target, std::string_view contents);

// A path from UTF-8 text and back, the same on every system.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace tallyport
