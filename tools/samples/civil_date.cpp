/*
 * Converts dates to day counts and back by starting each year in March, which puts the leap day
 * last, and by working in 400-year eras of 146097 days.
 */
#include "tools/samples/civil_date.h"

namespace tallyport::samples {

// Howard Hinnant's algorithms.
int64_t days_from_civil(CivilDate date) {
    const int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // falls in era -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // March is 0 and February 11. The next line's (153 * mp + 2) / 5 counts the days before a
    // month: 31 for April.
    const int64_t mp = (date.month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

int weekday(CivilDate date) {
    const int64_t days = days_from_civil(date);
    // Day 0 was a Thursday, hence 4. Adding 7 keeps negative counts in range: day -1 gives 10 % 7
    // = 3, Wednesday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

}  // namespace tallyport::samples
