// The measuring of measured_run.h with Windows calls: CreateProcessW, GetProcessTimes,
// GetProcessMemoryInfo. Windows has no fork: work for a child process is done by this program
// started again.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

#include "bench/measured_run.h"
#include "engine/os/program_arguments.h"
#include "engine/os/utf8_path.h"

namespace tallyport::bench {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::wstring wide(const std::string& utf8) { return path_from_utf8(utf8).wstring(); }

std::string system_message(DWORD error) { return std::system_category().message(int(error)); }

// 10,000 of these units make a millisecond: a high half of 0 and a low half of 25,000 give 2.5 ms.
// The halves are joined in 64 bits, as the low one alone wraps after about seven minutes.
double ms_of(const FILETIME& t) {  // in units of 100 ns
    return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
}

double cpu_ms_of(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return ms_of(kernel) + ms_of(user);
}

// A failed query gives 0, as in cpu_ms_of, rather than an error; the measured run itself still
// counts.
double peak_mib_of(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
    return double(counters.PeakWorkingSetSize) / double(1 << 20);
}

// Names compare without case in a Windows environment.
bool same_name(const std::wstring& entry, const std::wstring& other) {
    // The search starts at the second character because Windows keeps entries such as
    // "=C:=C:\dir", whose name itself begins with '='. Names of different length are told apart
    // here by the place of their '='; an entry without one matches nothing.
    const size_t a = entry.find(L'=', 1), b = other.find(L'=', 1);
    if (a != b || a == std::wstring::npos) return false;
    for (size_t i = 0; i < a; ++i)
        if (std::towupper(entry[i]) != std::towupper(other[i])) return false;
    return true;
}

// This process's environment with `extra` over it, as CreateProcessW takes it: entries ended by
// a nul, the block by another.
std::wstring environment_block(const std::vector<std::string>& extra) {
    std::vector<std::wstring> entries;
    for (const std::string& e : extra) entries.push_back(wide(e));
    if (wchar_t* const block = GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
            const std::wstring entry(e);
            bool replaced = false;
            // The first extra.size() entries are the extra ones in their own order; inherited
            // entries are added behind them and are not compared with each other.
            for (size_t i = 0; i < extra.size() && !replaced; ++i) replaced = same_name(entries[i], entry);
            if (!replaced) entries.push_back(entry);
        }
        FreeEnvironmentStringsW(block);
    }
    std::wstring out;
    // A=1 and B=2 become "A=1\0B=2\0\0". The nul is added as a character, since a string literal
    // would end before it.
    for (const std::wstring& e : entries) out += e + L'\0';
    return out + L'\0';
}

// Owns one handle and closes it at the end of its scope; it cannot be copied, so nothing is closed
// twice. Both null and INVALID_HANDLE_VALUE count as no handle, because Windows calls differ in
// which of them they return on failure.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// Wine's ntdll exports this function and the one of Windows does not.
bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The CPU time of every thread a process had, each as last seen.
class ThreadTimes {
public:
    explicit ThreadTimes(DWORD process) : process_(process) {}

    // Adds the current figures of the process's threads to those already seen. It has to be called
    // again and again while the process runs, as a thread that has ended is no longer listed.
    void look() {
        // A thread snapshot covers the whole system whatever process id it is given, hence the
        // check of the owner below.
        const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
        if (snapshot.h == INVALID_HANDLE_VALUE) return;
        THREADENTRY32 entry{};
        // Thread32First fails unless the size is set beforehand.
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot.h, &entry); more; more = Thread32Next(snapshot.h, &entry)) {
            if (entry.th32OwnerProcessID != process_) continue;
            const Handle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
            FILETIME created, exited, kernel, user;
            // A thread's time is a running total, so a newer figure replaces the older one, and a
            // thread that has ended keeps its last. Thread 7 seen at 10 and then 25 ms and thread
            // 8 at 5 ms total 30 ms.
            if (thread.h && GetThreadTimes(thread.h, &created, &exited, &kernel, &user))
                ms_[entry.th32ThreadID] = ms_of(kernel) + ms_of(user);
        }
    }
    double total_ms() const {
        double total = 0;
        for (const auto& [id, ms] : ms_) total += ms;
        return total;
    }

private:
    DWORD process_;
    std::map<DWORD, double> ms_;
};

fs::path this_program() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        // A name that does not fit is cut and the buffer's full size returned, so only a smaller
        // result is a whole name. Otherwise the buffer doubles, from 260 to 520 and on. A failure
        // returns 0 and gives an empty path.
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace

RunMeasure measured_run(const fs::path& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& extra_env, const std::optional<fs::path>& output) {
    // Windows passes a program one single command line, so each argument goes through
    // command_line_argument before they are joined with blanks. The string is not const because
    // CreateProcessW may write into it.
    std::wstring command_line = command_line_argument(program.wstring());
    for (const std::string& a : args) command_line += L' ' + command_line_argument(wide(a));
    std::wstring environment = environment_block(extra_env);

    // TRUE makes the files opened with these attributes inheritable; without it the child could
    // not use them as its output.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const Handle nowhere(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                     OPEN_EXISTING, 0, nullptr));
    // CREATE_NEW fails when the file exists, so an earlier output is kept and the run ends with a
    // problem before anything starts.
    const Handle output_file(output ? CreateFileW(output->c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)
                                    : INVALID_HANDLE_VALUE);
    if (output && output_file.h == INVALID_HANDLE_VALUE)
        return {0, 0, 0, "cannot make " + path_to_utf8(*output) + ": " + system_message(GetLastError())};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output ? output_file.h : nowhere.h;
    startup.hStdError = nowhere.h;
    PROCESS_INFORMATION started{};
    const auto start = Clock::now();
    // Suspended until it is given this process's cores, which not every Windows (nor wine)
    // hands on by itself.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, environment.data(), nullptr, &startup,
                        &started))
        return {0, 0, 0, "cannot start " + path_to_utf8(program) + ": " + system_message(GetLastError())};
    const Handle process(started.hProcess), thread(started.hThread);
    DWORD_PTR own = 0, system = 0;
    // The mask is 0 when this process has threads in several processor groups; the new process
    // then keeps the cores it was given.
    if (GetProcessAffinityMask(GetCurrentProcess(), &own, &system) && own != 0)
        SetProcessAffinityMask(process.h, own);
    ResumeThread(thread.h);
    // Windows keeps a program's figures after it ended. Wine forgets them (and then answers with
    // this process's own), and gives a process's CPU time as that of one of its threads: there
    // they are asked for while the program runs, each thread's CPU time as last seen. A peak
    // only grows, so the last answer is the highest.
    const bool wine = under_wine();
    ThreadTimes threads(started.dwProcessId);
    double peak_mib = 0;
    // The wait ends as soon as the process does, so the 10 ms are only the pause between two looks
    // and do not round the wall time. Outside wine the loop does nothing but wait.
    while (WaitForSingleObject(process.h, 10) == WAIT_TIMEOUT) {
        if (!wine) continue;
        threads.look();
        peak_mib = std::max(peak_mib, peak_mib_of(process.h));
    }
    // Values in braces are evaluated from left to right: the clock is read first, and the queries
    // after it do not count as wall time.
    RunMeasure measure{std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                       wine ? threads.total_ms() : cpu_ms_of(process.h),
                       wine ? peak_mib : peak_mib_of(process.h),
                       {}};
    DWORD status = 0;
    GetExitCodeProcess(process.h, &status);
    if (status != 0) {
        std::ostringstream text;
        text << "exit status " << status;
        // Codes from 0xC0000000 up are system error statuses, known by their hex form: an access
        // violation reads "exit status 3221225477 (0xc0000005)".
        if (status >= 0xC0000000u) text << " (0x" << std::hex << status << ")";
        measure.problem = text.str();
    }
    return measure;
}

ChildRun run_in_child(const std::function<std::string()>&, const std::vector<std::string>& work_again) {
    static std::atomic<unsigned> made{0};
    // The process id keeps two benchmarks running at once apart, and the counter the calls within
    // one of them.
    const fs::path report_file =
        fs::temp_directory_path() / ("tallyport-bench-child-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(++made) + ".txt");
    // child_main relies on this order: the report file first, then the job's name and its
    // arguments from `work_again`.
    std::vector<std::string> args{CHILD_OPTION, path_to_utf8(report_file)};
    args.insert(args.end(), work_again.begin(), work_again.end());
    const RunMeasure run = measured_run(this_program(), args, {});
    ChildRun child{{}, run.problem};
    // If the child died before writing its report, there is no file to open and the report stays
    // empty; run.problem then tells how the child ended.
    std::ifstream in(report_file, std::ios::binary);
    child.report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Windows does not delete a file that this stream still holds open.
    in.close();
    std::error_code ec;
    fs::remove(report_file, ec);
    return child;
}

void write_child_report(const std::string& report_file, const std::string& report) {
    const fs::path target = path_from_utf8(report_file);
    // The report is written under another name and then renamed, so the target never holds half a
    // report. The inner block closes the stream first, as an open file cannot be renamed.
    fs::path temporary = target;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << report;
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
}

OwnUsage own_usage() { return {cpu_ms_of(GetCurrentProcess()), peak_mib_of(GetCurrentProcess())}; }

void set_environment(const std::string& name, const std::optional<std::string>& utf8_value) {
    // A null value removes the variable. The temporary wide strings live until the call has
    // returned, so their pointers stay valid for it.
    SetEnvironmentVariableW(wide(name).c_str(), utf8_value ? wide(*utf8_value).c_str() : nullptr);
}

}  // namespace tallyport::bench
