#pragma once
// Measuring a process from outside, as the benchmark needs it on Linux and on Windows: a
// program started and waited for (wall time from start to exit, the CPU time of all its
// threads, its peak memory), a piece of work run in a child process of its own, and the same
// figures of this process itself. One implementation per system; nothing else in the
// benchmark calls the system for them.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallyport::bench {

struct RunMeasure {
    double wall_ms = 0;
    double cpu_ms = 0;    // user and system time
    double peak_mib = 0;  // the largest resident set (Windows: peak working set)
    std::string problem;  // empty when the program ran and exited with status 0
};

// Starts `program` with `args` and waits for it. Its environment is this process's with
// `extra_env` ("NAME=value", UTF-8) put over it; it runs on the cores this process may use. Its
// standard output goes into `output`, a new file (the system's null device is no measure on
// wine, where every write to it is a call to the wine server), or is thrown away; its errors
// are thrown away.
RunMeasure measured_run(const std::filesystem::path& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& extra_env,
                        const std::optional<std::filesystem::path>& output = std::nullopt);

// The option that starts this program as the child of run_in_child on Windows; its main hands
// the arguments after it to the function that child_main names.
inline constexpr const char* CHILD_OPTION = "--child";

struct ChildRun {
    std::string report;   // what the work gave back
    std::string problem;  // how the child ended, when not well: then the report may be short
};

// Runs `work` in a child process and gives back what it returned. On Linux the child is a fork
// of this process that calls `work`; on Windows, which has no fork, it is this program started
// again with CHILD_OPTION, a file for the report and `work_again`: that start must do the same
// work and hand its report to write_child_report.
ChildRun run_in_child(const std::function<std::string()>& work, const std::vector<std::string>& work_again);
// For the child started again: the report into the file named after CHILD_OPTION.
void write_child_report(const std::string& report_file, const std::string& report);

struct OwnUsage {
    double cpu_ms = 0;    // of every thread so far
    double peak_mib = 0;  // so far
};
OwnUsage own_usage();

// Sets (or, with no value, removes) a variable of this process's environment, which the
// programs it starts then inherit.
void set_environment(const std::string& name, const std::optional<std::string>& utf8_value);

}  // namespace tallyport::bench
