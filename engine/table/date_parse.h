#pragma once
// Dates and times read from cells and texts.
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/table/cell_value.h"

namespace tallyport {

// The value as a date-time: date-times as they are, texts in ISO or month/day/year notation.
std::optional<DateTime> to_date_time(const CellValue& value);

}  // namespace tallyport
