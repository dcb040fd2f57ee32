/*
 * Runs a helper with its standard output on a pipe, reads that pipe until it closes, then waits
 * for the exit, with one deadline shared by both phases. The parent gives up its own writing end
 * right after the start, because the pipe reports its end only once no writer is left. Silence or
 * lingering past the deadline, or output over the cap, gets the child killed, and what was read so
 * far stays in the result. A failure before the child exists returns the result with its default,
 * NotStarted.
 */
#include "engine/os/child_process.h"

#include <algorithm>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

// POSIX leaves this declaration to the program; spawn() passes it on so that the child gets our
// environment.
extern char** environ;
#endif

namespace tallyport {

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kChunk = 1 << 16;

// Rounds down, so the last fraction of a millisecond already counts as 0. A deadline in the past
// must give 0 too, since a negative timeout makes poll() wait without limit. The upper bound keeps
// the value within an int.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 1'000'000));
}

#ifndef _WIN32

// Owns one descriptor, with -1 for none. Storing -1 after the close lets reset() run early and
// again from the destructor; a copy would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Gives the pid of a child that the caller must reap, or -1 when there is none to wait for.
pid_t spawn(const std::filesystem::path& program, const std::filesystem::path& argument, int output_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    // The child carries out these actions in the order they are added, so output_fd has to be
    // copied to 1 before everything from 3 up is closed. The copy does not carry the close-on-exec
    // flag of the pipe's own descriptors and so survives the start.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    // Whatever the child says on its standard error (a sanitizer's report of a crash, say) is
    // not ours to show: its outcome is its output and its exit status.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // no other descriptor of ours leaks in
#endif
    // The child starts with default signal dispositions and nothing blocked, whatever ours are.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags posix_spawn() ignores the mask and the set of signals stored above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program_text = program.string();
    std::string argument_text = argument.string();
    char* argv[] = {program_text.data(), argument_text.data(), nullptr};
    pid_t pid = -1;
    const int result = posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// Both are negative so that they stay apart from the statuses that waitpid() stores.
constexpr int kStillRunning = -1;
constexpr int kLost = -2;  // reaped by someone else: its outcome is unknown

// Blocks until the child ends when `options` is 0; with WNOHANG it returns at once. A signal that
// interrupts the wait only restarts it.
int wait_for(pid_t pid, int options) {
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, options);
        if (r == pid) return status;
        if (r == 0) return kStillRunning;  // WNOHANG
        if (errno != EINTR) return kLost;
    }
}

#endif  // !_WIN32

}  // namespace

#ifndef _WIN32

ChildRun run_child_process(const std::filesystem::path& program, const std::filesystem::path& argument,
                           size_t max_output, std::chrono::milliseconds time_limit) {
    ChildRun run;
    int fds[2];
    // Close-on-exec from the moment of creation: a child started by another thread just then would
    // otherwise inherit the writing end and keep this pipe open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return run;
    Fd read_end(fds[0]);
    Fd write_end(fds[1]);
    const pid_t pid = spawn(program, argument, write_end.get());
    write_end.reset();  // the child's copy is the only writer: its end is our end of file
    if (pid < 0) return run;

    const Clock::time_point deadline = Clock::now() + time_limit;
    bool killed = false;
    // Only sends the signal and records the reason; the blocking wait_for() after the loops does
    // the reaping.
    auto kill_child = [&](ChildRun::End why) {
        ::kill(pid, SIGKILL);
        killed = true;
        run.end = why;
    };
    for (;;) {
        pollfd p{read_end.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            kill_child(ChildRun::End::TimedOut);
            break;
        }
        if (ready < 0) {
            kill_child(ChildRun::End::Crashed);
            break;
        }
        // The string grows by a whole chunk so that read() can fill it directly, then shrinks to
        // what arrived: with 100 bytes held and 30 read, the size goes 100, 65636, 130. A failed
        // read restores the old size.
        const size_t had = run.output.size();
        run.output.resize(had + kChunk);
        const ssize_t n = ::read(read_end.get(), run.output.data() + had, kChunk);
        run.output.resize(had + (n > 0 ? size_t(n) : 0));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of file (or a broken pipe): the child is done writing
        // Checked after the bytes are added, so exactly max_output bytes are accepted, and a
        // rejected output can exceed the cap by up to one chunk.
        if (run.output.size() > max_output) {
            kill_child(ChildRun::End::OutputTooLarge);
            break;
        }
    }
    read_end.reset();

    // It closed its output; give it until the deadline to exit, then end it.
    int status = 0;
    if (!killed) {
        // waitpid() takes no timeout, so the exit is polled with doubling pauses: 100, 200, 400
        // and so on to 6400 microseconds, then 10000 each time. A quick exit is noticed soon, and
        // a slow one costs little processor time.
        for (int pause_us = 100;; pause_us = std::min(pause_us * 2, 10'000)) {
            status = wait_for(pid, WNOHANG);
            if (status != kStillRunning) break;
            if (remaining_ms(deadline) == 0) {
                kill_child(ChildRun::End::TimedOut);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
        }
    }
    if (killed) {
        wait_for(pid, 0);  // reaped, so that no zombie is left
        return run;
    }
    // An unknown outcome counts as a crash, so that it can't pass for success. For a child ended
    // by a signal, exit_code keeps its -1.
    if (status != kLost && WIFEXITED(status)) {
        run.end = ChildRun::End::Exited;
        run.exit_code = WEXITSTATUS(status);
    } else {
        run.end = ChildRun::End::Crashed;
    }
    return run;
}

std::filesystem::path running_program_folder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

#else  // _WIN32

namespace {

// One argument quoted so that the child's C runtime reads it back unchanged.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(ch == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += ch;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Closes its handle on every return path. Failed calls leave either null or INVALID_HANDLE_VALUE,
// and neither may be closed.
struct Handle {
    HANDLE h = nullptr;
    ~Handle() { reset(); }
    void reset() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
};

}  // namespace

ChildRun run_child_process(const std::filesystem::path& program, const std::filesystem::path& argument,
                           size_t max_output, std::chrono::milliseconds time_limit) {
    ChildRun run;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle read_end, write_end, null_device;
    if (!CreatePipe(&read_end.h, &write_end.h, &inherit, 0)) return run;
    // CreatePipe() applied `inherit` to both ends; the reading end is for this process alone.
    SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);
    null_device.h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, OPEN_EXISTING, 0, nullptr);
    if (null_device.h == INVALID_HANDLE_VALUE) return run;

    // The child inherits these two handles and no other: an inheritable handle of another
    // thread's child (its pipe's writing end) would otherwise keep that pipe open until this
    // child ends too.
    HANDLE inherited[] = {write_end.h, null_device.h};
    // The first call is expected to fail: it only reports how many bytes the list needs.
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_storage(list_size);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) return run;
    // Declared after the storage and the `inherited` array, so it is destroyed before them, while
    // the list still refers to both.
    struct ListCloser {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListCloser() { DeleteProcThreadAttributeList(list); }
    } list_closer{list};
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr))
        return run;

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_device.h;
    startup.StartupInfo.hStdOutput = write_end.h;
    startup.StartupInfo.hStdError = null_device.h;
    startup.lpAttributeList = list;
    // CreateProcessW() may write into the command line, so it needs a modifiable buffer of its
    // own.
    std::wstring command_line = quoted(program.wstring()) + L" " + quoted(argument.wstring());
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &process))
        return run;
    Handle process_handle{process.hProcess}, thread_handle{process.hThread};
    write_end.reset();

    const Clock::time_point deadline = Clock::now() + time_limit;
    // Unlike the POSIX one, this waits for the end itself and returns the finished result.
    auto kill_child = [&](ChildRun::End why) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        run.end = why;
        return run;
    };
    std::vector<char> chunk(kChunk);
    for (;;) {
        DWORD available = 0;
        // ReadFile() on this pipe would block with no time limit, so it is called only once bytes
        // are known to be there. The peek fails when the last writer has closed.
        if (!PeekNamedPipe(read_end.h, nullptr, 0, nullptr, &available, nullptr)) break;  // closed: done
        if (available == 0) {
            if (remaining_ms(deadline) == 0) return kill_child(ChildRun::End::TimedOut);
            // Serves as a pause of at most 5 ms between peeks, cut short when the child exits.
            WaitForSingleObject(process.hProcess, 5);
            continue;
        }
        DWORD n = 0;
        if (!ReadFile(read_end.h, chunk.data(), DWORD(std::min<size_t>(available, kChunk)), &n, nullptr) ||
            n == 0)
            break;
        run.output.append(chunk.data(), n);
        if (run.output.size() > max_output) return kill_child(ChildRun::End::OutputTooLarge);
    }
    if (WaitForSingleObject(process.hProcess, DWORD(remaining_ms(deadline))) != WAIT_OBJECT_0)
        return kill_child(ChildRun::End::TimedOut);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // An unhandled exception ends a process with its NTSTATUS code (0xC0000005 and the like).
    run.end = code >= 0xC0000000u ? ChildRun::End::Crashed : ChildRun::End::Exited;
    // Set after a crash too: 0xC0000005 is stored as -1073741819.
    run.exit_code = int(code);
    return run;
}

std::filesystem::path running_program_folder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return {};
        // A result equal to the buffer's size means the path was cut, so the buffer doubles (260,
        // 520, ...) until it fits with room to spare.
        if (n < buffer.size()) return std::filesystem::path(buffer.substr(0, n)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
}

#endif

}  // namespace tallyport
