#include "bench/measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <string_view>

extern char** environ;

namespace tallyport::bench {

namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double peak_mib_of(const rusage& usage) { return double(usage.ru_maxrss) / 1024.0; }  // KiB

double cpu_ms_of(const rusage& usage) {
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(size_t(n));
    }
}

std::string read_all(int fd) {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(n));
    return bytes;
}

std::string exit_problem(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return {};
}

}  // namespace

Sample measure_in_child(const std::function<void()>& work) {
    return measure_in_child_timed([&] {
        const auto start = Clock::now();
        work();
        return elapsed_ms(start);
    });
}

Sample measure_in_child_timed(const std::function<double()>& work) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {0, 0, 0, std::string("pipe: ") + std::strerror(errno)};
    const pid_t pid = ::fork();
    if (pid < 0) return {0, 0, 0, std::string("fork: ") + std::strerror(errno)};
    if (pid == 0) {
        ::close(pipe_fds[0]);
        // The child reports "ms <value>" or "error <message>" and leaves without running the
        // parent's exit handlers.
        std::string message;
        try {
            message = "ms " + std::to_string(work());
        } catch (const std::exception& e) {
            message = std::string("error ") + e.what();
        } catch (...) {
            message = "error unknown exception";
        }
        write_all(pipe_fds[1], message);
        ::close(pipe_fds[1]);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    const std::string message = read_all(pipe_fds[0]);
    ::close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);

    Sample sample;
    sample.peak_mib = peak_mib_of(usage);
    sample.cpu_ms = cpu_ms_of(usage);
    if (const std::string problem = exit_problem(status); !problem.empty())
        sample.error = problem;
    else if (message.rfind("ms ", 0) == 0)
        sample.ms = std::stod(message.substr(3));
    else if (message.rfind("error ", 0) == 0)
        sample.error = message.substr(6);
    else
        sample.error = "the measurement gave no result";
    return sample;
}

Sample measure_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& extra_env) {
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text = extra_env;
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
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawn_error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawn_error != 0)
        return {0, 0, 0, "cannot start " + program.string() + ": " + std::strerror(spawn_error)};
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Sample sample{elapsed_ms(start), peak_mib_of(usage), cpu_ms_of(usage), exit_problem(status)};
    return sample;
}

void BestSample::add(const Sample& sample) {
    if (failed()) return;
    if (!sample.ok()) {
        best_ = sample;
        return;
    }
    const double peak = std::max(best_.peak_mib, sample.peak_mib);
    if (!any_ || sample.ms < best_.ms) best_ = sample;
    best_.peak_mib = peak;
    any_ = true;
}

Sample best_of(int runs, const std::function<Sample()>& one_run) {
    BestSample best;
    for (int i = 0; i < runs && !best.failed(); ++i) best.add(one_run());
    return best.result();
}

}  // namespace tallyport::bench
