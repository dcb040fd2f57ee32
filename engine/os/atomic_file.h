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
// Asked once a finished file's name is claimed: true moves the file under that name, false
// withdraws it. May throw, which withdraws it too.
using BeforePlacing = std::function<bool(const std::filesystem::path& claimed)>;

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
    // commit_new in steps, so that whoever must know of the file under its name is told before
    // it stands there, and a crash between any two steps leaves nothing complete under a name
    // nobody was told of: the name is claimed by an empty placeholder created exclusively
    // (the next free name while one is taken; the temporary file then takes that name into its
    // own), `before_placing` is asked, then the file replaces the placeholder. The path written, or none when
    // `before_placing` withdrew it (placeholder and temporary file removed). An Error on failure; a failure
    // after `before_placing` said yes leaves the empty placeholder in place.
    std::optional<std::filesystem::path> commit_claimed(const NextName& next_name,
                                                        const BeforePlacing& before_placing);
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

// What commit_claimed adds to the claimed name in its temporary file's name once the claim is
// made: ".{name}.claim.tmp-…" stands beside the empty placeholder {name} until the file takes it.
inline constexpr std::string_view CLAIM_MARK = ".claim";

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

// Tests: called after each step of commit_claimed with the name claimed, so that a test can
// look at what a crash there would leave. An empty function removes it.
enum class PlacingStep { Written, Claimed, Approved, Placed };
using PlacingSeam = std::function<void(PlacingStep step, const std::filesystem::path& claimed)>;
void set_placing_seam_for_testing(PlacingSeam seam);

}  // namespace tallyport
