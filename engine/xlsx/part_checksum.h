#pragma once
// The CRC-32 that a zip directory states for each part, extended over the next inflated bytes.
// One function for the inflating thread and for a checksumming thread beside it, so that both
// sum the same way and as fast as the machine allows.
#include <cstddef>
#include <cstdint>

namespace tallyport {

// The checksum of the bytes so far (0 before the first), extended over `size` more at `bytes`.
uint32_t extend_part_checksum(uint32_t sum, const char* bytes, size_t size);

}  // namespace tallyport
