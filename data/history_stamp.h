#pragma once
// The history stamp of a history copy's name ("%Y%m%d_%H%M%S", local time), how a name is
// built from it and read back, and how it is shown in the version lists.
#include <optional>
#include <string>
#include <string_view>

#include "engine/table/cell_value.h"

namespace tallyport {

// "20240305_143000"
std::string history_stamp(const DateTime& when);
// prefix + "_" + stamp + extension, e.g. "sage_CustomerList_20240305_143000.CSV".
std::string history_copy_name(std::string_view prefix, const DateTime& when, std::string_view extension);

// The stamp a name in the history folder carries: it must contain "_20"; cut at its last two
// underscores, the middle piece is the date and the last piece up to its first "." the time;
// together they must be a valid date and time in the stamp form. None otherwise.
std::optional<DateTime> parse_history_stamp(std::string_view name);

// "Mar 05, 2024 at 02:30 PM", with English month names whatever the locale.
std::string history_display(const DateTime& when);

}  // namespace tallyport
