#include "engine/xlsx_number_formats.h"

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
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '\\':  // escaped character
            case '_':   // blank as wide as the next character
            case '*':   // fill with the next character
                ++i;
                break;
            case '[': {
                size_t close = code.find(']', i + 1);
                if (close == std::string_view::npos) return false;
                std::string_view inner = code.substr(i + 1, close - i - 1);
                // Elapsed time: [h], [hh], [m], [mm], [s], [ss].
                if (!inner.empty()) {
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
                if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's')
                    return true;
                break;
            }
        }
    }
    return false;
}

std::optional<DateTime> date_time_from_serial(double serial, bool date1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) return std::nullopt;
    constexpr int64_t kMillisPerDay = 86400LL * 1000LL;
    constexpr int64_t kMicrosPerDay = kMillisPerDay * 1000LL;
    double days = std::floor(serial);
    // To the millisecond, as spreadsheet programs show it: a serial written with fewer digits
    // would otherwise gain stray microseconds.
    int64_t micros = std::llround((serial - days) * double(kMillisPerDay)) * 1000;
    int64_t whole_days = int64_t(days);
    if (micros >= kMicrosPerDay) {
        micros -= kMicrosPerDay;
        ++whole_days;
    }
    std::optional<DateTime> epoch;
    if (date1904) {
        epoch = DateTime::from_fields(1904, 1, 1);
    } else {
        epoch = DateTime::from_fields(1899, 12, 30);
        // That system counts a 29 February 1900 that never was: serials before it are a day off.
        if (serial > 0 && serial < 60) ++whole_days;
    }
    if (!epoch) return std::nullopt;
    DateTime result = epoch->plus_days(whole_days);
    result.micros += micros;
    auto f = result.fields();
    if (f.year > 9999) return std::nullopt;
    return result;
}

}  // namespace tallyport
