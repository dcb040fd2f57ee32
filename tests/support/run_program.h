#pragma once
// Runs one of our programs as a user would start it: its own working folder, some variables of
// the environment changed, standard output and error collected. Never through a shell, so that
// no character of a path or an argument means anything to anyone but the program.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tallyport::fixture {

struct ProgramRun {
    int exit_code = -1;    // -1 when the program could not be started or did not exit on its own
    std::string out, err;  // line ends as LF whatever the system writes
};

// `environment` sets a variable to the given value, or removes it for an empty optional.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& working_folder,
                       const std::map<std::string, std::optional<std::string>>& environment);

// The variables that give a program its data folder under `home`, on every system.
std::map<std::string, std::optional<std::string>> data_folder_under(const std::filesystem::path& home);

// The file name of a program we build, with the system's ending.
std::filesystem::path program_file(const std::filesystem::path& folder, const std::string& name);

}  // namespace tallyport::fixture
