#pragma once
// The clean-up settings in settings.json: whether the start-up clean-up runs, and how many days
// a history copy is kept.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tallyport {

// The stored JSON object laid over the defaults; keys the program does not use are carried
// along, and stored values keep whatever type they were stored with.
struct AppSettings {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
};

AppSettings default_settings();  // backup_retention_days 90, auto_cleanup_enabled true
// The shared conversion ledger's file (data/ledger_location.h), a key of the program's own.
inline constexpr const char* LEDGER_FILE_KEY = "ledger_file";

// The two clean-up keys, in this order.
AppSettings make_settings(int64_t backup_retention_days, bool auto_cleanup_enabled);
// What the clean-up dialog saves: the two keys, then the program's other keys (ledger_file) as
// settings.json holds them now; keys the program does not use are dropped.
AppSettings cleanup_settings(int64_t backup_retention_days, bool auto_cleanup_enabled);

// The defaults when settings.json is missing, unreadable, not JSON or not a JSON object.
AppSettings load_settings();
// The same over the file's content: the stored object laid over the defaults, or the defaults.
AppSettings parse_settings_text(std::string_view text);
// Replaces settings.json whole, two-blank indent and the platform's line ends, no line end
// after the closing brace. False on any failure.
bool save_settings(const AppSettings& settings);

// The value under `key`, or null when absent.
const nlohmann::ordered_json& setting_value(const AppSettings& settings, const std::string& key);
// auto_cleanup_enabled read as a switch: false, 0, null, empty text (and empty lists) are off.
bool auto_cleanup_on(const AppSettings& settings);
// backup_retention_days as the clean-up dialog's entry shows it ("90").
std::string retention_days_text(const AppSettings& settings);

}  // namespace tallyport
