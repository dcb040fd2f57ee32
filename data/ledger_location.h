#pragma once
// Which conversion ledger the program uses: the user's own conversions.sqlite in the data
// folder, or one ledger file that an office shares (settings.json's ledger_file), or, on the
// command line, the file that --ledger names. Every front end asks here, so that the window
// and the converter guard against the same tickets.
#include <filesystem>
#include <optional>
#include <string>

#include "data/settings.h"

namespace tallyport {

// The shared ledger chosen in these settings (ledger_file), or none: absent, empty or not text.
std::optional<std::filesystem::path> shared_ledger_file(const AppSettings& settings);

// The ledger in use: `given` (the command line's --ledger) when set, else the shared ledger of
// settings.json, else the user's own. An Error when the data folder cannot be had.
std::filesystem::path ledger_path_in_use(const std::optional<std::filesystem::path>& given = std::nullopt);

// True when `file` is the shared ledger of settings.json. Such a ledger is made only when the
// user chooses it: one that cannot be found lies in a shared folder out of reach (or a mount
// point left empty), where a new ledger would be one that nobody else sees.
bool is_shared_ledger(const std::filesystem::path& file);
// The message for a shared ledger whose file cannot be found.
std::string shared_ledger_out_of_reach(const std::filesystem::path& file);

// Keeps `file` (made absolute) as the shared ledger in settings.json, the other settings as
// they stand; false when settings.json cannot be written.
bool use_shared_ledger(const std::filesystem::path& file);
// Goes back to the user's own ledger; false when settings.json cannot be written.
bool use_own_ledger();

}  // namespace tallyport
