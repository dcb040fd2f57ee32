#pragma once
// Runs a helper program of ours as a separate, short-lived process and collects what it writes
// to its standard output, so that a library which is unsafe on hostile input can only ever
// harm that process. Safe to call from any thread of a multi-threaded program: the child is
// started with posix_spawn (CreateProcessW on Windows), never through a shell, and is always
// waited for.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

namespace tallyport {

struct ChildRun {
    enum class End {
        Exited,          // ended on its own; see exit_code
        Crashed,         // ended by a signal (or an exception, on Windows)
        TimedOut,        // killed after the time limit
        OutputTooLarge,  // killed for writing more than the cap
        NotStarted,      // the program could not be started
    };
    End end = End::NotStarted;
    int exit_code = -1;
    std::string output;  // what it wrote to its standard output before it ended

    bool succeeded() const { return end == End::Exited && exit_code == 0; }
};

// Starts `program` with the one argument, its standard input and error the null device, and
// reads its standard output to the end. A child still running after `time_limit` or writing more
// than `max_output` bytes is killed. Never throws for what the child does.
ChildRun run_child_process(const std::filesystem::path& program, const std::filesystem::path& argument,
                           size_t max_output, std::chrono::milliseconds time_limit);

// The folder of the running program's executable; empty when it cannot be found.
std::filesystem::path running_program_folder();

}  // namespace tallyport
