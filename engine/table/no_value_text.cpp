#include <algorithm>
#include <array>
#include <string_view>

#include "engine/table/no_value_text.h"

namespace tallyport {

bool is_no_value_text(std::string_view text) {
    // Compared exactly: "N/A " or "n.a." are texts like any other.
    static constexpr std::array<std::string_view, 19> NO_VALUE_TEXTS = {
        "",    "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
        "N/A", "NA",   "NULL",     "NaN", "None",    "n/a",      "nan",  "null", "<NA>",
    };
    if (text.size() > 8) return false;
    return std::find(NO_VALUE_TEXTS.begin(), NO_VALUE_TEXTS.end(), text) != NO_VALUE_TEXTS.end();
}

}  // namespace tallyport
