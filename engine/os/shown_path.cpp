/*
 * Turns paths and other text into a form that can be shown on one line, or on its own lines,
 * without control characters taking effect. Valid UTF-8 passes through unchanged, while controls,
 * Unicode line separators and bytes that are not valid UTF-8 become visible escapes.
 */
#include "engine/os/shown_path.h"

#include <cstdint>
#include <cstdio>

#include "engine/os/utf8_path.h"

namespace tallyport {
namespace {

void append_hex_escape(std::string& out, const char* form, uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, form, unsigned(value));
    out += buffer;
}

// The length of the valid UTF-8 sequence at text[i] and its code point; 0 when it is not one.
size_t utf8_sequence(std::string_view text, size_t i, uint32_t& code_point) {
    // The first byte gives the length and its payload bits, and each later byte adds six: E2 82 AC
    // goes 0x2, 0x82, 0x20AC.
    const auto b0 = uint8_t(text[i]);
    size_t length;
    uint32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, code_point = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, code_point = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, code_point = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto b = uint8_t(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (b & 0x3F);
    }
    // `min` rejects a value spelled with more bytes than it needs, such as E0 80 80; surrogates
    // are no characters either.
    if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string escape_control_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        if (b >= 0x20 && b < 0x7F) {
            out.push_back(char(b));
            ++i;
        } else if (b == '\n') {
            out += "\\n", ++i;
        } else if (b == '\r') {
            out += "\\r", ++i;
        } else if (b == '\t') {
            out += "\\t", ++i;
        } else if (b < 0x80) {
            append_hex_escape(out, "\\x%02x", b), ++i;
        } else {
            uint32_t code_point = 0;
            const size_t length = utf8_sequence(text, i, code_point);
            // Only one byte is consumed, so a valid character right after a broken one is still
            // recognised.
            if (length == 0) {
                append_hex_escape(out, "\\x%02x", b), ++i;
            } else if ((code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x2028 ||
                       code_point == 0x2029) {
                append_hex_escape(out, "\\u%04x", code_point), i += length;
            } else {
                out.append(text.substr(i, length)), i += length;
            }
        }
    }
    return out;
}

std::string escape_control_characters_but_line_breaks(std::string_view text) {
    std::string out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        // A CR is kept only as part of CR LF; alone it is escaped. In "a\r\nb" the line is "a" and
        // both break characters are copied.
        const size_t line_end = end > start && text[end - 1] == '\r' ? end - 1 : end;
        out += escape_control_characters(text.substr(start, line_end - start));
        out += text.substr(line_end, end + 1 - line_end);
    }
    // The text after the last break, or all of it when there is none.
    out += escape_control_characters(text.substr(start));
    return out;
}

std::string shown_path(const std::filesystem::path& path) {
    return escape_control_characters(path_to_utf8(path));
}

}  // namespace tallyport
