/*
 * Reads and changes variables of the running process, which the programs it starts then inherit.
 * On Windows, names and values go from UTF-8 to UTF-16 for the wide runtime calls and back again;
 * elsewhere their bytes pass unchanged. set_test_environment uses these calls to fix the time
 * zone, the locale and Qt's platform.
 */
#include "support/environment.h"

#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tallyport::fixture {

#ifdef _WIN32
namespace {
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}
std::string narrow(const wchar_t* text) {
    // The length -1 makes the count include the terminating zero: for "abc" n is 4 and the string
    // gets 3 characters.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}
}  // namespace

void set_env(const std::string& name, const std::string& utf8_value) {
    _wputenv_s(wide(name).c_str(), wide(utf8_value).c_str());
}
// The Windows runtime removes a variable that is given an empty value.
void unset_env(const std::string& name) { _wputenv_s(wide(name).c_str(), L""); }
std::optional<std::string> get_env(const std::string& name) {
    const wchar_t* value = _wgetenv(wide(name).c_str());
    if (!value) return std::nullopt;
    return narrow(value);
}
#else
void set_env(const std::string& name, const std::string& utf8_value) {
    setenv(name.c_str(), utf8_value.c_str(), 1);
}
void unset_env(const std::string& name) { unsetenv(name.c_str()); }
std::optional<std::string> get_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}
#endif

void set_test_environment() {
    set_env("TZ", "UTC");
    set_env("LC_ALL", "C.UTF-8");
    if (!get_env("QT_QPA_PLATFORM")) set_env("QT_QPA_PLATFORM", "offscreen");
#ifdef _WIN32
    // Makes the C runtime take up the new TZ; a zone it has read earlier would otherwise stay in
    // force.
    _tzset();
#else
    tzset();
#endif
}

}  // namespace tallyport::fixture
