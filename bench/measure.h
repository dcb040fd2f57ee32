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
    double cpu_ms = 0;    // user and system time of the child and its threads
    std::string error;    // empty when the work succeeded
    bool ok() const { return error.empty(); }
};

// Runs `work` in a forked child; `work` throws to report a failure.
Sample measure_in_child(const std::function<void()>& work);
// The same for work that times itself (leaving out what it prepares first): it gives its ms.
Sample measure_in_child_timed(const std::function<double()>& work);

// Spawns a program and waits for it: wall time from spawn to exit, its peak memory.
// The environment is the caller's with `extra_env` ("NAME=value") added over it.
Sample measure_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& extra_env);

// The fastest of a series of samples, with the highest peak of them; a failure ends the series
// and is kept.
class BestSample {
public:
    void add(const Sample& sample);
    bool failed() const { return !best_.ok(); }
    const Sample& result() const { return best_; }

private:
    Sample best_;
    bool any_ = false;
};

// The best of `runs` samples taken one after the other.
Sample best_of(int runs, const std::function<Sample()>& one_run);

}  // namespace tallyport::bench
