#pragma once
// The program's command-line arguments as UTF-8 text. On Windows main's narrow arguments come
// through the ANSI code page, which turns "Łódź" into "Lódz": they are taken from the wide
// command line instead.
#include <string>
#include <vector>

namespace tallyport {

// The arguments after the program's own name.
std::vector<std::string> program_arguments(int argc, char** argv);

// One argument written into a Windows command line so that the C runtime's parser reads it back
// whole: quoted when empty or holding a blank or a quote, a quote escaped by a backslash, and
// backslashes doubled only where a quote follows them.
std::wstring command_line_argument(const std::wstring& arg);

}  // namespace tallyport
