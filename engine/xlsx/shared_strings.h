#pragma once
// The shared-string table of a workbook, read once; the cells that use a string share it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/cell_value.h"
#include "engine/xlsx/package.h"

namespace tallyport {

struct SharedStrings {
    std::vector<SharedText> texts;
    std::vector<uint8_t> flags;  // kEmptyText | kNoValueText per entry
    static constexpr uint8_t kEmptyText = 1, kNoValueText = 2;
};

// Reads the table streaming (rich-text runs joined, phonetic runs left out, escapes decoded).
SharedStrings read_shared_strings(XlsxPackage& package, const std::string& part);

// Decodes the _xHHHH_ escapes by which workbooks store characters XML cannot hold
// ("_x000D_" is a carriage return, "_x005F_" an underscore). Appends to `out`.
void append_unescaped_ooxml_text(std::string_view text, std::string& out);
// Fails with DamagedWorkbook when the text is not valid UTF-8.
void require_utf8(std::string_view text, std::string_view part);

}  // namespace tallyport
