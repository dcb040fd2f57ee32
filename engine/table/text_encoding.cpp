#include "engine/table/text_encoding.h"

#include <cstdint>

#include "engine/table/text_utils.h"

namespace tallyport {

namespace {

// Code points of the bytes 0x80-0x9F; the bytes from 0xA0 up are their own code points.
constexpr char16_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string windows1252_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const auto b = uint8_t(c);
        if (b < 0x80)
            out.push_back(c);
        else if (b < 0xA0)
            append_utf8(out, WINDOWS_1252_HIGH[b - 0x80]);
        else
            append_utf8(out, b);
    }
    return out;
}

std::optional<std::string> decode_text_file_bytes(std::string bytes) {
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    // The mark goes whichever way the rest decodes: left in, it would become "ï»¿" at the front
    // of the first column's name, and that column would no longer be found.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    if (!is_valid_utf8(bytes)) return windows1252_to_utf8(bytes);
    return bytes;
}

}  // namespace tallyport
