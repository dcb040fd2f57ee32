// Numbers read from text, and whole numbers cut from values.
#include <charconv>
#include <cmath>

#include "engine/table/number_text.h"

namespace tallyport {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<int64_t> cut_toward_zero(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    // 2^63 is exactly representable; every double below it in magnitude fits an int64.
    if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) return std::nullopt;
    return int64_t(whole);
}

}  // namespace

std::optional<CellValue> parse_number_text(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);

    // [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits]
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t mantissa_digits = 0;
    while (i < n && is_digit(text[i])) ++i, ++mantissa_digits;
    bool is_whole = true;
    if (i < n && text[i] == '.') {
        is_whole = false;
        ++i;
        while (i < n && is_digit(text[i])) ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        is_whole = false;
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponent_digits = 0;
        while (i < n && is_digit(text[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;

    // from_chars takes a minus sign but no plus sign.
    if (text.front() == '+') text.remove_prefix(1);
    const char* first = text.data();
    const char* last = first + text.size();
    if (is_whole) {
        int64_t value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        // Beyond 64 bits it is no integer; it stays text rather than lose digits as a real.
        if (ec != std::errc() || end != last) return std::nullopt;
        return CellValue::integer(value);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end != last) return std::nullopt;
    return CellValue::real(value);
}

std::optional<int64_t> to_whole_number(const CellValue& value) {
    switch (value.kind()) {
        case CellValue::Kind::Integer:
            return value.as_integer();
        case CellValue::Kind::Real:
            return cut_toward_zero(value.as_real());
        case CellValue::Kind::Text:
            if (auto number = parse_number_text(value.as_text())) return to_whole_number(*number);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace tallyport
