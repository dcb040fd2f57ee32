/*
 * Changes case, trims, joins and compares text, formats amounts, and encodes or checks UTF-8. Case
 * changes and trimming take a plain byte loop when the text is pure ASCII and go through ICU's
 * UTF-16 strings otherwise. Amounts are printed by snprintf first and then get their commas by
 * string work, with the dollar form built on the grouped form. The functions share no state, so
 * they can be called in any order.
 */
#include "engine/table/text_utils.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>

namespace tallyport {

namespace {

bool all_ascii(std::string_view s) {
    // The unsigned type matters: where plain char is signed, bytes from 0x80 up would be negative
    // and pass as ASCII.
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string to_upper(std::string_view utf8) {
    if (all_ascii(utf8)) {
        std::string out(utf8);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    std::string out;
    // The root locale keeps the result independent of the machine's language; under Turkish rules,
    // for instance, "i" would not become "I". The length may change, as "ß" becomes "SS".
    icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string to_lower(std::string_view utf8) {
    if (all_ascii(utf8)) {
        std::string out(utf8);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string trim(std::string_view text) {
    if (all_ascii(text)) {
        auto is_space = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
                   (c >= 0x1c && c <= 0x1f);
        };
        // The text kept is [b, e). For an all-blank text b reaches e, and the result is empty.
        size_t b = 0, e = text.size();
        while (b < e && is_space(text[b])) ++b;
        while (e > b && is_space(text[e - 1])) --e;
        return std::string(text.substr(b, e - b));
    }
    // Unicode white space (no-break space and the like) counts as blank too.
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Positions count UTF-16 units, while moveIndex32 steps by whole code points, so a surrogate
    // pair is never split.
    int32_t b = 0, e = u.length();
    while (b < e && u_isUWhiteSpace(u.char32At(b))) b = u.moveIndex32(b, 1);
    while (e > b) {
        // e is exclusive, so the last character is found by stepping back before reading.
        const int32_t prev = u.moveIndex32(e, -1);
        if (!u_isUWhiteSpace(u.char32At(prev))) break;
        e = prev;
    }
    std::string out;
    // The temporary substring refers to u's buffer instead of copying it, so u must stay alive and
    // unchanged until the conversion is done.
    u.tempSubStringBetween(b, e).toUTF8String(out);
    return out;
}

// Empty parts still get their separators: "a", "", "b" joined with "," gives "a,,b".
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Cannot wrap around, because a suffix longer than the text has already returned. Only ASCII
    // letters are folded below; other bytes must match exactly.
    const size_t offset = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i)
        if (lower(text[offset + i]) != lower(suffix[i])) return false;
    return true;
}

std::string format_grouped_fixed(double value, int decimals) {
    // Handled before printing, since printf's spelling of these values varies between platforms
    // and a NaN may carry a sign.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // printf rounds the exact binary value half to even, as the amounts are shown.
    char buf[400];
    // The largest double has 309 digits before the point, so 400 bytes hold it with sign,
    // terminator and up to 88 decimals.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s(buf);
    std::string sign;
    // The minus sign is set aside so that only digits are counted below; left in, -123 would come
    // out as "-,123".
    if (!s.empty() && s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    const size_t point = s.find('.');
    std::string whole = s.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : s.substr(point);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in front of a digit when the digits left, itself included, are a multiple
        // of three: 1234567 gets them at i = 1 and i = 4, giving 1,234,567.
        if (i && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    return sign + grouped + fraction;
}

std::string format_dollars(double value) {
    std::string out = "$";  // appended, not "$" + string&&: g++ 12 warns falsely on that form
    out += format_grouped_fixed(value, 2);
    return out;
}

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // For example, 0x20AC becomes E2 82 AC: the top four bits go in the lead byte, then six
        // bits in each of the two that follow.
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here, before its missing bytes would be
        // read.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Each length must be needed for its value: C0 AF decodes to 0x2F, which fits in one byte,
        // and is refused. Surrogates and values above 0x10FFFF are refused too.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

}  // namespace tallyport
