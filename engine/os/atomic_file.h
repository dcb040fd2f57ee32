#pragma once
// Files written whole: the content goes to a temporary file in the target's folder and is
// renamed over the target only when complete, so a failure never leaves a half-written file
// under the real name.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace tallyport {

// The name to try after `taken` was found taken, for a file that must not replace another.
using NextName = std::function<std::filesystem::path(const std::filesystem::path& taken)>;

class AtomicFile {
public:
    // Creates the temporary file next to `target`; an Error when the folder cannot be written.
    explicit AtomicFile(std::filesystem::path target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();  // removes the temporary file unless committed

    const std::filesystem::path& temp_path() const { return temp_; }
    const std::filesystem::path& target() const { return target_; }
    void write(std::string_view bytes);  // appends to the temporary file
    // Closes the temporary file and renames it over the target; an Error on failure.
    void commit();
    // Closes the temporary file and renames it to the target without replacing anything: while
    // an entry has the name tried, `next_name(taken)` gives the next one to try. The path
    // really written; an Error on failure.
    std::filesystem::path commit_new(const NextName& next_name);
    // Flushes and closes the temporary file before commit(), which then only renames it. For
    // what Windows allows only on a file nobody holds open: a library writing it by name, or
    // times that must stay set (closing a written file sets its modification time).
    void close_temp_file();

private:
    void finish_writing();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    size_t written_ = 0;
    bool committed_ = false;
};

// The process that made a temporary file, read from its name ("." + the target's name +
// ".tmp-" + process + "-" + two more numbers); none for a name of any other form.
std::optional<long> temp_file_owner(std::string_view name);

void write_file_atomically(const std::filesystem::path& target, std::string_view contents);

// Tests: a fault to inject into every AtomicFile, asked before each step with the target and
// the bytes already in the temporary file. An errno makes that step fail as the system would
// (ENOSPC for a full disk, EACCES for a folder or target that cannot be written). While a
// fault is set, bytes are written in pieces of WRITE_FAULT_PIECE so that a failure can strike
// halfway. An empty function removes the fault.
enum class WriteStep { Open, Write, Commit };
using WriteFault = std::function<std::optional<int>(const std::filesystem::path& target, WriteStep step,
                                                    size_t bytes_written)>;
inline constexpr size_t WRITE_FAULT_PIECE = 16;
void set_write_fault_for_testing(WriteFault fault);

}  // namespace tallyport
