#include "engine/run/run_folder.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <string>

namespace tallyport {

bool folder_accepts_new_file(const std::filesystem::path& folder) {
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const int pid = ::_getpid();
#else
    const pid_t pid = ::getpid();
#endif
    const std::string name =
        ".tallyport-write-test-" + std::to_string(pid) + "-" + std::to_string(counter.fetch_add(1));
    const std::filesystem::path probe = (folder.empty() ? std::filesystem::path(".") : folder) / name;
#ifdef _WIN32
    // The wide call, so that a folder whose name the ANSI code page cannot spell is tried too;
    // not inherited, as O_CLOEXEC keeps it from a child elsewhere.
    const int fd = ::_wopen(probe.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    ::_close(fd);
    ::_wunlink(probe.c_str());
#else
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
#endif
    return true;
}

}  // namespace tallyport
