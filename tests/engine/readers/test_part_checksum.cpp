// The zip checksum taken piece by piece, as the inflater hands its bytes on, must be the sum the
// zip writer stated for the whole part, whatever the pieces' lengths and alignments.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "engine/xlsx/part_checksum.h"

namespace tallyport {
namespace {

std::string varied_bytes(size_t size) {
    std::string out(size, '\0');
    uint32_t x = 2463534242u;
    for (char& c : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return out;
}

uint32_t zip_sum(const std::string& bytes) {
    return uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

TEST(PartChecksum, PieceByPieceIsTheZipWritersSum) {
    const std::string bytes = varied_bytes(3 * 65536 + 37);
    // Pieces short of, at and past the widths a vectorised sum works in, from odd offsets.
    for (const size_t piece : {size_t(1), size_t(3), size_t(15), size_t(16), size_t(63), size_t(64),
                               size_t(255), size_t(4097), bytes.size()}) {
        SCOPED_TRACE(piece);
        uint32_t sum = 0;
        for (size_t at = 0; at < bytes.size(); at += piece)
            sum = extend_part_checksum(sum, bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(sum, zip_sum(bytes));
    }
    EXPECT_EQ(extend_part_checksum(0, bytes.data(), 0), 0u);
    EXPECT_EQ(extend_part_checksum(0, "123456789", 9), 0xCBF43926u);  // the CRC-32 check value
}

}  // namespace
}  // namespace tallyport
