/*
 * Reads the process's own arguments into UTF-8 strings, and quotes one argument for a Windows
 * command line.
 */
#include "engine/os/program_arguments.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "engine/os/utf8_path.h"
#endif

namespace tallyport {

std::vector<std::string> program_arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) args.push_back(path_to_utf8(std::filesystem::path(wide[i])));
        ::LocalFree(wide);
        // A failed split falls through to the narrow argv below.
        return args;
    }
#endif
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::wstring command_line_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 1 * 2 + 1 = 3: two read back as the backslash, the
        // third escapes the quote.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows these, so a trailing backslash left single would escape it.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace tallyport
