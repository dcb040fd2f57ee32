/*
 * Turns an .xls workbook into the grid of its first sheet. A container is searched by entry name
 * for its workbook stream, while a file that is itself such a stream is loaded whole; both end in
 * the same parse of bytes in memory. That parse reads the globals first, since the sheet's place,
 * text encoding and date formats come from them. The path passed along with a stream serves only
 * to name the file in an error.
 */
#include "engine/xls/read_xls.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "engine/os/input_file.h"
#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"
#include "engine/xls/biff_records.h"
#include "engine/xls/ole_directory.h"
#include "engine/xls/xls_globals.h"
#include "engine/xls/xls_sheet_cells.h"
#include "engine/xlsx/other_formats.h"
#include "engine/xlsx/package.h"

namespace tallyport {

namespace {

constexpr uint64_t kMaxWorkbookStream = 1ULL << 30;

bool same_name(const std::string& a, const char* b) {
    return std::equal(a.begin(), a.end(), b, b + std::char_traits<char>::length(b), [](char x, char y) {
        return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
    });
}

bool holds_entry(const std::vector<std::string>& names, const char* wanted) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return same_name(n, wanted); });
}

[[noreturn]] void password_protected(const std::filesystem::path& path) {
    throw Error("The workbook \"" + shown_path(path) +
                "\" is password-protected. Open it in Excel and save it without a password.");
}

// The first test keeps the subtraction from wrapping round. In a stream of 100 bytes, 96 is the
// last offset that can pass.
bool bof_at(std::string_view stream, size_t at) {
    return at < stream.size() && stream.size() - at >= 4 && biff_u16(stream, at) == biff::kBof;
}

// The first sheet by the workbook's order; where a writer gave its place wrongly, the sheet
// that follows the globals.
size_t first_sheet_offset(std::string_view stream, const XlsGlobals& g) {
    if (!g.sheet_offsets.empty() && bof_at(stream, g.sheet_offsets.front())) return g.sheet_offsets.front();
    if (bof_at(stream, g.end)) return g.end;
    throw DamagedWorkbook("it holds no worksheet");
}

}  // namespace

SheetGrid read_xls_stream_grid(std::string_view stream, const std::filesystem::path& path) {
    // These older BOF types must be caught before the globals are read, which would report them as
    // damage.
    if (stream.size() >= 2) {
        const uint16_t first = biff_u16(stream, 0);
        if (first == biff::kBof2 || first == biff::kBof3 || first == biff::kBof4)
            throw OtherFormat(kExcel2To4Sentence);
    }
    const XlsGlobals globals = read_xls_globals(stream);
    // Must precede the sheet search: reading stops at the FILEPASS record with `end` still 0,
    // where the globals' own BOF would pass for a sheet.
    if (globals.encrypted) password_protected(path);
    return grid_from_placed_cells(read_xls_sheet_cells(stream, first_sheet_offset(stream, globals), globals));
}

SheetGrid read_xls_grid(const std::filesystem::path& path) {
    const std::vector<std::string> names = ole_entry_names(path);
    // An .xlsx (or .xlsb) encrypted with a password is stored as an OLE container holding the
    // encrypted package.
    if (holds_entry(names, "EncryptedPackage") || holds_entry(names, "EncryptionInfo"))
        password_protected(path);
    std::optional<std::string> stream = ole_stream(path, "Workbook", kMaxWorkbookStream);
    // Excel 5/95 names its stream "Book"; where a container holds both, "Workbook" wins.
    if (!stream) stream = ole_stream(path, "Book", kMaxWorkbookStream);
    if (!stream) throw NotAWorkbook();
    return read_xls_stream_grid(*stream, path);
}

std::optional<SheetGrid> read_bare_xls_grid(const std::filesystem::path& path) {
    InputStream in(path);
    char start[4] = {};
    in.read(start, 4);
    if (in.gcount() < 4 || biff_u16(std::string_view(start, 4), 0) != biff::kBof) return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto size = uint64_t(in.tellg());
    if (size > kMaxWorkbookStream) throw DamagedWorkbook("its workbook stream is too large to read");
    std::string stream(size_t(size), '\0');
    // Back to the start, because the four bytes already probed belong to the stream and sheet
    // offsets count from them.
    in.seekg(0);
    in.read(stream.data(), std::streamsize(size));
    if (uint64_t(in.gcount()) != size) throw Error("The file \"" + shown_path(path) + "\" cannot be read.");
    return read_xls_stream_grid(stream, path);
}

}  // namespace tallyport
