/*
 * Decodes little-endian fields and steps through a stream of records, each a 4-byte header (type,
 * length) followed by its data. Records are views into the stream, so its bytes must outlive them.
 */
#include "engine/xls/biff_records.h"

#include <bit>

#include "engine/xlsx/package.h"

namespace tallyport {

void biff_broken(const std::string& what) { throw DamagedWorkbook("its Excel records " + what); }

uint16_t biff_u16(std::string_view data, size_t at) {
    // Testing at first keeps the unsigned subtraction from wrapping round.
    if (at > data.size() || data.size() - at < 2) biff_broken("are cut short");
    return uint16_t(uint8_t(data[at]) | uint8_t(data[at + 1]) << 8);
}

uint32_t biff_u32(std::string_view data, size_t at) {
    return uint32_t(biff_u16(data, at)) | uint32_t(biff_u16(data, at + 2)) << 16;
}

double biff_f64(std::string_view data, size_t at) {
    return std::bit_cast<double>(uint64_t(biff_u32(data, at)) | uint64_t(biff_u32(data, at + 4)) << 32);
}

BiffRecords::BiffRecords(std::string_view stream, size_t at) : stream_(stream), at_(at) {
    // Establishes at_ <= stream size, which the subtractions in peek rely on; next keeps it by
    // advancing only over a record that peek found complete.
    if (at > stream.size()) biff_broken("point beyond their stream");
}

std::optional<BiffRecord> BiffRecords::peek() const {
    if (stream_.size() - at_ < 4) return std::nullopt;
    const uint16_t type = biff_u16(stream_, at_);
    const uint16_t length = biff_u16(stream_, at_ + 2);
    if (stream_.size() - at_ - 4 < length) biff_broken("are cut short");
    return BiffRecord{type, stream_.substr(at_ + 4, length)};
}

std::optional<BiffRecord> BiffRecords::next() {
    std::optional<BiffRecord> record = peek();
    // A record with 10 bytes of data moves the position by 14.
    if (record) at_ += 4 + record->data.size();
    return record;
}

}  // namespace tallyport
