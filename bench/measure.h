#pragma once
// One measurement in a process of its own, so that the peak memory of one step is not the
// leftover of another and a crash ends only that measurement.
#include <filesystem>
#include <functional>
#include <optional>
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

// Work a child process does, found by its name, so that a child started anew (Windows) finds
// the same work as a forked one: it gets its arguments, gives its time in ms (leaving out what
// it prepares first, if it likes) and throws to report a failure.
using JobWork = std::function<double(const std::vector<std::string>& args)>;
struct JobRegistration {
    JobRegistration(const std::string& name, JobWork work);
};

// Runs the job in a child process: its time, the CPU time and peak memory of the child.
Sample measure_job(const std::string& name, const std::vector<std::string>& args);
// The child's side on Windows: the arguments after CHILD_OPTION. Gives the exit status.
int child_main(const std::vector<std::string>& args);

// Spawns a program and waits for it: wall time from spawn to exit, its peak memory.
// The environment is the caller's with `extra_env` ("NAME=value") added over it.
// The output goes into `output` (a new file) when given, else nowhere.
Sample measure_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& extra_env,
                       const std::optional<std::filesystem::path>& output = std::nullopt);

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
