#include "engine/xlsx/part_checksum.h"

#include <isa-l/crc.h>

namespace tallyport {

uint32_t extend_part_checksum(uint32_t sum, const char* bytes, size_t size) {
    // ISA-L's reflected CRC-32 is the zip one (zlib's crc32), taken with carry-less multiplies.
    return crc32_gzip_refl(sum, reinterpret_cast<const unsigned char*>(bytes), uint64_t(size));
}

}  // namespace tallyport
