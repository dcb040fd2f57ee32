#include "engine/os/exclusive_rename.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#endif

#include <cerrno>

namespace tallyport {

#ifdef _WIN32

std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken, also by a folder.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return std::make_error_code(std::errc::file_exists);
    return std::error_code(int(error), std::system_category());
}

bool held_open_by_another(const std::error_code& ec) {
    return ec.category() == std::system_category() &&
           (ec.value() == ERROR_SHARING_VIOLATION || ec.value() == ERROR_LOCK_VIOLATION);
}

#else

bool held_open_by_another(const std::error_code& ec) { return ec == std::errc::device_or_resource_busy; }

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

// A file system without hard links (FAT, some network shares): the name is claimed by creating
// an empty file exclusively, which the finished file then replaces. Only there can a reader
// see an empty file under the name for a moment.
std::error_code claim_then_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return last_error();
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const std::error_code ec = last_error();
        ::unlink(to.c_str());
        return ec;
    }
    return {};
}

std::error_code link_then_unlink(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EPERM || unsupported(errno)) return claim_then_rename(from, to);
        return last_error();
    }
    ::unlink(from.c_str());  // the file is in place under its name; a left-over name is harmless
    return {};
}

}  // namespace

std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kNoReplace) == 0) return {};
    if (!unsupported(errno)) return last_error();
#endif
    return link_then_unlink(from, to);
}

#endif

}  // namespace tallyport
