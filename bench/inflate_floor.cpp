/*
 * Decompresses one part of a workbook, throws the bytes away and counts them, in two ways: through
 * minizip with its CRC check, and through ISA-L fed with the still compressed bytes. Both
 * functions open the file through OpenZip, which closes it on every way out, exceptions included.
 * Their buffers are static and shared between calls, so calls to the same function must not
 * overlap.
 */
#include "bench/inflate_floor.h"

#include <stdexcept>
#include <vector>

#include <isa-l/igzip_lib.h>
#include <unzip.h>

#include "engine/os/utf8_path.h"
#include "engine/xlsx/zip_file_access.h"

namespace tallyport::bench {

namespace {

// The workbook opened as a zip file as the reader opens it (a path of any characters, on any
// system), closed when it goes.
struct OpenZip {
    // Must stay declared before zip: members are initialised in this order, and opening zip uses
    // access.
    ZipFileAccess access;
    unzFile zip;
    explicit OpenZip(const std::filesystem::path& workbook)
        : access(workbook), zip(unzOpen2_64(access.open(), access.functions())) {
        // The destructor does not run after a throw here, so unzClose never gets the null handle.
        if (!zip) throw std::runtime_error("cannot open " + path_to_utf8(workbook) + " as a zip file");
    }
    // A copy would close the same handle a second time.
    OpenZip(const OpenZip&) = delete;
    OpenZip& operator=(const OpenZip&) = delete;
    ~OpenZip() { unzClose(zip); }
};

}  // namespace

uint64_t inflate_part(const std::filesystem::path& workbook, const std::string& part, bool optional) {
    const OpenZip opened(workbook);
    unzFile zip = opened.zip;

    if (unzLocateFile(zip, part.c_str(), 1) != UNZ_OK) {
        // Only a missing part counts as 0; one that is there but cannot be read still throws.
        if (optional) return 0;
        throw std::runtime_error(path_to_utf8(workbook) + " has no part " + part);
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) throw std::runtime_error("cannot open part " + part);
    static std::vector<char> buffer(1 << 18);
    uint64_t total = 0;
    // Above 0 it is a byte count, 0 the end of the part, below 0 an error, which is why it is
    // checked after the loop. A part of 600,000 bytes comes as 262,144, 262,144 and 75,712.
    int n = 0;
    while ((n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0) total += uint64_t(n);
    const int close_status = unzCloseCurrentFile(zip);  // UNZ_CRCERROR when the bytes are damaged
    if (n < 0 || close_status != UNZ_OK) throw std::runtime_error("cannot inflate part " + part);
    return total;
}

uint64_t inflate_part_isal(const std::filesystem::path& workbook, const std::string& part) {
    const OpenZip opened(workbook);
    unzFile zip = opened.zip;
    int method = 0;
    // The final 1 asks for raw reading: minizip hands out the bytes as stored, and ISA-L does the
    // inflating. A part stored without compression is refused, as there is nothing to inflate.
    if (unzLocateFile(zip, part.c_str(), 1) != UNZ_OK ||
        unzOpenCurrentFile2(zip, &method, nullptr, 1) != UNZ_OK || method != Z_DEFLATED)
        throw std::runtime_error(path_to_utf8(workbook) + " has no deflated part " + part);
    static std::vector<unsigned char> input(1 << 18), output(1 << 18);
    inflate_state state{};
    isal_inflate_init(&state);
    uint64_t total = 0;
    bool input_done = false;
    while (state.block_state != ISAL_BLOCK_FINISH) {
        // Refills only once the input is used up, because next_in points into this buffer. A full
        // output buffer leaves input over, and the next pass goes on from there.
        if (state.avail_in == 0 && !input_done) {
            const int n = unzReadCurrentFile(zip, input.data(), unsigned(input.size()));
            if (n < 0) throw std::runtime_error("cannot read part " + part);
            input_done = n == 0;
            state.next_in = input.data();
            state.avail_in = uint32_t(n);
        }
        // Each pass writes over the last one's output; only its length is kept.
        state.next_out = output.data();
        state.avail_out = uint32_t(output.size());
        // Only negative codes are errors; ISA-L reports a need for more input or output space with
        // positive ones.
        if (isal_inflate(&state) < 0) throw std::runtime_error("cannot inflate part " + part);
        const uint64_t made = output.size() - state.avail_out;
        // With no output, no input left and the final block not finished, the loop would never
        // end.
        if (made == 0 && input_done && state.avail_in == 0 && state.block_state != ISAL_BLOCK_FINISH)
            throw std::runtime_error("part " + part + " ends early");
        total += made;
    }
    unzCloseCurrentFile(zip);
    return total;
}

}  // namespace tallyport::bench
