#pragma once
// The command line of tallyport-convert.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tallyport::cli {

inline constexpr int EXIT_RUN_OK = 0;
inline constexpr int EXIT_RUN_FAILED = 1;
inline constexpr int EXIT_VALIDATION_ISSUES = 2;
inline constexpr int EXIT_ALREADY_CONVERTED = 3;
inline constexpr int EXIT_IMPORT_DIFFERS = 4;  // --verify: an invoice missing, doubled or different
inline constexpr int EXIT_USAGE = 64;

struct ConvertOptions {
    std::filesystem::path export_file;
    std::optional<std::filesystem::path> customers;
    std::optional<std::filesystem::path> items;
    std::optional<std::filesystem::path> tax;
    bool proceed = false;
    bool skip_converted = false;                  // leave out the orders holding tickets converted before
    bool reconvert = false;                       // convert them again
    std::optional<std::filesystem::path> ledger;  // instead of conversions.sqlite in the data folder
    bool json = false;  // the outcome as JSON on standard output, its lists whole; the rest to standard error
};

struct ShowLedgerOptions {
    std::optional<std::filesystem::path> ledger;
    bool json = false;
};

struct ShowOptions {
    std::filesystem::path file;
    bool json = false;
    bool lenient = false;
};

struct VerifyOptions {
    std::filesystem::path sage_export;
    std::vector<std::filesystem::path> journals;  // none: the journals the ledger knows
    std::optional<std::filesystem::path> ledger;
    bool json = false;
};

struct Command {
    enum class Kind { Help, Convert, Show, ShowLedger, Verify } kind = Kind::Help;
    ConvertOptions convert;
    ShowOptions show;
    ShowLedgerOptions show_ledger;
    VerifyOptions verify;
    size_t threads = 0;  // --threads: the threads the run may use, the caller's included; 0 the machine's
};

// The command the arguments ask for (without the program name); a UsageError when they make
// no sense.
Command parse_command_line(const std::vector<std::string>& args);

struct UsageError {
    std::string message;
};

std::string usage_text();

}  // namespace tallyport::cli
