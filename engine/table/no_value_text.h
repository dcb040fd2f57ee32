#pragma once
// The texts that stand for no value in an export.
#include <string_view>

namespace tallyport {

// The no-value texts that read as empty ("N/A", "NULL", "nan" ...).
bool is_no_value_text(std::string_view text);

}  // namespace tallyport
