/*
 * Builds small .xls (BIFF) streams in memory as byte strings. The number helpers write
 * little-endian bytes, biff_record puts a type and length in front of a payload, and the cell
 * functions each return one finished record. A caller joins such records into the globals and
 * sheet parts, which biff_workbook frames with start and end records and links by the sheet's
 * offset.
 */
#include "support/biff_fixture.h"

#include <bit>

namespace tallyport::fixture {

std::string biff_u16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string biff_u32(uint32_t v) { return biff_u16(uint16_t(v & 0xFFFF)) + biff_u16(uint16_t(v >> 16)); }
// Writes the IEEE bits, low half first: 1.0 ends in the bytes F0 3F.
std::string biff_f64(double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    return biff_u32(uint32_t(bits)) + biff_u32(uint32_t(bits >> 32));
}

// The length field has 16 bits, so `data` must stay below 65,536 bytes.
std::string biff_record(uint16_t type, const std::string& data) {
    return biff_u16(type) + biff_u16(uint16_t(data.size())) + data;
}

// The zero byte marks one byte per character, so the size in bytes is also the character count.
std::string biff8_text(const std::string& latin1) {
    return biff_u16(uint16_t(latin1.size())) + std::string(1, '\0') + latin1;
}

std::string biff_workbook(uint16_t version, const std::string& globals, const std::string& sheet) {
    const std::string bof = biff_record(0x0809, biff_u16(version) + biff_u16(0x0005) + std::string(12, '\0'));
    const std::string sheet_bof =
        biff_record(0x0809, biff_u16(version) + biff_u16(0x0010) + std::string(12, '\0'));
    // From BIFF8 (0x0600) on, a flag byte stands between the name's length and its letters.
    const std::string name = version >= 0x0600 ? std::string{1, 0, 'S'} : std::string{1, 'S'};
    const std::string eof = biff_record(0x000A, "");
    const size_t boundsheet_size = 4 + 6 + name.size();
    // The offset is stored inside a record that lies before the sheet, so that record's size is
    // worked out first. With empty globals in BIFF8: 20 + 0 + 13 + 4 = 37.
    const uint32_t sheet_at = uint32_t(bof.size() + globals.size() + boundsheet_size + eof.size());
    return bof + globals + biff_record(0x0085, biff_u32(sheet_at) + std::string(2, '\0') + name) + eof +
           sheet_bof + sheet + eof;
}

namespace {

std::string place(uint16_t row, uint16_t column, uint16_t xf) {
    return biff_u16(row) + biff_u16(column) + biff_u16(xf);
}

}  // namespace

std::string biff_number(uint16_t row, uint16_t column, double value, uint16_t xf) {
    return biff_record(0x0203, place(row, column, xf) + biff_f64(value));
}

// `rk` is written as given; the caller encodes it.
std::string biff_rk(uint16_t row, uint16_t column, uint32_t rk, uint16_t xf) {
    return biff_record(0x027E, place(row, column, xf) + biff_u32(rk));
}

std::string biff_label_sst(uint16_t row, uint16_t column, uint32_t index) {
    return biff_record(0x00FD, place(row, column, 0) + biff_u32(index));
}

std::string biff_bool_err(uint16_t row, uint16_t column, uint8_t value, bool is_error) {
    return biff_record(0x0205, place(row, column, 0) + std::string{char(value), char(is_error ? 1 : 0)});
}

std::string biff_formula(uint16_t row, uint16_t column, double result, uint16_t xf) {
    return biff_record(0x0006,
                       place(row, column, xf) + biff_f64(result) + biff_u16(0) + biff_u32(0) + biff_u16(0));
}

std::string biff_special_formula(uint16_t row, uint16_t column, uint8_t type, uint8_t value) {
    // The closing FF FF marks the result as no number; the type is in byte 0 and the value in byte
    // 2.
    const std::string result{char(type), 0, char(value), 0, 0, 0, char(0xFF), char(0xFF)};
    return biff_record(0x0006, place(row, column, 0) + result + biff_u16(0) + biff_u32(0) + biff_u16(0));
}

std::string biff_xf(uint16_t format) {
    return biff_record(0x00E0, biff_u16(0) + biff_u16(format) + std::string(16, '\0'));
}

}  // namespace tallyport::fixture
