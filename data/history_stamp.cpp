/*
 * Writes a local time into a history copy's name, reads it back and formats it for display.
 * history_copy_name and parse_history_stamp must agree on the form, because the name is where the
 * listing and clean-up find a copy's time. Reading works from the end of the name, so a prefix may
 * contain underscores of its own.
 */
#include "data/history_stamp.h"

#include <cstdio>

namespace tallyport {
namespace {

// Exactly `count` decimal digits.
std::optional<int> read_digits(std::string_view text, size_t offset, size_t count) {
    int value = 0;
    for (size_t i = offset; i < offset + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string history_stamp(const DateTime& when) {
    const DateTime::Fields f = when.fields();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d_%02d%02d%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return buffer;
}

std::string history_copy_name(std::string_view prefix, const DateTime& when, std::string_view extension) {
    std::string name(prefix);
    name += '_';
    name += history_stamp(when);
    name += extension;
    return name;
}

std::optional<DateTime> parse_history_stamp(std::string_view name) {
    if (name.find("_20") == std::string_view::npos) return std::nullopt;
    const size_t last = name.rfind('_');
    // An underscore at position 0 leaves nothing before it to search, and last - 1 would wrap
    // round to the largest size.
    if (last == std::string_view::npos || last == 0) return std::nullopt;
    const size_t middle = name.rfind('_', last - 1);
    if (middle == std::string_view::npos) return std::nullopt;

    const std::string_view date = name.substr(middle + 1, last - middle - 1);
    std::string_view time = name.substr(last + 1);
    // "sage_CustomerList_20240305_143000.v2.CSV" gives the date "20240305" and, cut at the first
    // dot, the time "143000", so a version mark does not change the stamp.
    if (const size_t dot = time.find('.'); dot != std::string_view::npos) time = time.substr(0, dot);
    if (date.size() != 8 || time.size() != 6) return std::nullopt;

    const auto year = read_digits(date, 0, 4), month = read_digits(date, 4, 2), day = read_digits(date, 6, 2);
    const auto hour = read_digits(time, 0, 2), minute = read_digits(time, 2, 2),
               second = read_digits(time, 4, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*year < 1 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    return DateTime::from_fields(*year, *month, *day, *hour, *minute, *second);
}

std::string history_display(const DateTime& when) {
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DateTime::Fields f = when.fields();
    // Hour 0 becomes 12 AM, 12 stays 12 PM and 14 becomes 02 PM.
    const int hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s %02d, %04d at %02d:%02d %s", MONTHS[(f.month - 1) % 12], f.day,
                  f.year, hour12, f.minute, f.hour < 12 ? "AM" : "PM");
    return buffer;
}

}  // namespace tallyport
