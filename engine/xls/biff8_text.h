#pragma once
// Texts of Excel 97-2003 workbooks: a character count, an option byte (one or two bytes a
// character, rich-text runs, phonetic data), the characters, then the runs and phonetic data.
// A long text runs on into the CONTINUE records that follow its record, and where its
// characters cross into one, that record begins with an option byte of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/xls/biff_records.h"

namespace tallyport {

// Reads a record's data and, past its end, the CONTINUE records that follow it.
class ContinuedData {
public:
    // `continues` gives the records after `first`; null when the record never runs on.
    ContinuedData(std::string_view first, BiffRecords* continues) : data_(first), continues_(continues) {}

    // Whether all of the record and its CONTINUE records have been read.
    bool at_end();
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    void skip(uint64_t count);
    // A text whose count field is `count_bytes` long (1 or 2), as UTF-8.
    std::string text(int count_bytes = 2);

private:
    std::string_view data_;
    size_t at_ = 0;
    BiffRecords* continues_;

    // Moves into the next CONTINUE record when this one is used up; false when there is none.
    bool refill();
};

// UTF-16 code units as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16_units_to_utf8(const uint16_t* units, size_t count);

}  // namespace tallyport
