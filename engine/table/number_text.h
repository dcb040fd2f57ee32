#pragma once
// Numbers read from texts, and whole numbers from cells.
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/table/cell_value.h"

namespace tallyport {

// A text that reads entirely as a decimal number (blanks around it allowed):
// an integer without point and exponent, otherwise a real.
std::optional<CellValue> parse_number_text(std::string_view text);
// Whole number cut toward zero from a number or a numeric text; nothing otherwise.
std::optional<int64_t> to_whole_number(const CellValue& value);

}  // namespace tallyport
