/*
 * Converts between written amounts and whole cents using integers only. cents_of gathers the
 * significant digits and a power of ten, moves the decimal point to cents, rounds on the first
 * digit dropped and applies the sign last; dollars_of_cents writes the result back with grouped
 * thousands.
 */
#include "engine/verify/cents.h"

#include <cctype>

namespace tallyport {
namespace {

constexpr size_t MAX_DIGITS = 17;  // a cent count of 17 digits still fits in 63 bits

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int64_t> cents_of(std::string_view text) {
    size_t i = 0, end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i < end && text[i] == '$') ++i;
    if (!negative && i < end && text[i] == '-') negative = true, ++i;  // "$-1.50"

    // The value is `digits` times ten to the power `exponent`.
    std::string digits;
    int64_t exponent = 0;
    bool any_digit = false, point = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (is_digit(c)) {
            any_digit = true;
            // Leading zeros are not stored and so do not use up MAX_DIGITS, but those after the
            // point still lower the exponent: "0.05" gives "5" with exponent -2.
            if (!(digits.empty() && c == '0')) digits += c;
            if (point) --exponent;
        } else if (c == ',' && !point && any_digit) {
            continue;  // thousands grouped
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any_digit) return std::nullopt;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < end && (text[i] == '-' || text[i] == '+')) exp_negative = text[i++] == '-';
        if (i == end) return std::nullopt;
        int64_t e = 0;
        // The cap keeps e itself from overflowing. "1.5e2" has digits "15" and exponent -1 + 2 =
        // 1, so the shift below is 3 and the result 15000 cents.
        for (; i < end && is_digit(text[i]); ++i)
            if ((e = e * 10 + (text[i] - '0')) > 1000) return std::nullopt;
        exponent += exp_negative ? -e : e;
    }
    if (i != end) return std::nullopt;

    int64_t shift = exponent + 2;  // to cents
    int64_t cents = 0;
    bool round_up = false;
    if (shift < 0) {
        const int64_t dropped = -shift;
        // "0.0004" has one digit and drops two, so nothing is left to round on. When both are
        // equal, as in "0.005", the first digit decides and the result is one cent.
        if (dropped > int64_t(digits.size())) {
            digits.clear();  // below a tenth of a cent
        } else {
            round_up = digits[digits.size() - size_t(dropped)] >= '5';
            digits.resize(digits.size() - size_t(dropped));
        }
        shift = 0;
    }
    // Tested before any multiplying, so the loops below cannot overflow. A zero has no digits and
    // passes with any shift.
    if (digits.size() + size_t(digits.empty() ? 0 : shift) > MAX_DIGITS) return std::nullopt;
    for (char c : digits) cents = cents * 10 + (c - '0');
    for (int64_t s = 0; s < shift && cents != 0; ++s) cents *= 10;
    if (round_up) ++cents;
    // Rounding was done on the size alone, so a negative half cent also moves away from zero.
    return negative ? -cents : cents;
}

// The size is taken as unsigned because the lowest int64_t has no positive counterpart of its own
// type.
std::string dollars_of_cents(int64_t cents) {
    // From the whole cents, not through a binary fraction that could land a cent off.
    const uint64_t size = cents < 0 ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
    const std::string whole = std::to_string(size / 100);
    std::string out = cents < 0 ? "$-" : "$";
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(whole[i]);
    }
    const uint64_t part = size % 100;
    out.push_back('.');
    out.push_back(char('0' + part / 10));
    out.push_back(char('0' + part % 10));
    return out;
}

}  // namespace tallyport
