/*
 * Tests whether a folder takes new files by creating and deleting an empty probe file there,
 * rather than by reading its permissions.
 */
#include "engine/run_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace tallyport {

bool folder_accepts_new_file(const std::filesystem::path& folder) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep simultaneous probes apart; O_EXCL below fails on a name already
    // taken.
    const std::string name = ".tallyport-write-test-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1));
    const std::filesystem::path probe = (folder.empty() ? std::filesystem::path(".") : folder) / name;
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::function<bool(const std::filesystem::path&)> folder_is_writable = folder_accepts_new_file;

}  // namespace tallyport
