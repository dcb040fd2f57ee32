/*
 * Runs a program as a child process and returns its exit code with what it printed. run_program
 * makes a scratch folder for two capture files, changes the environment under a guard, and has
 * start_and_wait start the child with its output sent to those files and wait for its end. The
 * order matters: the child inherits the environment as it stands when it is started, and the files
 * must be read before the scratch folder goes out of scope and is removed. Windows and POSIX
 * systems each have their own start_and_wait with the same parameters.
 */
#include "support/run_program.h"

#include "engine/os/program_arguments.h"
#include "engine/os/utf8_path.h"
#include "support/environment.h"
#include "support/run_fixture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace tallyport::fixture {

std::map<std::string, std::optional<std::string>> data_folder_under(const std::filesystem::path& home) {
#ifdef _WIN32
    return {{"LOCALAPPDATA", path_to_utf8(home)}};
#else
    return {{"HOME", path_to_utf8(home)}, {"LOCALAPPDATA", std::nullopt}};
#endif
}

namespace fs = std::filesystem;

namespace {

// Sets the variables for the life of the guard; the child inherits them.
class EnvironmentChange {
public:
    // Each old value is saved before the change, an unset variable as an empty optional. The
    // change applies to this whole process, not just to the child.
    explicit EnvironmentChange(const std::map<std::string, std::optional<std::string>>& changes) {
        for (const auto& [name, value] : changes) {
            saved_[name] = get_env(name);
            if (value)
                set_env(name, *value);
            else
                unset_env(name);
        }
    }
    ~EnvironmentChange() {
        for (const auto& [name, value] : saved_) {
            if (value)
                set_env(name, *value);
            else
                unset_env(name);
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

#ifdef _WIN32
HANDLE inheritable_file(const fs::path& file) {
    // The TRUE makes the handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

int start_and_wait(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                   const fs::path& out, const fs::path& err) {
    std::wstring line = command_line_argument(program.native());
    for (const std::string& a : args) line += L" " + command_line_argument(path_from_utf8(a).native());
    HANDLE out_handle = inheritable_file(out);
    HANDLE err_handle = inheritable_file(err);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out_handle;
    startup.hStdError = err_handle;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable data(). The TRUE passes
    // the inheritable handles on, and the null environment gives the child this process's
    // variables, changes included.
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &process);
    CloseHandle(out_handle);
    CloseHandle(err_handle);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}
#else
int start_and_wait(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                   const fs::path& out, const fs::path& err) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must be complete and stay unchanged
    // from here to execv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the child without running the exit handlers or
        // flushing the stream buffers it copied from the parent.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child that exits with 3 gives 3; one ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace

ProgramRun run_program(const fs::path& program, const std::vector<std::string>& args,
                       const fs::path& working_folder,
                       const std::map<std::string, std::optional<std::string>>& environment) {
    ScratchFolder capture;
    const fs::path out = capture / "stdout.txt", err = capture / "stderr.txt";
    ProgramRun run;
    {
        // The inner block ends the guard right after the run, so the old environment is back
        // before the output is read.
        EnvironmentChange change(environment);
        run.exit_code = start_and_wait(program, args, working_folder, out, err);
    }
    if (fs::exists(out)) run.out = lf_line_ends(read_text(out));
    if (fs::exists(err)) run.err = lf_line_ends(read_text(err));
    return run;
}

fs::path program_file(const fs::path& folder, const std::string& name) {
#ifdef _WIN32
    return folder / (name + ".exe");
#else
    return folder / name;
#endif
}

}  // namespace tallyport::fixture
