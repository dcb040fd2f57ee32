/*
 * Walks one folder, not its subfolders, and deletes a journal's temporary file when its name,
 * owner, type and age all say it was abandoned. The owner is read from the file's name and looked
 * up among this computer's processes. Errors skip the file or end the walk; they are not reported
 * to the caller.
 */
#include "engine/run/stale_temp_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "engine/os/atomic_file.h"
#include "engine/os/utf8_path.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;

// The process look-up knows this computer only, so this age is all that spares a file being
// written from another one.
constexpr auto QUIET_TIME = std::chrono::minutes(1);

bool process_exists(long pid) {
#ifdef _WIN32
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it exists
    // An ended process can still be opened while someone holds a handle to it; only a running one
    // makes the zero wait time out.
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
#else
    if (pid <= 0) return true;  // not a process of its own: leave the file alone
    // Signal 0 sends nothing and only checks; EPERM means the process exists under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

}  // namespace

int remove_stale_journal_temp_files(const fs::path& folder) {
    int removed = 0;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        if (!name.starts_with(".CMDtoSageBilling_")) continue;
        const auto owner = temp_file_owner(name);
        if (!owner || process_exists(*owner)) continue;
        std::error_code file_ec;
        if (!it->is_regular_file(file_ec)) continue;
        const auto modified = it->last_write_time(file_ec);
        // A time ahead of this clock gives a negative age, which counts as fresh.
        if (file_ec || now - modified < QUIET_TIME) continue;
        // A run that ended while it held its journal's name leaves the name's empty placeholder
        // beside its temporary file: the two go together.
        const std::string held = name.substr(1, name.rfind(".tmp-") - 1);
        if (held.ends_with(CLAIM_MARK)) {
            // Only an empty file goes, so a finished journal of that name stays.
            const fs::path claimed = folder / path_from_utf8(held.substr(0, held.size() - CLAIM_MARK.size()));
            std::error_code claimed_ec;
            if (fs::is_regular_file(claimed, claimed_ec) && fs::file_size(claimed, claimed_ec) == 0 &&
                !claimed_ec)
                fs::remove(claimed, claimed_ec);
        }
        if (fs::remove(it->path(), file_ec)) ++removed;
    }
    return removed;
}

}  // namespace tallyport
