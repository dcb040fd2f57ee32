#pragma once
// The records of an Excel 5-2003 workbook stream (type, length, data), read one at a time with
// every length checked against what the stream holds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyport {

namespace biff {

enum : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kDateMode = 0x0022,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRichLabel = 0x00D6,
    kXf = 0x00E0,
    kSharedStrings = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kArray = 0x0221,
    kTable = 0x0236,
    kSharedFormula = 0x04BC,
    kFormat = 0x041E,
    kBof = 0x0809,
    // The beginnings of Excel 2.x, 3.x and 4.x streams.
    kBof2 = 0x0009,
    kBof3 = 0x0209,
    kBof4 = 0x0409,
};

// The substream types a BOF record names.
enum : uint16_t { kGlobalsSubstream = 0x0005, kWorksheetSubstream = 0x0010 };

}  // namespace biff

// Little-endian fields of a record's data; DamagedWorkbook when the data is too short.
uint16_t biff_u16(std::string_view data, size_t at);
uint32_t biff_u32(std::string_view data, size_t at);
double biff_f64(std::string_view data, size_t at);

// Raised for a record stream that breaks the format: the workbook is damaged.
[[noreturn]] void biff_broken(const std::string& what);

struct BiffRecord {
    uint16_t type;
    std::string_view data;
};

class BiffRecords {
public:
    // From the record at `at`; DamagedWorkbook when that lies beyond the stream.
    BiffRecords(std::string_view stream, size_t at);
    // The next record; nothing at the end of the stream (or within a last, partial header,
    // which some writers leave as padding). DamagedWorkbook for a record cut short.
    std::optional<BiffRecord> next();
    // The record next() would give, without taking it.
    std::optional<BiffRecord> peek() const;
    size_t position() const { return at_; }

private:
    std::string_view stream_;
    size_t at_;
};

}  // namespace tallyport
