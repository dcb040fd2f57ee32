// The measuring of measured_run.h with POSIX calls: posix_spawn, fork and wait4.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include "bench/measured_run.h"

extern char** environ;

namespace tallyport::bench {

namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Linux counts ru_maxrss in KiB, so 204800 gives 200 MiB.
double peak_mib_of(const rusage& usage) { return double(usage.ru_maxrss) / 1024.0; }  // KiB

double cpu_ms_of(const rusage& usage) {
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A pipe may take only part of the bytes at once, so the loop goes on with the rest. An error ends
// it quietly and leaves the reader with a shorter report.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(size_t(n));
    }
}

// Reads until end of file, which a pipe gives only when every write end is closed, the reader's
// own copy included.
std::string read_all(int fd) {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(n));
    return bytes;
}

// An empty text means the process exited by itself with status 0; callers take that as success.
std::string exit_problem(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return {};
}

}  // namespace

RunMeasure measured_run(const std::filesystem::path& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& extra_env,
                        const std::optional<std::filesystem::path>& output) {
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into argv_text, which must therefore not change until the program has
    // been started. The null pointer marks the end of the list.
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text = extra_env;
    // Extra entries are already in the list; an inherited one joins them only if no extra entry
    // has its name. Comparing the name together with its '=' keeps PATH=/bin from being dropped
    // for an extra PATH_X=1.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(extra_env.begin(), extra_env.end(), [&](const std::string& x) {
            return x.compare(0, name.size() + 1, std::string(name) + "=") == 0;
        });
        if (!replaced) env_text.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_EXCL refuses a file that already exists, so an earlier output is never overwritten.
    if (output)
        posix_spawn_file_actions_addopen(&actions, 1, output->c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The clock starts right before the spawn, so creating the process counts as wall time but
    // preparing its arguments does not.
    const auto start = Clock::now();
    const int spawn_error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawn_error != 0)
        return {0, 0, 0, "cannot start " + program.string() + ": " + std::strerror(spawn_error)};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would mix in those waited for
    // earlier.
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {elapsed_ms(start), cpu_ms_of(usage), peak_mib_of(usage), exit_problem(status)};
}

// The fork inherits `work` with all it captured, so the arguments for starting it again are not
// needed here.
ChildRun run_in_child(const std::function<std::string()>& work, const std::vector<std::string>&) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {{}, std::string("pipe: ") + std::strerror(errno)};
    const pid_t pid = ::fork();
    if (pid < 0) return {{}, std::string("fork: ") + std::strerror(errno)};
    if (pid == 0) {
        ::close(pipe_fds[0]);
        // Leaves without running the parent's exit handlers.
        std::string report;
        // An exception must not unwind into the child's copy of the parent's stack, which would go
        // on as a second benchmark. It ends the child with status 3, which the parent sees as
        // "exit status 3".
        try {
            report = work();
        } catch (...) {
            ::_exit(3);
        }
        write_all(pipe_fds[1], report);
        ::close(pipe_fds[1]);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    // The report is read to its end before the wait: a child with more to write than the pipe
    // holds would block, and a parent already waiting for it would never return.
    ChildRun run{read_all(pipe_fds[0]), {}};
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.problem = exit_problem(status);
    return run;
}

// The forked child hands its report over through the pipe, so there is no file to write.
void write_child_report(const std::string&, const std::string&) {}

OwnUsage own_usage() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {cpu_ms_of(usage), peak_mib_of(usage)};
}

void set_environment(const std::string& name, const std::optional<std::string>& utf8_value) {
    if (utf8_value)
        ::setenv(name.c_str(), utf8_value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

}  // namespace tallyport::bench
