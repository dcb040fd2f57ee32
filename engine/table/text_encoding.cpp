#include "engine/table/text_encoding.h"

#include <algorithm>

#include "engine/table/text_utils.h"

namespace tallyport {

namespace {

// Code points of the bytes 0x80-0x9F; the bytes from 0xA0 up are their own code points.
constexpr char16_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The length of the valid multi-byte UTF-8 sequence at bytes[i]; 0 when there is none.
size_t multi_byte_sequence(std::string_view bytes, size_t i) {
    const auto b0 = uint8_t(bytes[i]);
    size_t length;
    uint32_t cp, min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto b = uint8_t(bytes[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

// Where UTF-8 fails: the first byte that is no part of a valid sequence, and whether a valid
// multi-byte sequence was seen anywhere.
struct Utf8Scan {
    size_t first_invalid = std::string_view::npos;
    bool has_multi_byte = false;
};

Utf8Scan scan_utf8(std::string_view bytes) {
    Utf8Scan scan;
    for (size_t i = 0; i < bytes.size();) {
        if (uint8_t(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t length = multi_byte_sequence(bytes, i);
        if (length == 0) {
            if (scan.first_invalid == std::string_view::npos) scan.first_invalid = i;
            if (scan.has_multi_byte) return scan;
            ++i;
        } else {
            scan.has_multi_byte = true;
            if (scan.first_invalid != std::string_view::npos) return scan;
            i += length;
        }
    }
    return scan;
}

// The line (from 1) on which bytes[at] lies; "\r\n", "\n" and a lone "\r" end lines, as in CSV.
size_t line_of(std::string_view bytes, size_t at) {
    size_t line = 1;
    for (size_t i = 0; i < at; ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++line;
    }
    return line;
}

// Text saved as UTF-16 without a byte-order mark: in its first bytes, the bytes of one parity
// are mostly NUL (the high halves of Latin letters) and those of the other never.
bool looks_like_utf16(std::string_view bytes) {
    const size_t pairs = std::min<size_t>(bytes.size(), 4096) / 2;
    if (pairs == 0) return false;
    size_t even = 0, odd = 0;
    for (size_t i = 0; i < pairs; ++i) {
        even += bytes[2 * i] == '\0';
        odd += bytes[2 * i + 1] == '\0';
    }
    return (even == 0 && odd * 2 >= pairs) || (odd == 0 && even * 2 >= pairs);
}

// UTF-16 after its byte-order mark; false when the units do not pair up.
bool utf16_to_utf8(std::string_view bytes, bool big_endian, std::string& out) {
    if (bytes.size() % 2 != 0) return false;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) {
        const auto a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
        return big_endian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return false;
            const uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        append_utf8(out, cp);
    }
    return true;
}

DecodedText problem(DecodedText::Problem what) {
    DecodedText decoded;
    decoded.problem = what;
    return decoded;
}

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

DecodedText decode_text_file_bytes(std::string bytes) {
    using Problem = DecodedText::Problem;
    const bool little = bytes.starts_with("\xFF\xFE"), big = bytes.starts_with("\xFE\xFF");
    if (little || big) {
        DecodedText decoded;
        if (!utf16_to_utf8(std::string_view(bytes).substr(2), big, decoded.text))
            return problem(Problem::Utf16);
        if (decoded.text.find('\0') != std::string::npos) return problem(Problem::NulByte);
        return decoded;
    }
    if (bytes.find('\0') != std::string::npos)
        return problem(looks_like_utf16(bytes) ? Problem::Utf16 : Problem::NulByte);
    // The mark goes whichever way the rest decodes: left in, it would become "ï»¿" at the front
    // of the first column's name, and that column would no longer be found.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    const Utf8Scan scan = scan_utf8(bytes);
    DecodedText decoded;
    if (scan.first_invalid == std::string_view::npos) {
        decoded.text = std::move(bytes);
    } else if (!scan.has_multi_byte) {
        decoded.text = windows1252_to_utf8(bytes);
    } else {
        decoded.problem = Problem::MixedEncoding;
        decoded.line = line_of(bytes, scan.first_invalid);
        decoded.byte = uint8_t(bytes[scan.first_invalid]);
    }
    return decoded;
}

}  // namespace tallyport
