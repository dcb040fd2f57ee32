#pragma once
// Limits that no real export or mapping file reaches and a hostile file cannot pass. The
// readers check them while reading, so that memory stays bounded by them and not by what a
// file claims.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallyport {

// The longest text a cell may hold: Excel itself allows no more.
inline constexpr size_t MAX_CELL_TEXT_CHARS = 32'767;
// True when the UTF-8 text holds more than MAX_CELL_TEXT_CHARS characters (code points, so
// that no text Excel wrote is ever refused).
bool exceeds_cell_text_limit(std::string_view utf8);

// A customer or item list: far below this size, and no more fields on a line than a sheet
// has columns.
inline constexpr uint64_t MAX_CSV_FILE_BYTES = uint64_t(256) << 20;  // 256 MB
inline constexpr size_t MAX_CSV_FIELDS = 16'384;

// A sheet's rows are padded to its widest row. A few values far apart (one cell in column XFD
// on every row) would pad out to tens of millions of empty cells; real sheets are mostly
// filled. True when `cells`, padding included, are both many and mostly empty beside the
// `valued` cells that hold a value.
bool mostly_padding(size_t cells, size_t valued);

}  // namespace tallyport
