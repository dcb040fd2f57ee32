#pragma once
// What the .xls reading program (tallyport-read-xls) writes to its standard output, and the
// reader of the workbook reads back. All numbers are little-endian.
//
//   "TPXL" version                                  once, first
//   'D' u32 rows u32 columns                        at most once, before any cell
//   'C' u32 row u32 column u8 kind payload          the cells that are not blank, rows and
//                                                   columns ascending
//   'E' u8 status u32 detail                        once, last; nothing follows
//
// A cell's payload: Integer an i64; Real the 8 bytes of an IEEE double; Text, Date, DateTime
// and Time a u32 length and that many bytes (UTF-8; dates and times as the library writes them,
// "2024-03-05", "2024-03-05 14:30:00", "14:30:00"); Other nothing.
#include <cstdint>

namespace tallyport::xls_wire {

inline constexpr char kMagic[4] = {'T', 'P', 'X', 'L'};
inline constexpr uint8_t kVersion = 1;

inline constexpr uint8_t kDimensionsTag = 'D';
inline constexpr uint8_t kCellTag = 'C';
inline constexpr uint8_t kEndTag = 'E';

enum class CellKind : uint8_t { Other = 0, Integer, Real, Text, Date, DateTime, Time };

enum class Status : uint8_t {
    Ok = 0,
    CannotOpen,  // the file cannot be opened at all
    OutOfMemory,
    NotAWorkbook,       // the container holds no workbook stream
    PasswordProtected,  // the workbook is obfuscated with a password
    NoWorksheet,
    Charset,  // texts in a character set that cannot be converted
    Broken,   // any other refusal of the library; detail is its code
};
inline constexpr uint8_t kLastStatus = uint8_t(Status::Broken);

}  // namespace tallyport::xls_wire
