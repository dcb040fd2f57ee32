/*
 * Reads a file's identity from the system's metadata, without touching the content. Both versions
 * follow links, so the result describes the file a link leads to, and both give nothing when a
 * call fails. Times are in different units on the two platforms, so identities compare only with
 * others taken on the same one.
 */
#include "engine/os/file_identity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace tallyport {

#ifdef _WIN32

std::optional<FileIdentity> identify_file(const std::filesystem::path& path) {
    // Opened for its attributes only, sharing everything, so that a program writing the file is
    // not disturbed.
    HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known) return std::nullopt;
    // Widened before the shift, which a 32-bit DWORD could not hold: high 1 and low 5 give
    // 4294967301.
    const auto join = [](DWORD high, DWORD low) { return (uint64_t(high) << 32) | low; };
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.file = join(info.nFileIndexHigh, info.nFileIndexLow);
    identity.size = join(info.nFileSizeHigh, info.nFileSizeLow);
    identity.modified =
        int64_t(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return identity;
}

#else

std::optional<FileIdentity> identify_file(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    FileIdentity identity;
    identity.device = uint64_t(info.st_dev);
    identity.file = uint64_t(info.st_ino);
    identity.size = uint64_t(info.st_size);
#ifdef __APPLE__
    identity.modified = int64_t(info.st_mtimespec.tv_sec) * 1'000'000'000 + info.st_mtimespec.tv_nsec;
#else
    // Whole nanoseconds, multiplied in 64 bits: 2 s and 5 ns give 2000000005.
    identity.modified = int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
#endif
    return identity;
}

#endif

}  // namespace tallyport
