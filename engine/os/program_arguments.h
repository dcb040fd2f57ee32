#pragma once
// The program's command-line arguments as UTF-8 text. On Windows main's narrow arguments come
// through the ANSI code page, which turns "Łódź" into "Lódz": they are taken from the wide
// command line instead.
#include <string>
#include <vector>

namespace tallyport {

// The arguments after the program's own name.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace tallyport
