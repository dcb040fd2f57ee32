/*
 * Decides whether a path lies on a network file system, from its spelling and the drive type on
 * Windows and from the file system's type number elsewhere. An answer set by a test replaces the
 * system's for every path. Whatever cannot be determined counts as local.
 */
#include "engine/os/network_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/vfs.h>
#endif

#include <system_error>
#include <utility>

namespace tallyport {
namespace {

// Built on first use and held without a lock, so set it while no other thread is asking.
std::function<bool(const std::filesystem::path&)>& answer_for_testing() {
    static std::function<bool(const std::filesystem::path&)> answer;
    return answer;
}

bool is_slash(wchar_t c) { return c == L'\\' || c == L'/'; }

#ifdef _WIN32

bool system_answer(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(file, ec);
    if (ec) whole = file;
    const std::wstring text = whole.native();
    if (names_windows_share(text)) return true;
    // "X:\..." or "\\?\X:\...": ask about the drive's root.
    std::wstring_view rest = text;
    // Cuts the long form's prefix, so "\\?\X:\data" goes on as "X:\data".
    if (rest.size() >= 4 && is_slash(rest[0]) && is_slash(rest[1]) && rest[2] == L'?' && is_slash(rest[3]))
        rest.remove_prefix(4);
    if (rest.size() < 2 || rest[1] != L':') return false;
    // GetDriveTypeW wants the root with its trailing backslash, not the bare drive letter and
    // colon.
    const std::wstring root{rest[0], L':', L'\\'};
    return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

#else

// The nearest folder of `file`'s path that exists, made whole; `file`'s own when none does.
std::filesystem::path nearest_existing_folder(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(file, ec);
    if (ec) folder = file;
    folder = folder.parent_path();
    // For /mnt/share/new/a.db with no "new" folder yet, this tries /mnt/share/new and then
    // /mnt/share. A root is its own parent, so the comparison below is what ends the climb there.
    while (!folder.empty()) {
        if (std::filesystem::is_directory(folder, ec)) return folder;
        const std::filesystem::path up = folder.parent_path();
        if (up == folder) break;
        folder = up;
    }
    return folder;
}

bool system_answer(const std::filesystem::path& file) {
    struct statfs info {};
    if (::statfs(nearest_existing_folder(file).c_str(), &info) != 0) return false;
    // The magic numbers of linux/magic.h and fs/smb's own.
    constexpr unsigned long NFS = 0x6969, SMB = 0x517B, CIFS = 0xFF534D42, SMB2 = 0xFE534D42;
    // Where f_type is a signed 32-bit number, 0xFF534D42 is negative and widens with leading ones;
    // the mask brings it back to the constant's value.
    const auto type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL;
    return type == NFS || type == SMB || type == CIFS || type == SMB2;
}

#endif

}  // namespace

// Goes by the text alone and never touches the disk. "\\server\share" passes, as does
// "\\?\UNC\server\share" once its prefix is cut, while "\\.\COM1" fails at the first letter.
bool names_windows_share(std::wstring_view path) {
    if (path.size() < 3 || !is_slash(path[0]) || !is_slash(path[1])) return false;
    std::wstring_view rest = path.substr(2);
    if (rest.size() >= 2 && (rest[0] == L'?' || rest[0] == L'.') && is_slash(rest[1])) {
        // The long forms: only "\\?\UNC\" names a share; "\\?\C:\" is a drive.
        rest.remove_prefix(2);
        if (rest.size() < 4) return false;
        const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; };
        if (upper(rest[0]) != L'U' || upper(rest[1]) != L'N' || upper(rest[2]) != L'C' || !is_slash(rest[3]))
            return false;
        rest.remove_prefix(4);
    }
    // A server name has to begin here, so a third slash in a row is refused.
    return !rest.empty() && !is_slash(rest[0]);
}

bool on_network_folder(const std::filesystem::path& file) {
    if (const auto& answer = answer_for_testing()) return answer(file);
    return system_answer(file);
}

void set_network_folder_for_testing(std::function<bool(const std::filesystem::path&)> answer) {
    answer_for_testing() = std::move(answer);
}

}  // namespace tallyport
