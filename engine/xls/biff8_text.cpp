/*
 * Reads numbers and texts from a record whose data may run on into CONTINUE records, and converts
 * UTF-16 to UTF-8. Every read goes through refill, which moves to the next record when the current
 * data is used up, so callers see one unbroken run of bytes. Only text has to notice the crossing,
 * because of the option byte found there.
 */
#include "engine/xls/biff8_text.h"

#include <vector>

#include "engine/table/text_utils.h"

namespace tallyport {

namespace {

constexpr uint8_t kTwoByteCharacters = 0x01;
constexpr uint8_t kPhoneticData = 0x04;
constexpr uint8_t kRichTextRuns = 0x08;

}  // namespace

bool ContinuedData::refill() {
    // A loop rather than a single test, since a CONTINUE record may itself be empty.
    while (at_ >= data_.size()) {
        if (!continues_) return false;
        std::optional<BiffRecord> more = continues_->peek();
        if (!more || more->type != biff::kContinue) return false;
        // Taken only after peek has shown a CONTINUE record, so any other record stays in place
        // for the caller's next read.
        continues_->next();
        data_ = more->data;
        at_ = 0;
    }
    return true;
}

bool ContinuedData::at_end() { return !refill(); }

uint8_t ContinuedData::u8() {
    if (!refill()) biff_broken("hold a cut text");
    return uint8_t(data_[at_++]);
}

// The low byte first: the two reads are separate statements, since the operands of one
// expression may be evaluated in either order.
uint16_t ContinuedData::u16() {
    const uint16_t low = u8();
    return uint16_t(low | u8() << 8);
}

uint32_t ContinuedData::u32() {
    const uint32_t low = u16();
    return low | uint32_t(u16()) << 16;
}

void ContinuedData::skip(uint64_t count) {
    while (count > 0) {
        if (!refill()) biff_broken("hold a cut text");
        const size_t step = size_t(std::min<uint64_t>(count, data_.size() - at_));
        at_ += step;
        count -= step;
    }
}

std::string ContinuedData::text(int count_bytes) {
    const size_t count = count_bytes == 1 ? u8() : u16();
    // These fields must be read in stored order: options, run count, phonetic size. The last two
    // are present only if their flag is set.
    uint8_t options = u8();
    const uint16_t runs = (options & kRichTextRuns) ? u16() : 0;
    const uint32_t phonetic = (options & kPhoneticData) ? u32() : 0;
    std::vector<uint16_t> units;
    units.reserve(count);
    while (units.size() < count) {
        if (at_ >= data_.size()) {
            // The characters go on in the next record, which says again how wide they are.
            if (!refill()) biff_broken("hold a cut text");
            options = uint8_t(data_[at_++]);
            // Back to the loop test, as the new record may hold nothing after its option byte. The
            // width may change here in mid-text.
            continue;
        }
        if (options & kTwoByteCharacters) {
            if (data_.size() - at_ < 2) biff_broken("hold a cut text");
            units.push_back(uint16_t(uint8_t(data_[at_]) | uint8_t(data_[at_ + 1]) << 8));
            at_ += 2;
        } else {
            units.push_back(uint8_t(data_[at_++]));
        }
    }
    // Each rich-text run takes 4 bytes. Skipping them with the phonetic data leaves the reader at
    // whatever follows the text.
    skip(uint64_t(runs) * 4 + phonetic);
    return utf16_units_to_utf8(units.data(), units.size());
}

std::string utf16_units_to_utf8(const uint16_t* units, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        // A high surrogate counts only with a low one after it: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600, and the ++i consumes the second unit.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (u >= 0xD800 && u < 0xE000)
            u = 0xFFFD;
        append_utf8(out, u);
    }
    return out;
}

}  // namespace tallyport
