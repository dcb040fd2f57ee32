#pragma once
// Calendar arithmetic on proleptic Gregorian dates, without the C library's time zone.
#include <cstdint>

#include "tools/samples/export_generator.h"

namespace tallyport::samples {

// Days since 1970-01-01.
int64_t days_from_civil(CivilDate date);
CivilDate civil_from_days(int64_t days);
// 0 for Sunday up to 6 for Saturday.
int weekday(CivilDate date);

}  // namespace tallyport::samples
