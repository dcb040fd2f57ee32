/*
 * Decides which ledger file is in use and stores that choice in the settings. A path given by the
 * caller wins, then the shared ledger from the settings, then the default path. Each call loads
 * the settings afresh, so a change saved here counts from the next call on.
 */
#include "data/ledger_location.h"

#include <system_error>

#include "data/conversion_ledger.h"
#include "data/folders.h"
#include "engine/os/utf8_path.h"

namespace tallyport {

std::optional<std::filesystem::path> shared_ledger_file(const AppSettings& settings) {
    const auto& value = setting_value(settings, LEDGER_FILE_KEY);
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return path_from_utf8(text);
}

std::filesystem::path ledger_path_in_use(const std::optional<std::filesystem::path>& given) {
    if (given) return *given;
    if (auto shared = shared_ledger_file(load_settings())) return *shared;
    return default_ledger_path();
}

namespace {

// Works on the path's text without resolving links, so it also serves a file that is out of reach:
// "/srv/a/../l.sqlite" becomes "/srv/l.sqlite".
std::filesystem::path whole_path(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(file, ec);
    if (ec) whole = file;
    return whole.lexically_normal();
}

}  // namespace

bool is_shared_ledger(const std::filesystem::path& file) {
    if (!existing_user_data_dir()) return false;  // no settings.json, so no shared ledger
    const auto shared = shared_ledger_file(load_settings());
    return shared && whole_path(*shared) == whole_path(file);
}

std::string shared_ledger_out_of_reach(const std::filesystem::path& file) {
    return "The shared ledger " + path_to_utf8(file) +
           " cannot be reached: the shared folder may be offline, or the file was moved. Choose it again in "
           "Data Management, or use your own ledger.";
}

bool use_shared_ledger(const std::filesystem::path& file) {
    AppSettings settings = load_settings();
    // Stored as an absolute path, so that a start from another working folder finds the same file.
    settings.values[LEDGER_FILE_KEY] = path_to_utf8(whole_path(file));
    return save_settings(settings);
}

bool use_own_ledger() {
    AppSettings settings = load_settings();
    // With no key there is nothing to change, so this succeeds without writing the settings.
    if (!settings.values.contains(LEDGER_FILE_KEY)) return true;
    settings.values.erase(LEDGER_FILE_KEY);
    return save_settings(settings);
}

}  // namespace tallyport
