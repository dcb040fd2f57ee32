/*
 * Works out the program's paths from the environment and the operating system. The data paths
 * start from data_dir_path, which only composes a path; ensure_folder then makes the folder, so
 * asking for the log, backup or settings path creates the data folder as well, while
 * existing_user_data_dir only looks. Resource paths hang off program_folder unless an override is
 * set, and that override is the one piece of shared state, guarded by resource_mutex.
 */
#include "data/folders.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace tallyport {
namespace fs = std::filesystem;
namespace {

std::mutex resource_mutex;
std::optional<fs::path> resource_root_override;

#ifdef _WIN32
std::optional<fs::path> env_path(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    // A variable set to nothing counts as unset; otherwise an empty LOCALAPPDATA would give the
    // relative path "Ledgerbeam" in place of the fallback.
    if (!value || !*value) return std::nullopt;
    return fs::path(value);
}
#endif

fs::path home_folder() {
#ifdef _WIN32
    if (auto profile = env_path(L"USERPROFILE")) return *profile;
    auto drive = env_path(L"HOMEDRIVE");
    auto rest = env_path(L"HOMEPATH");
    // Joined as text, since each holds half of one path: "C:" and "\Users\ann" give
    // "C:\Users\ann".
    if (drive && rest) return fs::path(drive->native() + rest->native());
    throw Error("Could not find the home folder");
#else
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return fs::path(entry->pw_dir);
    throw Error("Could not find the home folder");
#endif
}

fs::path ensure_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Catches a plain file standing where the folder should be, so that callers get an Error here
    // and not a later failure inside the path.
    if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw Error(ec.message() + ": '" + shown_path(folder) + "'");
    return folder;
}

}  // namespace

fs::path program_folder() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return fs::current_path();
        // A result as long as the buffer means the path was cut off, so the buffer doubles (260,
        // 520, 1040 …) until the name fits with room to spare.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return fs::path(buffer).parent_path();
#else
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
#endif
}

fs::path get_resource_path(const fs::path& relative) {
    std::optional<fs::path> root;
    {
        // Held only for the copy; the path is then built without the lock.
        std::lock_guard lock(resource_mutex);
        root = resource_root_override;
    }
    if (!root) root = program_folder() / "resources";
    return *root / relative;
}

void set_resource_root_for_testing(std::optional<fs::path> root) {
    std::lock_guard lock(resource_mutex);
    resource_root_override = std::move(root);
}

namespace {

fs::path data_dir_path() {
#ifdef _WIN32
    const auto local = env_path(L"LOCALAPPDATA");
    return (local ? *local : home_folder()) / "Ledgerbeam";
#else
    return home_folder() / ".ledgerbeam";
#endif
}

}  // namespace

fs::path get_user_data_dir() { return ensure_folder(data_dir_path()); }

std::optional<fs::path> existing_user_data_dir() {
    try {
        fs::path folder = data_dir_path();
        std::error_code ec;
        if (fs::is_directory(folder, ec)) return folder;
    } catch (const std::exception&) {
        // No home folder: no data folder either.
    }
    return std::nullopt;
}

fs::path get_log_dir() { return ensure_folder(get_user_data_dir() / "logs"); }

fs::path get_backup_dir() { return ensure_folder(get_user_data_dir() / "backups"); }

fs::path get_settings_file() { return get_user_data_dir() / "settings.json"; }

}  // namespace tallyport
