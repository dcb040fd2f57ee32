/*
 * Turns a file that cannot be read as .xlsx into an exception that says what it is. A zip package
 * is judged by the parts it holds, and the function returns quietly when neither known kind
 * matches. Any other file is judged by a sample of its first bytes and ends in a throw, the tests
 * running from the most specific to the loosest, with NotAWorkbook for what remains.
 */
#include "engine/xlsx/other_formats.h"

#include <algorithm>
#include <string_view>

#include "engine/os/input_file.h"

namespace tallyport {

namespace {

constexpr size_t kSample = 64 * 1024;

std::string first_bytes(const std::filesystem::path& path) {
    InputStream in(path);
    std::string bytes(kSample, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // Only the bytes read are kept: the zero bytes left behind by a short file would make csv_text
    // refuse it.
    bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

bool biff2_to_4_start(std::string_view b) {
    if (b.size() < 4 || b[0] != 0x09 || (b[1] != 0x00 && b[1] != 0x02 && b[1] != 0x04)) return false;
    // The length is little-endian: bytes 06 00 give 6, within the accepted 4 to 16.
    const unsigned length = uint8_t(b[2]) | uint8_t(b[3]) << 8;
    return length >= 4 && length <= 16;
}

// Text with a separator on its first line, and no bytes that no text file holds.
bool csv_text(std::string_view b) {
    if (b.empty() || b.front() == '<') return false;
    for (char c : b) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
    }
    const std::string_view first_line = b.substr(0, b.find('\n'));
    return first_line.find_first_of(",;\t") != std::string_view::npos;
}

}  // namespace

void refuse_other_zip_formats(XlsxPackage& package) {
    if (package.has_part("xl/workbook.bin"))
        throw OtherFormat(
            "is an Excel binary workbook (.xlsb), which Tallyport does not read; open it in Excel and save "
            "it as .xlsx.");
    if (package.has_part("mimetype")) {
        // A mimetype part that names another kind passes; one stated to be over 256 bytes makes
        // read_part throw DamagedWorkbook.
        const std::optional<std::string> type = package.read_part("mimetype", 256);
        if (type && type->find("opendocument.spreadsheet") != std::string::npos)
            throw OtherFormat(
                "is an OpenDocument spreadsheet (.ods), which Tallyport does not read; open it in Excel or "
                "LibreOffice Calc and save it as .xlsx.");
    }
}

void refuse_other_file(const std::filesystem::path& path) {
    const std::string b = first_bytes(path);
    if (biff2_to_4_start(b)) throw OtherFormat(kExcel2To4Sentence);
    if (b.find("application/vnd.oasis.opendocument.spreadsheet") != std::string::npos)
        throw OtherFormat(
            "is a flat OpenDocument spreadsheet (.fods), which Tallyport does not read; open it in Excel or "
            "LibreOffice Calc and save it as .xlsx.");
    std::string_view text(b);
    // The byte order mark goes first, so that csv_text sees a leading '<' in marked files too.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (csv_text(text))
        throw OtherFormat(
            "is a CSV text file, which Tallyport does not read as a workbook; open it in Excel and save it "
            "as .xlsx.");
    throw NotAWorkbook();
}

}  // namespace tallyport
