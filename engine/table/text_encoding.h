#pragma once
// The bytes of a text file as UTF-8 text. The accounting program exports its lists in the
// Windows-1252 code page, so a file that is not valid UTF-8 is read as that code page, unless
// it also holds valid UTF-8 letters: then it is a damaged UTF-8 file, and reading it as the code
// page would turn every accented letter into two wrong ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyport {

// Every byte mapped: 0x80-0x9F to the code page's punctuation and letters, the five
// unassigned ones (0x81, 0x8D, 0x8F, 0x90, 0x9D) to the C1 control of the same number,
// the rest to the code point of the same number.
std::string windows1252_to_utf8(std::string_view bytes);

struct DecodedText {
    enum class Problem {
        None,
        NulByte,        // no text file holds one
        Utf16,          // UTF-16 without a byte-order mark, or broken UTF-16
        MixedEncoding,  // valid multi-byte UTF-8 beside bytes that are not
    };
    std::string text;  // UTF-8 without a byte-order mark, when there is no problem
    Problem problem = Problem::None;
    size_t line = 0;   // MixedEncoding: the line (from 1) of the first invalid byte
    uint8_t byte = 0;  // and that byte
};

// Valid UTF-8 stays as it is, without a leading byte-order mark; a file with a UTF-16
// byte-order mark is decoded from UTF-16; bytes that are not valid UTF-8 and hold no valid
// multi-byte sequence either are read as Windows-1252.
DecodedText decode_text_file_bytes(std::string bytes);

}  // namespace tallyport
