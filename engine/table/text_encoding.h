#pragma once
// The bytes of a text file as UTF-8 text. The accounting program exports its lists in the
// Windows-1252 code page, so a file that is not valid UTF-8 is read as that code page.
#include <optional>
#include <string>
#include <string_view>

namespace tallyport {

// Every byte mapped: 0x80-0x9F to the code page's punctuation and letters, the five
// unassigned ones (0x81, 0x8D, 0x8F, 0x90, 0x9D) to the C1 control of the same number,
// the rest to the code point of the same number.
std::string windows1252_to_utf8(std::string_view bytes);

// Valid UTF-8 stays as it is, without a leading byte-order mark; anything else is read as
// Windows-1252. Nothing when the bytes hold a NUL byte, which no text file does.
std::optional<std::string> decode_text_file_bytes(std::string bytes);

}  // namespace tallyport
