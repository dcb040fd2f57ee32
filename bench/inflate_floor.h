#pragma once
// The floor of every read: inflating a workbook part and throwing the bytes away. No reader of
// the workbook can be faster than decompressing the XML it parses.
#include <cstdint>
#include <filesystem>
#include <string>

namespace tallyport::bench {

inline constexpr const char* SHEET_PART = "xl/worksheets/sheet1.xml";
inline constexpr const char* SHARED_STRINGS_PART = "xl/sharedStrings.xml";

// Inflates the part into a reused buffer; gives the number of inflated bytes. Throws
// std::runtime_error when the file or the part cannot be read (0 for a missing part when
// `optional` is set).
uint64_t inflate_part(const std::filesystem::path& workbook, const std::string& part, bool optional = false);
// The same part inflated by ISA-L, as the reader inflates it, without its checksum: what no
// reader here can go below.
uint64_t inflate_part_isal(const std::filesystem::path& workbook, const std::string& part);

}  // namespace tallyport::bench
