#pragma once
// One measurement in a process of its own, so that the peak memory of one step is not the
// leftover of another and a crash ends only that measurement.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tallyport::bench {

struct Sample {
    double ms = 0;        // the work alone, timed inside the child
    double peak_mib = 0;  // the child's maximum resident set
    std::string error;    // empty when the work succeeded
    bool ok() const { return error.empty(); }
};

// Runs `work` in a forked child; `work` throws to report a failure.
Sample measure_in_child(const std::function<void()>& work);

// Spawns a program and waits for it: wall time from spawn to exit, its peak memory.
// The environment is the caller's with `extra_env` ("NAME=value") added over it.
Sample measure_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& extra_env);

// The best (fastest) of `runs` samples; the peak is the highest of them. The first failure
// stops the series and is given back.
Sample best_of(int runs, const std::function<Sample()>& one_run);

}  // namespace tallyport::bench
