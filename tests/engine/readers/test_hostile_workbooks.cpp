// Workbooks made to hurt the reader: parts that inflate far past what they claim or past any
// sane size, sheets that claim absurd sizes, references and indices out of range, XML nested
// or stretched without end, unknown compression, entries whose sizes lie. Each fails with an
// Error naming the file, after reading no more than the caps allow.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <functional>

#include "engine/table/error.h"
#include "engine/xlsx/read_workbook.h"
#include "support/pool_threads.h"
#include "support/run_fixture.h"
#include "support/xlsx_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

constexpr uint64_t MiB = 1ull << 20;

// One entry written raw: `deflated` is the raw deflate stream, and the sizes and checksum the
// zip directory states are whatever the test says.
struct RawPart {
    std::string name;
    std::string deflated;
    uint64_t stated_size;
    uLong stated_crc;
};

// A raw deflate stream of `total` bytes of `unit` repeated, made piece by piece.
std::string deflate_repeated(const std::string& prefix, const std::string& unit, uint64_t total,
                             const std::string& suffix, uLong* crc = nullptr) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out;
    std::string piece;
    while (!unit.empty() && piece.size() < MiB) piece += unit;
    uLong sum = crc32(0, nullptr, 0);
    auto feed = [&](const std::string& bytes, int flush) {
        sum = crc32(sum, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = uInt(bytes.size());
        char buffer[1 << 16];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(prefix, Z_NO_FLUSH);
    for (uint64_t done = 0; !piece.empty() && done < total; done += piece.size())
        feed(total - done < piece.size() ? piece.substr(0, size_t(total - done)) : piece, Z_NO_FLUSH);
    feed(suffix, Z_FINISH);
    deflateEnd(&z);
    if (crc) *crc = sum;
    return out;
}

std::string deflate_text(const std::string& text, uLong* crc) {
    return deflate_repeated(text, "", 0, "", crc);
}

// The hand-made workbook's parts, each replaced by a raw entry where the test gives one.
void write_with_raw_parts(const fs::path& path, const std::vector<ZipPart>& parts,
                          const std::vector<RawPart>& raw) {
    zipFile zf = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    auto is_raw = [&raw](const std::string& name) {
        return std::any_of(raw.begin(), raw.end(), [&](const RawPart& r) { return r.name == name; });
    };
    for (const ZipPart& part : parts) {
        if (is_raw(part.name)) continue;
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, part.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, part.content.data(), unsigned(part.content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    for (const RawPart& part : raw) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip2_64(zf, part.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, Z_DEFAULT_COMPRESSION, /*raw=*/1, /*zip64=*/1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, part.deflated.data(), unsigned(part.deflated.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZipRaw64(zf, part.stated_size, part.stated_crc), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

const std::string SHEET_HEAD =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetData>";
const std::string SHEET_TAIL = "</sheetData></worksheet>";
const std::string SHEET_PART = "xl/worksheets/sheet1.xml";

std::vector<ZipPart> book_parts(const std::string& sheet_data, const std::string& strings = "") {
    HandMadeWorkbook book;
    book.sheet_data = sheet_data;
    book.shared_strings = strings;
    return book.parts();
}

class HostileWorkbook : public ::testing::Test {
protected:
    ScratchFolder folder;

    // The reader's refusal; fails the test when the workbook reads.
    std::string refusal(const fs::path& path) {
        try {
            read_workbook(path);
            ADD_FAILURE() << path << " read without an error";
            return {};
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("\"" + path.string() + "\""), std::string::npos) << message;
            return message;
        }
    }
    fs::path hand_made(const std::string& name, const std::string& sheet_data,
                       const std::string& strings = "") {
        write_zip(folder / name, book_parts(sheet_data, strings));
        return folder / name;
    }
    fs::path with_sheet(const std::string& name, RawPart sheet, const std::string& strings = "") {
        sheet.name = SHEET_PART;
        write_with_raw_parts(folder / name, book_parts("", strings), {sheet});
        return folder / name;
    }
};

#define EXPECT_REFUSED(path, cause)                                     \
    do {                                                                \
        const std::string message_ = refusal(path);                     \
        EXPECT_NE(message_.find(cause), std::string::npos) << message_; \
    } while (0)

TEST_F(HostileWorkbook, ZipBombThatSaysHowLargeItIsIsRefusedBeforeInflating) {
    // 4 GiB of zeros inside the sheet's XML, stated honestly: refused from the zip directory.
    uLong crc = 0;
    const std::string deflated = deflate_repeated(SHEET_HEAD + "<row><c><v>", std::string(1, '0'), 8 * MiB,
                                                  "</v></c></row>" + SHEET_TAIL, &crc);
    const fs::path path = with_sheet("bomb.xlsx", {"", deflated, 4096 * MiB, crc});
    EXPECT_LT(fs::file_size(path), 64 * 1024u);
    EXPECT_REFUSED(path, "too large");
}

TEST_F(HostileWorkbook, ZipBombThatLiesAboutItsSizeStopsAtTheStatedSize) {
    // The directory says 200 bytes; the stream holds 64 MiB of blanks inside one element.
    uLong crc = 0;
    const std::string deflated =
        deflate_repeated(SHEET_HEAD + "<row><c><v>1", " ", 64 * MiB, "</v></c></row>" + SHEET_TAIL, &crc);
    EXPECT_REFUSED(with_sheet("liar.xlsx", {"", deflated, 200, crc}), "damaged");
}

TEST_F(HostileWorkbook, PartsThatInflatePastTheirCapAreRefused) {
    // Each part inflates to more than any real workbook holds, from a few kilobytes on disk.
    struct Case {
        const char* name;
        std::string part, prefix, unit, suffix;
        uint64_t size;
    };
    const std::vector<Case> cases = {
        {"styles.xlsx", "xl/styles.xml", "<styleSheet><cellXfs>", "<xf numFmtId=\"0\"/>",
         "</cellXfs></styleSheet>", 80 * MiB},
        {"workbook.xlsx", "xl/workbook.xml", "<workbook><sheets>", "  ", "</sheets></workbook>", 80 * MiB},
        {"strings.xlsx", "xl/sharedStrings.xml", "<sst>", "<si><t>a</t></si>", "</sst>", 300 * MiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uLong crc = 0;
        const std::string deflated = deflate_repeated(c.prefix, c.unit, c.size, c.suffix, &crc);
        std::vector<ZipPart> parts = book_parts("<row><c t=\"s\"><v>0</v></c></row>", "<si><t>x</t></si>");
        if (c.part == "xl/styles.xml") {
            HandMadeWorkbook book;
            book.cell_formats = {0};
            parts = book.parts();
        }
        for (bool honest : {true, false}) {
            const fs::path path = folder / ((honest ? "honest_" : "lying_") + std::string(c.name));
            write_with_raw_parts(path, parts, {{c.part, deflated, honest ? c.size : 64 * MiB - 1, crc}});
            const std::string message = refusal(path);
            EXPECT_TRUE(message.find("too large") != std::string::npos ||
                        message.find("too many") != std::string::npos ||
                        message.find("damaged") != std::string::npos)
                << message;
        }
    }
}

TEST_F(HostileWorkbook, SheetsThatClaimTooManyCellsAreRefused) {
    // One header cell in the last column and 3100 short rows pad out to over 50 million cells, past the cap.
    std::string rows = "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>";
    for (int r = 2; r <= 3100; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1</v></c></row>";
    EXPECT_REFUSED(hand_made("wide.xlsx", rows), "33,554,432 cells");

    // Rows far apart, each reaching the last column: the cells, not the rows, are what count.
    std::string far;
    for (int r = 1; r <= 4000; ++r)
        far += "<row r=\"" + std::to_string(r * 250) + "\"><c r=\"XFD" + std::to_string(r * 250) +
               "\"><v>1</v></c></row>";
    EXPECT_REFUSED(hand_made("far.xlsx", far), "columns of empty cells");
}

TEST_F(HostileWorkbook, CellTextsUpToExcelsLimitAreReadAndLongerOnesRefused) {
    const std::string longest(32'767, 'x');
    // "_x00E9_" is one character in seven bytes; "&amp;" one in five.
    std::string longest_escaped;
    for (int i = 0; i < 32'767; ++i) longest_escaped += i % 2 ? "_x00E9_" : "&amp;";
    const std::string shared_cell = "<c r=\"A2\" t=\"s\"><v>0</v></c>";
    struct Case {
        const char* name;
        std::string cell;
        std::string strings;
        size_t bytes_read;  // of the cell's text; 0: refused
    };
    const std::vector<Case> cases{
        {"inline.xlsx", inline_cell("A2", longest), "", 32'767},
        {"inline_long.xlsx", inline_cell("A2", longest + "y"), "", 0},
        {"formula.xlsx", "<c r=\"A2\" t=\"str\"><f>A1</f><v>" + longest + "y</v></c>", "", 0},
        {"number.xlsx", "<c r=\"A2\"><v>" + longest + "y</v></c>", "", 0},
        {"shared.xlsx", shared_cell, "<si><t>" + longest + "</t></si>", 32'767},
        {"shared_long.xlsx", shared_cell, "<si><t>" + longest + "y</t></si>", 0},
        {"escaped.xlsx", shared_cell, "<si><t>" + longest_escaped + "</t></si>", 16'384 + 2 * 16'383},
        // The runs of a rich text are joined before they are counted.
        {"runs.xlsx", shared_cell, "<si><r><t>" + longest + "</t></r><r><t>z</t></r></si>", 0},
        // An unused string counts too: the table of strings is read whole.
        {"unused.xlsx", inline_cell("A2", "a"), "<si><t>" + longest + "y</t></si>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string header = "<row r=\"1\">" + inline_cell("A1", "Name") + "</row>";
        const fs::path path = hand_made(c.name, header + "<row r=\"2\">" + c.cell + "</row>", c.strings);
        if (c.bytes_read > 0) {
            const DataTable table = read_workbook(path);
            ASSERT_EQ(table.row_count(), 1u);
            EXPECT_EQ(text_form(table.at(0, 0)).size(), c.bytes_read);
        } else {
            EXPECT_REFUSED(path,
                           "cannot be read: a cell holds a text of more than 32,767 characters, more "
                           "than Excel allows.");
        }
    }
    EXPECT_REFUSED(hand_made("header.xlsx", "<row r=\"1\">" + inline_cell("A1", longest + "y") + "</row>"),
                   "more than 32,767 characters");
}

TEST_F(HostileWorkbook, ValuesSpreadThinlyOverEmptyCellsAreRefusedWhileReading) {
    // Each row holds a value in its first and last column. 256 such rows are four million cells
    // (64 MB), which any shape may fill; one more row and nearly all of them are empty padding.
    auto rows_to_xfd = [](int count, int first = 1) {
        std::string rows;
        for (int r = first; r < first + count; ++r) {
            const std::string n = std::to_string(r);
            rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>1</v></c><c r=\"XFD" + n +
                    "\"><v>1</v></c></row>";
        }
        return rows;
    };
    const DataTable largest = read_workbook(hand_made("largest.xlsx", rows_to_xfd(256)));
    EXPECT_EQ(largest.row_count(), 255u);
    EXPECT_EQ(largest.column_count(), 16'384u);
    EXPECT_REFUSED(hand_made("larger.xlsx", rows_to_xfd(257)),
                   "cannot be read: its first sheet spreads a few values over 257 rows and 16384 columns of "
                   "empty cells.");
    // The same three thousand rows as the export that once took 2 GiB.
    EXPECT_REFUSED(hand_made("sparse.xlsx", rows_to_xfd(3000)), "columns of empty cells");
    // Short rows under a header that reaches the last column pad out only when the table is made.
    std::string short_rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFD1\"><v>1</v></c></row>";
    for (int r = 2; r <= 300; ++r)
        short_rows +=
            "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1</v></c></row>";
    EXPECT_REFUSED(hand_made("short.xlsx", short_rows), "300 rows and 16384 columns of empty cells");
}

TEST_F(HostileWorkbook, ReferencesAndIndicesOutOfRangeAreRefusedWithoutWrappingAround) {
    const std::string strings = "<si><t>a</t></si>";
    struct Case {
        const char* name;
        std::string sheet_data;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"row_attribute.xlsx", "<row r=\"1048577\"><c><v>1</v></c></row>", "row 1048576"},
        {"row_in_cell.xlsx", "<row><c r=\"A1048577\"><v>1</v></c></row>", "row 1048576"},
        {"row_wraps.xlsx", "<row r=\"4294967297\"><c><v>1</v></c></row>", "damaged"},
        {"row_huge.xlsx", "<row><c r=\"A99999999999999999999999\"><v>1</v></c></row>", "damaged"},
        {"column_xfe.xlsx", "<row><c r=\"XFE1\"><v>1</v></c></row>", "column XFD"},
        {"column_wraps.xlsx", "<row><c r=\"AAAAAAAAAAAAAAA1\"><v>1</v></c></row>", "damaged"},
        {"index_past.xlsx", "<row><c t=\"s\"><v>1</v></c></row>", "shared string"},
        {"index_wraps.xlsx", "<row><c t=\"s\"><v>4294967296</v></c></row>", "shared string"},
        {"index_u64.xlsx", "<row><c t=\"s\"><v>18446744073709551616</v></c></row>", "shared string"},
        {"index_negative.xlsx", "<row><c t=\"s\"><v>-1</v></c></row>", "shared string"},
        {"index_text.xlsx", "<row><c t=\"s\"><v>zero</v></c></row>", "shared string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_REFUSED(hand_made(c.name, c.sheet_data, strings), c.cause);
    }
}

TEST_F(HostileWorkbook, DeeplyNestedOrEndlessXmlIsRefusedInEveryPart) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<x>";
        for (int i = 0; i < depth; ++i) s += "</x>";
        return s;
    };
    const std::string deep = nested(100000);
    EXPECT_REFUSED(hand_made("deep_sheet.xlsx", "<row><c><v>1</v></c></row>" + deep), "damaged");
    EXPECT_REFUSED(
        hand_made("deep_strings.xlsx", "<row><c t=\"s\"><v>0</v></c></row>", "<si>" + deep + "<t>a</t></si>"),
        "damaged");
    for (const char* part : {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "_rels/.rels"}) {
        SCOPED_TRACE(part);
        std::vector<ZipPart> parts = book_parts("<row><c><v>1</v></c></row>");
        for (ZipPart& p : parts)
            if (p.name == part) p.content.insert(p.content.rfind("</"), deep);
        const fs::path path = folder / "deep_part.xlsx";
        fs::remove(path);
        write_zip(path, parts);
        try {
            read_workbook(path);  // a part read whole may take the nesting; it must not crash
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }

    // One start tag 80 MiB long, and one text run as long: more than one token may hold.
    for (const auto& [name, prefix, unit, suffix] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"long_tag.xlsx", SHEET_HEAD + "<row><c a=\"", "a", "\"><v>1</v></c></row>" + SHEET_TAIL},
             {"long_text.xlsx", SHEET_HEAD + "<row><c t=\"inlineStr\"><is><t>", "a",
              "</t></is></c></row>" + SHEET_TAIL},
             {"long_name.xlsx", SHEET_HEAD + "<row><c", "c", "/></row>" + SHEET_TAIL}}) {
        SCOPED_TRACE(name);
        uLong crc = 0;
        const std::string deflated = deflate_repeated(prefix, unit, 80 * MiB, suffix, &crc);
        EXPECT_REFUSED(with_sheet(name, {"", deflated, 80 * MiB + prefix.size() + suffix.size(), crc}),
                       "too long");
    }
}

TEST_F(HostileWorkbook, EntriesWithUnknownCompressionOrWrongSizesAreRefused) {
    const std::string sheet =
        SHEET_HEAD + "<row><c><v>1</v></c></row><row><c><v>2</v></c></row>" + SHEET_TAIL;
    uLong crc = 0;
    const std::string deflated = deflate_text(sheet, &crc);
    struct Case {
        const char* name;
        RawPart part;
    };
    const std::vector<Case> cases = {
        {"short_size.xlsx", {"", deflated, sheet.size() / 2, crc}},
        {"long_size.xlsx", {"", deflated, sheet.size() * 2, crc}},
        {"zero_size.xlsx", {"", deflated, 0, crc}},
        {"wrong_crc.xlsx", {"", deflated, sheet.size(), crc ^ 1}},
        {"truncated_stream.xlsx", {"", deflated.substr(0, deflated.size() / 2), sheet.size(), crc}},
        {"garbage_stream.xlsx", {"", std::string(200, '\xFF'), sheet.size(), crc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_REFUSED(with_sheet(c.name, c.part), "damaged");
    }

    // A stored sheet whose method fields then name a compression no reader knows.
    const fs::path odd = folder / "method.xlsx";
    write_zip(odd, book_parts("<row><c><v>1</v></c></row>"), /*deflate=*/false);
    std::string bytes = read_text(odd);
    for (const char* sig : {"PK\x03\x04", "PK\x01\x02"}) {
        const size_t field = std::string(sig) == "PK\x03\x04" ? 8 : 10;
        for (size_t at = bytes.find(sig); at != std::string::npos; at = bytes.find(sig, at + 1)) {
            const size_t name_at = at + (field == 8 ? 30 : 46);
            if (bytes.compare(name_at, SHEET_PART.size(), SHEET_PART) == 0) bytes[at + field] = 14;  // LZMA
        }
    }
    write_text(odd, bytes);
    EXPECT_REFUSED(odd, "compression method (14)");
}

TEST_F(HostileWorkbook, DamagedSheetsAreRefusedForWhatIsWrongHoweverLongTheyAre) {
    // The sheet is checksummed apart from its inflating: a fault in a long sheet, which inflates
    // in many chunks, is reported as it is in a short one.
    const std::string row = "<row><c><v>1</v></c><c><v>2.5</v></c></row>";
    for (const uint64_t rows : {uint64_t(2), uint64_t(8 * MiB / row.size())}) {
        uLong crc = 0;
        const std::string deflated = deflate_repeated(SHEET_HEAD, row, rows * row.size(), SHEET_TAIL, &crc);
        const uint64_t size = SHEET_HEAD.size() + rows * row.size() + SHEET_TAIL.size();
        struct Case {
            std::string name;
            RawPart part;
            const char* cause;
        };
        const std::vector<Case> cases = {
            {"wrong_crc", {"", deflated, size, crc ^ 1}, "fails its checksum"},
            {"long_size", {"", deflated, size + 1, crc}, "is shorter than its stated size"},
            // A million rows of inline strings state over 1 GiB: read, not refused as too large.
            {"over_a_gib",
             {"", deflated, size + (uint64_t(3) << 29), crc},
             "is shorter than its stated size"},
            {"short_size", {"", deflated, size - 1, crc}, "fails its checksum"},
            {"truncated", {"", deflated.substr(0, deflated.size() - 8), size, crc}, "cannot be decompressed"},
            // One fixed-code block that copies from before the part's first byte.
            {"lookback", {"", std::string("\x03\x02\x00", 3), size, crc}, "cannot be decompressed"},
        };
        // Alike whether the reader or the pool's threads inflate and checksum it.
        for (const size_t threads : POOL_THREADS) {
            const PoolThreads pool(threads);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name + " " + std::to_string(rows) + " rows, threads " +
                             std::to_string(threads));
                EXPECT_REFUSED(with_sheet(c.name + ".xlsx", c.part), c.cause);
            }
            EXPECT_EQ(read_workbook(with_sheet("sound.xlsx", {"", deflated, size, crc})).row_count(),
                      rows - 1);
        }
    }
}

}  // namespace
}  // namespace tallyport
