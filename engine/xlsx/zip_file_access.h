#pragma once
// The zip library's file access over a file we opened ourselves (open_input_file), so that a
// workbook opens with the sharing every input gets; the library's own Windows access shares
// reading only and fails on a workbook that Excel holds. A read that fails keeps its error, so
// that a file another program locked is not called damaged.
#include <filesystem>
#include <optional>

#include <ioapi.h>

#include "engine/os/input_file.h"

namespace tallyport {

class ZipFileAccess {
public:
    // The zip library is handed the open file in place of a name; it closes it.
    explicit ZipFileAccess(std::filesystem::path path);
    ZipFileAccess(const ZipFileAccess&) = delete;
    ZipFileAccess& operator=(const ZipFileAccess&) = delete;

    // For unzOpen2_64: the functions, and the "name" to open (the file, opened now: an
    // UnreadableInput when it cannot be).
    zlib_filefunc64_def* functions() { return &functions_; }
    void* open();
    // The error of the first read that failed, if one did.
    const std::optional<UnreadableInput>& read_failure() const { return failure_; }

private:
    static unsigned long read(void* access, void* file, void* buffer, unsigned long size);

    std::filesystem::path path_;
    zlib_filefunc64_def functions_{};
    std::optional<UnreadableInput> failure_;
};

}  // namespace tallyport
