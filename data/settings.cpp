/*
 * Keeps settings.json as one ordered JSON object rather than fixed fields, so stored keys of
 * unexpected names or types survive a load. Loading passes the file's raw bytes to the parser,
 * which starts from the defaults and lays the stored keys over them. A load that fails ends in the
 * defaults, while a save that fails is told only by its result. The functions at the end decide
 * what a value of an unexpected type means. Nothing is cached, so each load reads the file again.
 */
#include "data/settings.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "data/folders.h"
#include "engine/os/atomic_file.h"
#include "engine/table/cell_value.h"
#include "engine/table/text_utils.h"

namespace tallyport {
namespace {

// Changes only the line breaks of the JSON layout: a line break inside a stored text has already
// been escaped by the dump and holds no '\n' character.
std::string with_platform_line_ends(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n')
            out += PLATFORM_LINE_END;
        else
            out += c;
    }
    return out;
}

}  // namespace

AppSettings default_settings() { return make_settings(90, true); }

AppSettings make_settings(int64_t backup_retention_days, bool auto_cleanup_enabled) {
    AppSettings settings;
    settings.values["backup_retention_days"] = backup_retention_days;
    settings.values["auto_cleanup_enabled"] = auto_cleanup_enabled;
    return settings;
}

AppSettings cleanup_settings(int64_t backup_retention_days, bool auto_cleanup_enabled) {
    AppSettings settings = make_settings(backup_retention_days, auto_cleanup_enabled);
    const AppSettings stored = load_settings();
    // The key is copied only when it is stored; otherwise the saved object has no such key at all,
    // not a null one.
    if (const auto it = stored.values.find(LEDGER_FILE_KEY); it != stored.values.end())
        settings.values[LEDGER_FILE_KEY] = *it;
    return settings;
}

AppSettings load_settings() {
    AppSettings settings = default_settings();
    try {
        std::ifstream in(get_settings_file(), std::ios::binary);
        if (!in) return settings;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return settings;
        return parse_settings_text(text);
    } catch (const std::exception&) {
        return default_settings();
    }
}

AppSettings parse_settings_text(std::string_view text) {
    AppSettings settings = default_settings();
    try {
        // A byte-order mark makes the file invalid JSON, as for any strict reader.
        if (text.starts_with("\xEF\xBB\xBF")) return settings;
        const auto stored = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (!stored.is_object()) return settings;
        // A stored value replaces the default whole, without merging nested objects. With
        // {"backup_retention_days": 30} the days become 30 and auto_cleanup_enabled stays true.
        for (const auto& [key, value] : stored.items()) settings.values[key] = value;
    } catch (const std::exception&) {
        return default_settings();
    }
    return settings;
}

bool save_settings(const AppSettings& settings) {
    try {
        // Non-ASCII text is escaped, so the file is plain ASCII whatever it holds.
        const std::string text = settings.values.dump(2, ' ', /*ensure_ascii=*/true);
        write_file_atomically(get_settings_file(), with_platform_line_ends(text));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The result refers into `settings` unless the key is absent, so `settings` must outlive it.
const nlohmann::ordered_json& setting_value(const AppSettings& settings, const std::string& key) {
    static const nlohmann::ordered_json null_value;
    const auto it = settings.values.find(key);
    return it == settings.values.end() ? null_value : *it;
}

bool auto_cleanup_on(const AppSettings& settings) {
    const auto& value = setting_value(settings, "auto_cleanup_enabled");
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<int64_t>() != 0;
    if (value.is_number_unsigned()) return value.get<uint64_t>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    // Text is judged by length alone, so "false" and "0" both count as on.
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return !value.empty();  // lists and objects
}

std::string retention_days_text(const AppSettings& settings) {
    const auto& value = setting_value(settings, "backup_retention_days");
    // Text is taken before the dump at the end, which would put quotes around it; whole numbers go
    // through that dump, 90 giving "90".
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_float()) return real_text_form(value.get<double>());
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_null()) return "None";
    return value.dump();
}

}  // namespace tallyport
