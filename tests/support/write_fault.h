#pragma once
// A fault injected into every file written whole for the life of one test step, and the
// checks that such a failure cost nothing: the old file whole, no temporary file left.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/os/atomic_file.h"
#include "engine/os/utf8_path.h"

namespace tallyport::fixture {

// The faults a write can meet, each as the system would report it.
struct FaultCase {
    const char* name;
    WriteStep step;
    size_t after_bytes;  // Write: strikes once this many bytes are in the temporary file
    int error;
};

inline const std::vector<FaultCase>& write_fault_cases() {
    static const std::vector<FaultCase> cases = {
        {"folder unwritable", WriteStep::Open, 0, EACCES},
        {"folder gone", WriteStep::Open, 0, ENOENT},
        {"disk full at once", WriteStep::Write, 0, ENOSPC},
        {"disk full halfway", WriteStep::Write, WRITE_FAULT_PIECE, ENOSPC},
        {"target held by another program", WriteStep::Commit, 0, EACCES},
        {"disk full when flushed", WriteStep::Commit, 0, ENOSPC},
    };
    return cases;
}

class ScopedWriteFault {
public:
    explicit ScopedWriteFault(const FaultCase& fault) {
        set_write_fault_for_testing(
            [fault](const std::filesystem::path&, WriteStep step, size_t written) -> std::optional<int> {
                if (step == fault.step && written >= fault.after_bytes) return fault.error;
                return std::nullopt;
            });
    }
    ~ScopedWriteFault() { set_write_fault_for_testing({}); }
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

// The names in `folder`, sorted; a temporary file left behind shows up here.
inline std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(path_to_utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string system_text(int error) { return std::generic_category().message(error); }

}  // namespace tallyport::fixture
