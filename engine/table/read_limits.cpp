#include "engine/table/read_limits.h"

namespace tallyport {

namespace {

// Below this many cells (64 MB) any shape is read; above it, at least one cell in
// PADDING_RATIO must hold a value.
constexpr size_t PADDING_FLOOR = size_t(1) << 22;
constexpr size_t PADDING_RATIO = 16;

}  // namespace

bool exceeds_cell_text_limit(std::string_view utf8) {
    if (utf8.size() <= MAX_CELL_TEXT_CHARS) return false;
    if (utf8.size() > 4 * MAX_CELL_TEXT_CHARS) return true;  // no character takes more than 4 bytes
    size_t characters = 0;
    for (const char c : utf8) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters > MAX_CELL_TEXT_CHARS;
}

bool mostly_padding(size_t cells, size_t valued) {
    return cells > PADDING_FLOOR && cells / PADDING_RATIO > valued;
}

}  // namespace tallyport
