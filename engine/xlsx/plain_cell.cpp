/*
 * Reads spreadsheet cells written in the simplest XML form and turns their texts into values.
 * scan_plain_cell matches one <c> element in a buffer without copying; it answers Read, NotPlain
 * for a shape it does not handle, or Truncated when the buffer ends before the matter is settled.
 * The texts it yields are raw views into that buffer, and decode_xml_text resolves entities and
 * line ends in such text. For numbers, read_plain_number takes short decimal texts by integer
 * arithmetic and returns false for the rest, while read_number_text trims and parses in full.
 */
#include "engine/xlsx/plain_cell.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/table/text_utils.h"
#include "engine/xlsx/number_formats.h"

namespace tallyport {

namespace {

inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr size_t kMaxPlainAttributes = 8;

// The bytes that end the text of a plain cell's value.
constexpr std::array<bool, 256> kStopsPlainText = [] {
    std::array<bool, 256> stops{};
    stops['<'] = stops['&'] = stops['\r'] = true;
    return stops;
}();

// The first byte at or after `p` that ends a plain text ('<', '&' or a carriage return), eight
// bytes at a time; `end` when there is none.
inline const char* find_text_stop(const char* p, const char* end) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    // Flags the zero bytes of x, which are the places where the word held the sought byte.
    // Subtracting 1 from a zero byte borrows and sets its high bit; & ~x drops the bytes whose
    // high bit was set before.
    const auto zero_bytes = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // Below the first flagged byte no byte is flagged falsely: the lowest flag is a match.
        const uint64_t stops = zero_bytes(word ^ (kOnes * '<')) | zero_bytes(word ^ (kOnes * '&')) |
                               zero_bytes(word ^ (kOnes * '\r'));
        // On a little-endian machine the lowest flag is the earliest byte in memory: in "abc<defg"
        // it is bit 31, and 31 / 8 gives offset 3.
        if (stops) return p + std::countr_zero(stops) / 8;
    }
    while (p < end && !kStopsPlainText[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// The 13 bytes that close an inline string's cell, compared as two words.
inline bool closes_inline_cell(const char* p) {
    static constexpr char kClose[] = "</t></is></c>";
    uint64_t a, b, x, y;
    // The two words cover bytes 0 to 7 and 5 to 12, overlapping by three. The caller must have 13
    // bytes left.
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 5, 8);
    std::memcpy(&x, kClose, 8);
    std::memcpy(&y, kClose + 5, 8);
    return a == x && b == y;
}

// An attribute's closing quote, eight bytes at a time: most values are a few bytes long, and a
// library call costs more than they do.
inline const char* find_quote(const char* p, const char* end) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t x = word ^ (kOnes * '"');
        // The lowest flagged byte is a quote (as in find_text_stop).
        if (const uint64_t hits = (x - kOnes) & ~x & kHighs) return p + std::countr_zero(hits) / 8;
    }
    for (; p < end; ++p)
        if (*p == '"') return p;
    return nullptr;
}

}  // namespace

// `at` moves only on Read, so after NotPlain or Truncated the same cell can be read again from its
// start. `cell` is reset once "<c" matches and may be left half filled, so it counts only on Read.
// Its views last no longer than the buffer.
PlainScan scan_plain_cell(const char*& at, const char* const end, PlainCell& cell) {
    const char* p = at;
    if (end - p < 3) return PlainScan::Truncated;
    // An element such as <col> passes this test too, but is turned away below, where a space, '>'
    // or '/' must follow the c.
    if (p[0] != '<' || p[1] != 'c') return PlainScan::NotPlain;
    p += 2;
    cell = PlainCell{};
    bool empty_element = false;
    for (size_t count = 0;; ++count) {
        if (p >= end) return PlainScan::Truncated;
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (p + 1 >= end) return PlainScan::Truncated;
            if (p[1] != '>') return PlainScan::NotPlain;
            p += 2;
            empty_element = true;
            break;
        }
        // Eight attributes are accepted; a ninth makes the cell NotPlain.
        if (*p != ' ' || count == kMaxPlainAttributes) return PlainScan::NotPlain;
        // Most attributes have a one-letter name (r, s, t) and a short value.
        if (end - p > 4 && is_letter(p[1]) && p[2] == '=' && p[3] == '"') {
            const char letter = p[1];
            const char* close = find_quote(p + 4, end);
            if (!close) return PlainScan::Truncated;
            std::string_view* slot = letter == 'r'   ? &cell.r
                                     : letter == 's' ? &cell.s
                                     : letter == 't' ? &cell.t
                                                     : nullptr;
            // An attribute with an empty value has a view of length 0 but a non-null pointer, so
            // data() tells a seen attribute from an absent one where empty() could not.
            if (slot && !slot->data()) *slot = std::string_view(p + 4, size_t(close - p - 4));
            p = close + 1;
            continue;
        }
        const char* name = ++p;
        while (p < end && is_letter(*p)) ++p;
        if (end - p < 2) return PlainScan::Truncated;
        // A prefixed name such as xml:space stops at its colon and ends here.
        if (p == name || p[0] != '=' || p[1] != '"') return PlainScan::NotPlain;
        std::string_view attr_name(name, size_t(p - name));
        // A namespace declaration can change what the names inside the cell mean, which this scan
        // does not follow.
        if (attr_name.size() >= 5 && std::memcmp(name, "xmlns", 5) == 0) return PlainScan::NotPlain;
        p += 2;
        const char* close = find_quote(p, end);
        if (!close) return PlainScan::Truncated;
        std::string_view value(p, size_t(close - p));
        p = close + 1;
        if (attr_name.size() != 1) continue;
        // The first of repeated attributes counts, as the general path has it.
        std::string_view* slot = attr_name[0] == 'r'   ? &cell.r
                                 : attr_name[0] == 's' ? &cell.s
                                 : attr_name[0] == 't' ? &cell.t
                                                       : nullptr;
        if (slot && !slot->data()) *slot = value;
    }
    if (!empty_element) {
        if (end - p < 4) return PlainScan::Truncated;
        if (std::memcmp(p, "</c>", 4) == 0) {
            p += 4;
        } else if (std::memcmp(p, "<is>", 4) == 0) {
            // A streaming writer's inline string: one plain text run and nothing else.
            if (end - p < 7) return PlainScan::Truncated;
            if (std::memcmp(p + 4, "<t>", 3) != 0) return PlainScan::NotPlain;
            p += 7;
            const char* text = p;
            // For "A&amp;B" the scan stops at '&', notes the entity and goes on from the next byte
            // to the '<'; the value stays undecoded. A carriage return also ends the loop, and the
            // test for '<' below then makes the cell NotPlain.
            for (p = find_text_stop(p, end); p < end && *p == '&'; p = find_text_stop(p + 1, end))
                cell.entities = true;  // company names hold "&amp;"
            if (p >= end) return PlainScan::Truncated;
            if (*p != '<') return PlainScan::NotPlain;
            if (end - p < 13) return PlainScan::Truncated;
            if (!closes_inline_cell(p)) return PlainScan::NotPlain;
            cell.value = std::string_view(text, size_t(p - text));
            cell.inline_text = true;
            p += 13;
        } else {
            // A formula, or an <is> with attributes, ends here as NotPlain.
            if (std::memcmp(p, "<v>", 3) != 0) return PlainScan::NotPlain;
            p += 3;
            const char* text = p;
            p = find_text_stop(p, end);
            if (p >= end) return PlainScan::Truncated;
            if (*p != '<') return PlainScan::NotPlain;  // an entity or a carriage return
            if (end - p < 8) return PlainScan::Truncated;
            if (std::memcmp(p, "</v></c>", 8) != 0) return PlainScan::NotPlain;
            cell.value = std::string_view(text, size_t(p - text));
            p += 8;
        }
    }
    at = p;
    return PlainScan::Read;
}

// Appends to `out` without clearing it. On false, `out` keeps what was decoded before the bad
// entity, and `fault` says what was wrong.
bool decode_xml_text(std::string_view raw, std::string& out, std::string& fault) {
    const char* const end = raw.data() + raw.size();
    for (const char* p = raw.data(); p < end; ++p) {
        const char c = *p;
        if (c == '\r') {
            out.push_back('\n');
            if (p + 1 < end && p[1] == '\n') ++p;
        } else if (c == '&') {
            const char* semi = static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
            // Up to eleven characters may stand between '&' and ';', so a stray '&' is refused
            // even when a semicolon comes much later.
            if (!semi || semi - p > 12) {
                fault = "an unterminated entity";
                return false;
            }
            const std::string_view ent(p + 1, size_t(semi - p - 1));
            if (ent == "amp") {
                out.push_back('&');
            } else if (ent == "lt") {
                out.push_back('<');
            } else if (ent == "gt") {
                out.push_back('>');
            } else if (ent == "quot") {
                out.push_back('"');
            } else if (ent == "apos") {
                out.push_back('\'');
            } else if (ent.size() >= 2 && ent[0] == '#') {
                uint32_t cp = 0;
                const bool hex = ent[1] == 'x' || ent[1] == 'X';
                const size_t start = hex ? 2 : 1;
                // "&#x;" lands here, while "&#;" is too short for this branch and is reported as
                // an unknown entity.
                if (start >= ent.size()) {
                    fault = "an empty character reference";
                    return false;
                }
                for (size_t k = start; k < ent.size(); ++k) {
                    const char d = ent[k];
                    int v;
                    if (d >= '0' && d <= '9') {
                        v = d - '0';
                    } else if (hex && d >= 'a' && d <= 'f') {
                        v = d - 'a' + 10;
                    } else if (hex && d >= 'A' && d <= 'F') {
                        v = d - 'A' + 10;
                    } else {
                        fault = "a bad character reference";
                        return false;
                    }
                    cp = cp * (hex ? 16 : 10) + uint32_t(v);
                    // Tested after each digit, so cp cannot overflow its 32 bits. "&#233;" runs
                    // through 2, 23 and 233.
                    if (cp > 0x10FFFF) {
                        fault = "a character reference out of range";
                        return false;
                    }
                }
                if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    fault = "a character reference out of range";
                    return false;
                }
                append_utf8(out, cp);
            } else {
                fault = "an unknown entity &" + std::string(ent) + ";";
                return false;
            }
            p = semi;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

// False means that the text has a form not taken here, such as "1e5", ".5" or " 7", not that it is
// no number; `out` is then untouched.
bool read_plain_number(std::string_view s, bool is_date, bool date1904, CellValue& out) {
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    const char* const first = p;
    uint64_t m = 0;
    while (p < end && unsigned(*p - '0') < 10) m = m * 10 + unsigned(*p++ - '0');
    const size_t whole_digits = size_t(p - first);
    // Eighteen digits stay below 10^18, which fits an int64_t. On longer input m may wrap, but the
    // digit count refuses it here or after the fraction.
    if (whole_digits == 0 || whole_digits > 18) return false;
    size_t fraction_digits = 0;
    if (p < end) {
        if (*p != '.') return false;
        const char* const fraction = ++p;
        while (p < end && unsigned(*p - '0') < 10) m = m * 10 + unsigned(*p++ - '0');
        fraction_digits = size_t(p - fraction);
        if (p != end || fraction_digits == 0 || whole_digits + fraction_digits > 18) return false;
    }
    // Integers leave before the 2^53 test, since they need no double.
    if (fraction_digits == 0 && !is_date) {
        out = CellValue::integer(negative ? -int64_t(m) : int64_t(m));
        return true;
    }
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                              1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    // Up to 2^53, m is exact as a double, and so are the powers in the table, so the single
    // division gives the nearest double: "12.50" becomes 1250 / 100 = 12.5.
    if (m > (uint64_t(1) << 53)) return false;
    const double d = double(m) / kPowersOfTen[fraction_digits];
    if (is_date) {
        out = number_cell_value(negative ? -d : d, is_date, date1904);
    } else {
        // Whole as number_cell_value finds it: d is at most 2^53, so its truncation is exact.
        const auto whole = int64_t(d);
        // "-3.00" gives 300 / 100 = 3 and is stored as the integer -3.
        out = double(whole) == d ? CellValue::integer(negative ? -whole : whole)
                                 : CellValue::real(negative ? -d : d);
    }
    return true;
}

NumberText read_number_text(std::string_view text, bool is_date, bool date1904, CellValue& out) {
    std::string_view s = trimmed(text);
    if (s.empty()) return NumberText::Nothing;
    int64_t whole;
    // Integers are tried first, because a double holds them all exactly only up to 2^53. A date
    // skips this, so that number_cell_value gets to convert it.
    if (!is_date && parse_whole(s, whole)) {
        out = CellValue::integer(whole);
        return NumberText::Value;
    }
    double d;
    // A text that parses to infinity or NaN stays a text.
    if (!parse_whole(s, d) || !std::isfinite(d)) return NumberText::Text;
    out = number_cell_value(d, is_date, date1904);
    return NumberText::Value;
}

}  // namespace tallyport
