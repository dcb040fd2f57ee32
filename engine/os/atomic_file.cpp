#include "engine/os/atomic_file.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#include "engine/os/exclusive_rename.h"
#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"

namespace tallyport {

namespace fs = std::filesystem;

namespace {

std::string system_message(int err) { return std::generic_category().message(err); }

// The few descriptor calls, under the names each C runtime gives them.
#ifdef _WIN32
int process_id() { return ::_getpid(); }
int close_file(int fd) { return ::_close(fd); }
// One call takes at most an unsigned int's worth; the loop in write() goes on from there.
long write_some(int fd, const char* data, size_t size) {
    return ::_write(fd, data, unsigned(std::min<size_t>(size, size_t(1) << 30)));
}
int flush_to_disk(int fd) { return ::_commit(fd); }
#else
pid_t process_id() { return ::getpid(); }
int close_file(int fd) { return ::close(fd); }
ssize_t write_some(int fd, const char* data, size_t size) { return ::write(fd, data, size); }
int flush_to_disk(int fd) { return ::fsync(fd); }
#endif

std::string unique_suffix() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    return std::to_string(process_id()) + "-" + std::to_string(rd()) + "-" +
           std::to_string(counter.fetch_add(1));
}

std::mutex fault_mutex;
WriteFault injected_fault;

// The injected errno for this step, if a test set a fault that strikes here.
std::optional<int> injected_error(const fs::path& target, WriteStep step, size_t bytes_written) {
    WriteFault fault;
    {
        std::lock_guard<std::mutex> lock(fault_mutex);
        fault = injected_fault;
    }
    if (!fault) return std::nullopt;
    return fault(target, step, bytes_written);
}

#ifdef _WIN32
// Windows refuses to replace a file that another program holds open without delete sharing,
// as Excel holds what it shows: the message says so, and the old file stays as it was.
void replace_file(const fs::path& temp, const fs::path& target) {
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    const DWORD err = GetLastError();
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ||
        (err == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && !read_only))
        throw Error("Could not write " + shown_path(target) +
                    ": the file is open in another program. Close it there and try again.");
    throw Error("Could not write " + shown_path(target) + ": " + std::system_category().message(int(err)));
}
#else
void replace_file(const fs::path& temp, const fs::path& target) {
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) throw Error("Could not write " + shown_path(target) + ": " + ec.message());
}
#endif

// The rename that placed a file kept through a power cut, as MOVEFILE_WRITE_THROUGH keeps it on
// Windows: the folder's entries synced. A folder that cannot be synced keeps the file all the
// same, so a failure here is not the write's.
void keep_placing(const fs::path& placed) {
#ifndef _WIN32
    fs::path folder = placed.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    (void)placed;
#endif
}

PlacingSeam placing_seam;

void at_step(PlacingStep step, const fs::path& claimed) {
    PlacingSeam seam;
    {
        std::lock_guard<std::mutex> lock(fault_mutex);
        seam = placing_seam;
    }
    if (seam) seam(step, claimed);
}

// Creates an empty file under `name` when nothing has that name: false when the name is taken.
bool claim_name(const fs::path& name) {
#ifdef _WIN32
    const int fd = ::_wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST) return false;
        throw Error("Could not write " + shown_path(name) + ": " + system_message(err));
    }
    close_file(fd);
    return true;
}

bool fault_installed() {
    std::lock_guard<std::mutex> lock(fault_mutex);
    return static_cast<bool>(injected_fault);
}

}  // namespace

void set_write_fault_for_testing(WriteFault fault) {
    std::lock_guard<std::mutex> lock(fault_mutex);
    injected_fault = std::move(fault);
}

void set_placing_seam_for_testing(PlacingSeam seam) {
    std::lock_guard<std::mutex> lock(fault_mutex);
    placing_seam = std::move(seam);
}

namespace {

// The temporary file of `target` with this suffix. The dot keeps the unfinished file out of the
// way of anyone listing the folder; a long name is cut so that the temporary name stays within
// the system's limit for a name.
fs::path temp_name(const fs::path& target, const std::string& suffix) {
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string base = path_to_utf8(target.filename());
    if (base.size() > 120) {
        size_t cut = 120;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return folder / path_from_utf8("." + base + ".tmp-" + suffix);
}

}  // namespace

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
    temp_ = temp_name(target_, unique_suffix());
    if (const auto err = injected_error(target_, WriteStep::Open, 0))
        throw Error("Could not write " + shown_path(target_) + ": " + system_message(*err));
#ifdef _WIN32
    // The runtime takes no permission bits but these two, and refuses the call for any other;
    // not inherited, as O_CLOEXEC keeps it from a child started meanwhile.
    fd_ = ::_wopen(temp_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
#else
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    if (fd_ < 0) throw Error("Could not write " + shown_path(target_) + ": " + system_message(errno));
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) close_file(fd_);
    if (!committed_) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
}

void AtomicFile::write(std::string_view bytes) {
    const size_t piece = fault_installed() ? WRITE_FAULT_PIECE : bytes.size();
    while (!bytes.empty()) {
        if (const auto err = injected_error(target_, WriteStep::Write, written_))
            throw Error("Could not write " + shown_path(target_) + ": " + system_message(*err));
        const auto n = write_some(fd_, bytes.data(), std::min(piece, bytes.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error("Could not write " + shown_path(target_) + ": " + system_message(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        written_ += static_cast<size_t>(n);
    }
}

void AtomicFile::finish_writing() {
    if (const auto err = injected_error(target_, WriteStep::Commit, written_))
        throw Error("Could not write " + shown_path(target_) + ": " + system_message(*err));
    close_temp_file();
}

void AtomicFile::commit() {
    finish_writing();
    replace_file(temp_, target_);
    committed_ = true;
}

fs::path AtomicFile::commit_new(const NextName& next_name) {
    finish_writing();
    fs::path name = target_;
    // Each name is taken at most once by someone else, so the loop ends; the bound only guards
    // against a `next_name` that offers the same name again and again.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const std::error_code ec = rename_without_replacing(temp_, name);
        if (!ec) {
            committed_ = true;
            return name;
        }
        if (ec != std::errc::file_exists)
            throw Error("Could not write " + shown_path(name) + ": " + ec.message());
        name = next_name(name);
    }
    throw Error("Could not write " + shown_path(target_) + ": no free name was found");
}

std::optional<fs::path> AtomicFile::commit_claimed(const NextName& next_name,
                                                   const BeforePlacing& before_placing) {
    finish_writing();
    at_step(PlacingStep::Written, target_);
    fs::path name = target_;
    for (int attempt = 0; !claim_name(name); ++attempt) {
        if (attempt == 100000)
            throw Error("Could not write " + shown_path(target_) + ": no free name was found");
        name = next_name(name);
    }
    {
        // The temporary file takes the name claimed into its own, so that a run ending here
        // leaves a pair whose placeholder the next run can tell for what it is.
        const std::string name_of_temp = path_to_utf8(temp_.filename());
        const fs::path claim =
            name.parent_path() / path_from_utf8(path_to_utf8(name.filename()) + std::string(CLAIM_MARK));
        const fs::path renamed = temp_name(claim, name_of_temp.substr(name_of_temp.rfind(".tmp-") + 5));
        std::error_code ec;
        fs::rename(temp_, renamed, ec);
        if (!ec) temp_ = renamed;
    }
    at_step(PlacingStep::Claimed, name);
    bool approved = false;
    try {
        approved = before_placing(name);
    } catch (...) {
        std::error_code ec;
        fs::remove(name, ec);
        throw;
    }
    if (!approved) {
        std::error_code ec;
        fs::remove(name, ec);
        return std::nullopt;
    }
    at_step(PlacingStep::Approved, name);
    replace_file(temp_, name);
    committed_ = true;
    keep_placing(name);
    at_step(PlacingStep::Placed, name);
    return name;
}

void AtomicFile::close_temp_file() {
    if (fd_ < 0) return;
    // An empty file has nothing to sync: one that a library fills by name is synced by it.
    if (written_ > 0 && flush_to_disk(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        const int err = errno;
        throw Error("Could not write " + shown_path(target_) + ": " + system_message(err));
    }
    const int rc = close_file(fd_);
    fd_ = -1;
    if (rc != 0) throw Error("Could not write " + shown_path(target_) + ": " + system_message(errno));
}

std::optional<long> temp_file_owner(std::string_view name) {
    const size_t mark = name.rfind(".tmp-");
    if (!name.starts_with('.') || mark == std::string_view::npos) return std::nullopt;
    std::string_view rest = name.substr(mark + 5);
    std::optional<long> owner;
    for (int number = 0; number < 3; ++number) {
        const size_t end = number < 2 ? rest.find('-') : rest.size();
        const std::string_view digits = rest.substr(0, end);
        if (end == std::string_view::npos || digits.empty() || digits.size() > 18 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        if (number == 0) owner = std::stol(std::string(digits));
        rest.remove_prefix(number < 2 ? end + 1 : end);
    }
    return owner;
}

void write_file_atomically(const fs::path& target, std::string_view contents) {
    AtomicFile file(target);
    file.write(contents);
    file.commit();
}

}  // namespace tallyport
