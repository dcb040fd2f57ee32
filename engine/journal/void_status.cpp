#include "engine/journal/void_status.h"

#include <algorithm>

#include "engine/table/text_utils.h"

namespace tallyport {

bool is_void_status(const CellValue& status) {
    if (!status.is_text()) return false;  // no number or date reads "void"
    const std::string_view text = status.as_text();
    // A text of fewer than four bytes never lower-cases to "void"; an ASCII text keeps its length.
    if (text.size() < 4) return false;
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        if (text.size() != 4) return false;
        std::string lower(text);
        for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return lower == "void";
    }
    return to_lower(text) == "void";
}

}  // namespace tallyport
