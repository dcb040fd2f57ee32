/*
 * Tells date formats from others, by built-in id or by scanning a format code, and turns a cell's
 * number or ISO text into a table value. The caller passes the format's verdict to
 * number_cell_value as a flag; that tries the serial as a date first and falls back to a plain
 * number. Serials and ISO texts both end in a DateTime, and input that gives no date comes back
 * empty, not as an exception. Nothing is kept between calls but three constant dates.
 */
#include "engine/xlsx/number_formats.h"

#include <charconv>
#include <cmath>

namespace tallyport {

bool is_builtin_date_format(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

bool is_date_format_code(std::string_view code) {
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        switch (c) {
            case '"': {  // quoted literal
                size_t close = code.find('"', i + 1);
                // An unclosed quote makes the rest literal; a token before it would already have
                // returned true.
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '\\':  // escaped character
            case '_':   // blank as wide as the next character
            case '*':   // fill with the next character
                // As the last character this moves i past the end, which simply ends the loop.
                ++i;
                break;
            case '[': {
                size_t close = code.find(']', i + 1);
                if (close == std::string_view::npos) return false;
                std::string_view inner = code.substr(i + 1, close - i - 1);
                // Elapsed time: [h], [hh], [m], [mm], [s], [ss].
                if (!inner.empty()) {
                    // Setting bit 0x20 folds case, so [HH] counts as elapsed hours, while [Red]
                    // fails on its first letter and is skipped.
                    char first = char(inner[0] | 0x20);
                    bool elapsed = first == 'h' || first == 'm' || first == 's';
                    for (char k : inner)
                        if (char(k | 0x20) != first) elapsed = false;
                    if (elapsed) return true;
                }
                i = close;
                break;
            }
            default: {
                char lower = char(c | 0x20);
                if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's') return true;
                break;
            }
        }
    }
    return false;
}

std::optional<DateTime> date_time_from_serial(double serial, bool date1904) {
    // Besides rejecting NaN, the range keeps the later cast to int64_t defined.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) return std::nullopt;
    constexpr int64_t kMillisPerDay = 86400LL * 1000LL;
    constexpr int64_t kMicrosPerDay = kMillisPerDay * 1000LL;
    double days = std::floor(serial);
    // To the millisecond, as spreadsheet programs show it: a serial written with fewer digits
    // would otherwise gain stray microseconds.
    int64_t micros = std::llround((serial - days) * double(kMillisPerDay)) * 1000;
    int64_t whole_days = int64_t(days);
    // Rounding can reach a full day: 1.999999999 gives 86,400,000 ms, which becomes day 2 at
    // midnight.
    if (micros >= kMicrosPerDay) {
        micros -= kMicrosPerDay;
        ++whole_days;
    }
    // Worked out once: a sheet holds a date in every row.
    static const DateTime kEpoch1904 = *DateTime::from_fields(1904, 1, 1),
                          kEpoch1900 = *DateTime::from_fields(1899, 12, 30),
                          kYear10000 = DateTime::from_fields(9999, 12, 31)->plus_days(1);
    DateTime epoch = kEpoch1904;
    // Serial 1 thus gives 1900-01-01, two days after the epoch, and serial 61, unshifted,
    // 1900-03-01.
    if (!date1904) {
        epoch = kEpoch1900;
        // That system counts a 29 February 1900 that never was: serials before it are a day off.
        if (serial > 0 && serial < 60) ++whole_days;
    }
    DateTime result = epoch.plus_days(whole_days);
    result.micros += micros;
    // The 1904 epoch lies 1,462 days later, so a serial within the first bound can still end up
    // here.
    if (result >= kYear10000) return std::nullopt;  // beyond the year 9999
    return result;
}

CellValue number_cell_value(double d, bool shows_date, bool date1904) {
    if (shows_date)
        if (auto dt = date_time_from_serial(d, date1904)) return CellValue::date_time(*dt);
    // The bounds are -2^63, included, and 2^63, excluded; casting anything outside them would be
    // undefined, so 1e19 stays a real.
    if (d == std::floor(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
        return CellValue::integer(int64_t(d));
    return CellValue::real(d);
}

namespace {

template <typename T>
bool parse_whole_number(std::string_view s, T& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Parsing stops at the first non-digit, so the end test is what rejects "1x".
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::optional<DateTime> parse_iso_date_time(std::string_view s) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, micros = 0;
    bool round_up = false;
    auto num = [&s](size_t at, size_t len, int& out) {
        return at + len <= s.size() && parse_whole_number(s.substr(at, len), out);
    };
    // The length is tested before s[4] and s[7] are read; keep that order.
    if (!num(0, 4, y) || s.size() < 10 || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' || !num(8, 2, d))
        return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != ' ') || !num(11, 2, h) || s.size() < 16 || s[13] != ':' ||
            !num(14, 2, mi))
            return std::nullopt;
        size_t at = 16;
        if (at < s.size() && s[at] == ':') {
            if (!num(at + 1, 2, sec)) return std::nullopt;
            at += 3;
            if (at < s.size() && s[at] == '.') {
                int digits = 0;
                for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at) {
                    // Six digits are kept: .25 is padded to 250000, and .1234567 keeps 123456,
                    // then rounds up to 123457.
                    if (digits < 6) micros = micros * 10 + (s[at] - '0');
                    // Rounded to the microsecond at the first digit past it, as a serial is rounded.
                    if (digits == 6 && s[at] >= '5') round_up = true;
                    ++digits;
                }
                for (; digits < 6; ++digits) micros *= 10;
            }
        }
        if (at < s.size() && s.substr(at) != "Z") return std::nullopt;
    }
    std::optional<DateTime> result = DateTime::from_fields(y, mo, d, h, mi, sec, micros);
    // Added to the finished value, since a fraction of 999999 would become a whole second.
    if (result && round_up) ++result->micros;
    return result;
}

}  // namespace tallyport
