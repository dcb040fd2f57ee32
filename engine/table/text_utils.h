#pragma once
// Small text helpers shared by the engine: Unicode case, trimming, number formats.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport {

// The line end of the platform's text files: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr const char* PLATFORM_LINE_END = "\r\n";
#else
inline constexpr const char* PLATFORM_LINE_END = "\n";
#endif

std::string to_upper(std::string_view utf8);  // Unicode case rules
std::string to_lower(std::string_view utf8);
std::string trim(std::string_view text);  // white space at both ends removed
std::string join(const std::vector<std::string>& parts, std::string_view separator);
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix);  // ASCII suffix

// "{:,.2f}": thousands grouped with commas, two decimals, rounded half to even on the
// double's exact value; a negative amount keeps its minus sign in front ("-1,234.50").
std::string format_grouped_fixed(double value, int decimals);
// "${:,.2f}" with the minus sign after the dollar sign: $-1,234.50.
std::string format_dollars(double value);

// Appends the UTF-8 bytes of one code point.
void append_utf8(std::string& out, uint32_t code_point);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace tallyport
