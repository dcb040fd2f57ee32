#pragma once
// A sheet's cell in its plainest form, read straight from the bytes: by the XML scanner between
// its tokens, and by the readers of a sheet's pieces on threads of their own. Most cells of an
// export have this form, and their numbers the usual one.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/table/cell_value.h"

namespace tallyport {

// <c r=".." s=".." t=".."><v>text</v></c>, <c ..><is><t>text</t></is></c> (`inline_text`),
// <c ..></c> or <c ../>: unprefixed names, attributes quoted with '"' and one blank before each,
// nothing else inside, and no carriage return in the text. Only an inline string's text may hold
// entities (`entities`: the value is as written, to be decoded by decode_xml_text). An absent
// attribute has a null data().
struct PlainCell {
    std::string_view r, s, t, value;
    bool inline_text = false;
    bool entities = false;
};

// Appends the text with its entities and character references decoded, and its line ends
// normalised, as XML reads it; false, with what is wrong in `fault`, for a reference XML refuses.
bool decode_xml_text(std::string_view raw, std::string& out, std::string& fault);

enum class PlainScan { Read, NotPlain, Truncated };
// Reads such a cell at `p` (Read moves `p` past it); Truncated when `end` cuts it short.
PlainScan scan_plain_cell(const char*& p, const char* end, PlainCell& cell);

// The text without the XML blanks (space, tab, line feed, carriage return) around it.
inline std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Whether the whole text is one number of T's, into `out`.
template <typename T>
bool parse_whole(std::string_view s, T& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Digits only, at most nine of them, as a row number or an index in the sheet's own tables;
// false for anything else (the general reading then decides).
inline bool small_number(std::string_view s, uint32_t& out) {
    if (s.empty() || s.size() > 9) return false;
    uint32_t v = 0;
    for (char ch : s) {
        if (unsigned(ch - '0') >= 10) return false;
        v = v * 10 + uint32_t(ch - '0');
    }
    out = v;
    return true;
}

// A cell longer than this is left to the general XML path, so that its limits on one token hold.
inline constexpr size_t kMaxPlainCell = 64 * 1024;

// The value of a number cell's text in its usual form ("-12", "183.33"), as the general reading
// gives it; false for any other form. A mantissa of at most 2^53 divided by a power of ten up to
// 10^22 is exact on both sides, so the one rounding of the division gives the nearest double,
// as from_chars does.
bool read_plain_number(std::string_view s, bool is_date, bool date1904, CellValue& out);

// The general reading of a number cell's text: blanks around it allowed, any form from_chars
// reads. Text when it is no finite number (the cell then holds the text).
enum class NumberText { Value, Nothing, Text };
NumberText read_number_text(std::string_view text, bool is_date, bool date1904, CellValue& out);

}  // namespace tallyport
