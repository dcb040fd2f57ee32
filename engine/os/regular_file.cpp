/*
 * Rejects a path that is not a regular file, with a message for each case.
 */
#include "engine/os/regular_file.h"

#include <system_error>

#include "engine/table/error.h"

namespace tallyport {

void require_regular_file(const std::filesystem::path& path, const std::string& shown) {
    std::error_code ec;
    // With `ec` a failed lookup doesn't throw here; the status carries it to the checks below.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) throw Error("The file " + shown + " does not exist.");
    if (std::filesystem::is_directory(status)) throw Error(shown + " is a folder, not a file.");
    if (!std::filesystem::is_regular_file(status)) throw Error(shown + " is not a regular file.");
}

}  // namespace tallyport
