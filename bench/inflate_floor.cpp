/*
 * Walks one zip entry from open to close and counts the bytes that come out, with minizip doing
 * the decompression.
 */
#include "bench/inflate_floor.h"

#include <stdexcept>
#include <vector>

#include <unzip.h>

namespace tallyport::bench {

uint64_t inflate_part(const std::filesystem::path& workbook, const std::string& part, bool optional) {
    unzFile zip = unzOpen64(workbook.c_str());
    if (!zip) throw std::runtime_error("cannot open " + workbook.string() + " as a zip file");
    // Closes the archive on every way out, the early return and the throws included.
    struct Closer {
        unzFile zip;
        ~Closer() { unzClose(zip); }
    } closer{zip};

    // The 1 asks for a case-sensitive match of the part name.
    if (unzLocateFile(zip, part.c_str(), 1) != UNZ_OK) {
        if (optional) return 0;
        throw std::runtime_error(workbook.string() + " has no part " + part);
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) throw std::runtime_error("cannot open part " + part);
    // 256 KiB, allocated on the first call and shared by later ones, so two threads must not
    // inflate at once.
    static std::vector<char> buffer(1 << 18);
    uint64_t total = 0;
    int n = 0;
    while ((n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0) total += uint64_t(n);
    const int close_status = unzCloseCurrentFile(zip);  // UNZ_CRCERROR when the bytes are damaged
    // n is 0 at the end of the part and negative on an error. The checksum is judged only on
    // closing, so both are tested.
    if (n < 0 || close_status != UNZ_OK) throw std::runtime_error("cannot inflate part " + part);
    return total;
}

}  // namespace tallyport::bench
