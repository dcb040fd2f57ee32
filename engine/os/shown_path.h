#pragma once
// How names are written into the log and into messages: control characters made visible, so
// that a name holding a line break can never start a line of its own (a forged log entry).
#include <filesystem>
#include <string>
#include <string_view>

namespace tallyport {

// The text with its control characters escaped: "\n", "\r", "\t" and "\x1b"-style for the other
// C0 controls and DEL; "\u0085"-style for the C1 controls and the line and paragraph
// separators; a byte that is not part of valid UTF-8 as "\xff"-style. Everything else as it is.
std::string escape_control_characters(std::string_view text);

// The same, but line breaks ("\n", "\r\n") stay: for a message of several lines, such as an
// error's detail, whose own line breaks are the program's.
std::string escape_control_characters_but_line_breaks(std::string_view text);

// A path as messages and the log show it: UTF-8, control characters escaped.
std::string shown_path(const std::filesystem::path& path);

}  // namespace tallyport
