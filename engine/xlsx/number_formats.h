#pragma once
// Number formats of a workbook: which ones show a date or a time, and how a date serial
// becomes a date-time.
#include <optional>
#include <string_view>

#include "engine/table/cell_value.h"

namespace tallyport {

// True for the built-in format ids that show a date or time (14-22, 45-47, and the East Asian
// date formats 27-36, 50-58).
bool is_builtin_date_format(int id);
// True when a format code holds a date or time token (y m d h s, or elapsed [h] [mm] [ss])
// outside quoted literals, escaped characters and bracketed colours, conditions or locales.
bool is_date_format_code(std::string_view code);

// A date serial as a date-time: days since 1899-12-30 in the 1900 date system (serials below
// 60 shifted by the day that system counts for 29 February 1900), days since 1904-01-01 in the
// 1904 system; rounded to the millisecond. Nothing for serials no date can have.
std::optional<DateTime> date_time_from_serial(double serial, bool date1904);

// A number cell's value: a date-time when its format shows a date and the serial is one, else
// an integer when the number is whole, else a real. `d` is finite.
CellValue number_cell_value(double d, bool shows_date, bool date1904);

// The value of an ISO date cell: "2024-03-05T14:30:00.250Z" and its shorter forms; nothing for
// any other text.
std::optional<DateTime> parse_iso_date_time(std::string_view s);

}  // namespace tallyport
