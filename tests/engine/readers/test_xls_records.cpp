// Workbook streams built record by record: what a spreadsheet program at hand does not write,
// read through read_workbook from a file that holds the stream as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/table/data_table.h"
#include "engine/table/error.h"
#include "engine/xlsx/read_workbook.h"
#include "support/biff_fixture.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;
using namespace fixture;

// The version passed to biff_workbook decides how texts are laid out, so kBiff8 goes with
// biff8_label and kBiff5 with biff5_label.
constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kBiff5 = 0x0500;

std::string cell_text(const DataTable& t, size_t row, size_t column) {
    if (row >= t.row_count() || column >= t.column_count()) return "<none>";
    return t.at(row, column).is_empty() ? "<empty>" : text_form(t.at(row, column));
}

// The stream is written bare, with no OLE container around it, so the reader has to recognise it
// by its first record.
DataTable read_stream(const std::string& stream) {
    ScratchFolder folder;
    write_text(folder / "built.xls", stream);
    return read_workbook(folder / "built.xls");
}

// Only Error is caught; another kind of exception escapes and fails the test. If nothing is
// thrown, the returned text holds none of the expected parts, and the failure output shows what
// happened.
std::string message_of(const std::string& stream) {
    ScratchFolder folder;
    write_text(folder / "built.xls", stream);
    try {
        read_workbook(folder / "built.xls");
    } catch (const Error& e) {
        return e.what();
    }
    return "<read without an error>";
}

// A LABEL record: row, column, XF index 0, then the text in BIFF8 form. Cells made here can
// therefore show no date format.
std::string biff8_label(uint16_t row, uint16_t column, const std::string& latin1) {
    return biff_record(0x0204, biff_u16(row) + biff_u16(column) + biff_u16(0) + biff8_text(latin1));
}

// Here the text is a 16-bit count of bytes and then the bytes themselves, with no flag byte for
// the character width. What the bytes mean depends on the workbook's code page.
std::string biff5_label(uint16_t row, uint16_t column, const std::string& bytes) {
    return biff_record(
        0x0204, biff_u16(row) + biff_u16(column) + biff_u16(0) + biff_u16(uint16_t(bytes.size())) + bytes);
}

// A header "Value" and "Next" over one data row: the case's record in A2, the number 7 in B2.
DataTable read_one_cell(const std::string& globals, const std::string& cell) {
    // The 7 in B2 keeps the data row in the table when the case's record gives no value, and shows
    // that reading went on correctly after that record.
    return read_stream(
        biff_workbook(kBiff8, globals,
                      biff8_label(0, 0, "Value") + biff8_label(0, 1, "Next") + cell + biff_number(1, 1, 7)));
}

TEST(XlsRecords, EveryCellRecordGivesTheValueAnXlsxCellWould) {
    // XF 0 shows a plain number, XF 1 a date (built-in format 14), XF 2 a custom date-time.
    const std::string globals = biff_xf(0) + biff_xf(14) +
                                biff_record(0x041E, biff_u16(164) + biff8_text("yyyy-mm-dd hh:mm")) +
                                biff_xf(164);
    // The count promises five characters but only two are here. The zero byte after the count says
    // they take one byte each.
    const std::string string_result_start = biff_u16(5) + std::string{0} + "Ac";
    // A continued text starts with a flag byte of its own; 1 means two bytes per character, low
    // byte first. The count is not repeated: these three characters complete the five.
    const std::string string_result_rest =  // runs on with two-byte characters
        std::string{1} + "m" + std::string{0} + "e" + std::string{0} + "!" + std::string{0};
    struct Case {
        const char* what;
        std::string records;
        std::string expected;
    };
    // In an RK value bit 0 means "divide by 100" and bit 1 means the upper 30 bits are a signed
    // integer; otherwise they are the top bits of a double. So (1234 << 2) | 3 is 1234 / 100 =
    // 12.34, and 0x405EC000 is 123.0, which with bit 0 set gives 1.23. For biff_bool_err the last
    // argument, not the value, tells an error from a boolean: code 0x00 is #NULL! with it and
    // FALSE without it.
    const std::vector<Case> cases{
        {"TRUE", biff_bool_err(1, 0, 1, false), "1"},
        {"FALSE", biff_bool_err(1, 0, 0, false), "0"},
        {"an error value is no value", biff_bool_err(1, 0, 0x2A, true), "<empty>"},
        {"#NULL! is no value either", biff_bool_err(1, 0, 0x00, true), "<empty>"},
        {"RK integer", biff_rk(1, 0, (5u << 2) | 2), "5"},
        {"RK negative integer", biff_rk(1, 0, uint32_t(-12 * 4) | 2), "-12"},
        {"RK integer in hundredths", biff_rk(1, 0, (1234u << 2) | 3), "12.34"},
        {"RK double", biff_rk(1, 0, 0x3FF80000u), "1.5"},
        {"RK double in hundredths", biff_rk(1, 0, 0x405EC000u | 1), "1.23"},
        {"NUMBER", biff_number(1, 0, -0.5), "-0.5"},
        {"NUMBER in a date format", biff_number(1, 0, 45356.75, 1), "2024-03-05 18:00:00"},
        {"NUMBER in a custom date format", biff_number(1, 0, 45356.5, 2), "2024-03-05 12:00:00"},
        {"a number no date can be stays a number", biff_number(1, 0, -3, 1), "-3"},
        {"LABEL", biff8_label(1, 0, "plain"), "plain"},
        {"a no-value text below the header", biff8_label(1, 0, "#N/A"), "<empty>"},
        {"formula number", biff_formula(1, 0, 2.25), "2.25"},
        {"formula in a date format", biff_formula(1, 0, 45657, 1), "2024-12-31 00:00:00"},
        {"formula boolean", biff_special_formula(1, 0, 1, 1), "1"},
        {"formula error", biff_special_formula(1, 0, 2, 0x07), "<empty>"},
        {"formula empty text", biff_special_formula(1, 0, 3, 0), "<empty>"},
        {"formula text across a CONTINUE record",
         biff_special_formula(1, 0, 0, 0) + biff_record(0x0207, string_result_start) +
             biff_record(0x003C, string_result_rest),
         "Acme!"},
        {"a STRING record without its formula is no cell", biff_record(0x0207, biff8_text("stray")),
         "<empty>"},
        {"BLANK and MULBLANK hold no value",
         biff_record(0x0201, biff_u16(1) + biff_u16(0) + biff_u16(1)) +
             biff_record(0x00BE, biff_u16(1) + biff_u16(0) + biff_u16(1) + biff_u16(1) + biff_u16(1)),
         "<empty>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DataTable t = read_one_cell(globals, c.records);
        ASSERT_EQ(t.row_count(), 1u);
        EXPECT_EQ(cell_text(t, 0, 0), c.expected);
        // The MULBLANK case covers B2 as well as A2, so this also checks that a blank does not
        // keep out the number that comes after it.
        EXPECT_EQ(cell_text(t, 0, 1), "7");
    }
}

TEST(XlsRecords, MulRkSpreadsItsNumbersOverColumns) {
    // The record holds the row, the first column, an XF index and RK value for each cell, and the
    // last column at the very end. Here (1 << 2) | 2 is the integer 1 for column 0 and (2 << 2) |
    // 2 the integer 2 for column 1.
    const std::string mulrk =
        biff_record(0x00BD, biff_u16(1) + biff_u16(0) + biff_u16(0) + biff_u32((1u << 2) | 2) + biff_u16(0) +
                                biff_u32((2u << 2) | 2) + biff_u16(1));
    const DataTable t = read_stream(
        biff_workbook(kBiff8, biff_xf(0), biff8_label(0, 0, "A") + biff8_label(0, 1, "B") + mulrk));
    EXPECT_EQ(cell_text(t, 0, 0), "1");
    EXPECT_EQ(cell_text(t, 0, 1), "2");
}

TEST(XlsRecords, SharedTextsRunOnIntoContinueRecordsWithTheirOwnWidth) {
    // The second text starts in the table's record with one-byte characters and goes on in a
    // CONTINUE record with two-byte ones; the third carries rich-text runs and phonetic data that
    // are not part of its characters; the fourth begins in the CONTINUE record itself.
    const std::string first = biff8_text("Header");
    // The count of six covers the whole word, of which only "Gr" fits before the record ends.
    const std::string second_start = biff_u16(6) + std::string{0} + "Gr";
    // The flag byte 1 switches to two-byte characters, so FC 00 is one character, the ü. A reader
    // that kept the old width would take the zeros for characters.
    const std::string second_rest = std::string{1} + "\xFC" + std::string{0} + "n" + std::string{0} + "e" +
                                    std::string{0} + "n" + std::string{0};  // "Grünen"
    // Flags 0x0C announce both extras: one formatting run and three bytes of phonetic data,
    // counted before the characters. After "rich" the reader must skip 4 + 3 = 7 bytes, or the
    // fourth text would start in the wrong place.
    const std::string third =
        biff_u16(4) + std::string{0x0C} + biff_u16(1) + biff_u32(3) + "rich" + biff_u32(0) + "PHO";
    const std::string fourth = biff8_text("after");
    // The cut falls inside the second text, which is why the CONTINUE data opens with a flag byte.
    // The third and fourth texts start afresh there and bring their own counts and flags.
    const std::string sst = biff_record(0x00FC, biff_u32(4) + biff_u32(4) + first + second_start) +
                            biff_record(0x003C, second_rest + third + fourth);
    // The last argument is the zero-based index into the shared texts, so text 0 becomes the
    // header and texts 1 to 3 the data rows.
    const std::string cells =
        biff_label_sst(0, 0, 0) + biff_label_sst(1, 0, 1) + biff_label_sst(2, 0, 2) + biff_label_sst(3, 0, 3);
    const DataTable t = read_stream(biff_workbook(kBiff8, sst, cells));
    EXPECT_EQ(t.columns()[0], "Header");
    EXPECT_EQ(cell_text(t, 0, 0), "Gr\xC3\xBCnen");
    EXPECT_EQ(cell_text(t, 1, 0), "rich");
    EXPECT_EQ(cell_text(t, 2, 0), "after");

    // A stray byte after the stated count of texts is padding; within the count, a cut text.
    const std::string padded =
        biff_record(0x00FC, biff_u32(1) + biff_u32(1) + biff8_text("Only") + std::string(1, '\0'));
    EXPECT_EQ(read_stream(biff_workbook(kBiff8, padded, biff_label_sst(0, 0, 0))).columns(),
              std::vector<std::string>{"Only"});
    // The bytes are the same as above, but the count is now two: the single byte left would have
    // to open the second text and cannot even hold its 16-bit length.
    const std::string cut =
        biff_record(0x00FC, biff_u32(2) + biff_u32(2) + biff8_text("Only") + std::string(1, '\0'));
    EXPECT_THROW(read_stream(biff_workbook(kBiff8, cut, biff_label_sst(0, 0, 0))), Error);
}

TEST(XlsRecords, CellsOutOfOrderTakeTheirPlacesAndTheLaterOfTwoStands) {
    // Row 2 comes before the header row, so a reader that trusted stream order would take 3 for
    // the header. A2 is written twice, first 1 and then 2, and the 2 must remain.
    const std::string cells =
        biff_number(2, 0, 3) + biff8_label(0, 0, "N") + biff_number(1, 0, 1) + biff_number(1, 0, 2);
    const DataTable t = read_stream(biff_workbook(kBiff8, "", cells));
    EXPECT_EQ(t.columns()[0], "N");
    EXPECT_EQ(cell_text(t, 0, 0), "2");
    EXPECT_EQ(cell_text(t, 1, 0), "3");
}

TEST(XlsRecords, Excel95TextsAreReadInTheWorkbooksCodePage) {
    struct Case {
        uint16_t code_page;  // 0: no CODEPAGE record
        std::string bytes;
        std::string expected;
    };
    // The expected texts are UTF-8. Without a CODEPAGE record the bytes read as Windows-1252, so
    // the first two cases agree. Some bytes were chosen where similar tables differ: in 932 the
    // pair 81 60 must give U+FF5E, and in 949 the byte 5C must stay a backslash.
    const std::vector<Case> cases{
        {0,
         "\xC7"
         "edille \x80",
         "\xC3\x87"
         "edille \xE2\x82\xAC"},
        {1252,
         "\xC7"
         "edille \x80",
         "\xC3\x87"
         "edille \xE2\x82\xAC"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},  // Привет
        {1258, "Format \xD0\xF5", "Format \xC4\x90\xC6\xA1"},                                    // Đơ
        {1250, "\x8A\xE8", "\xC5\xA0\xC4\x8D"},
        {866, "\x8F\xE0\xA8", "\xD0\x9F\xD1\x80\xD0\xB8"},  // DOS Cyrillic // Šč
        {10000, "Caf\x8E", "Caf\xC3\xA9"},                  // Mac Roman
        {32768, "Caf\x8E", "Caf\xC3\xA9"},
        // Windows' own Thai and East Asian code pages, not the IBM ones of the same numbers.
        {874, "\x80\x96\xA1", "\xE2\x82\xAC\xE2\x80\x93\xE0\xB8\x81"},  // €–ก
        {932, "\x81\x60\x87\x40", "\xEF\xBD\x9E\xE2\x91\xA0"},          // ～①
        {936, "\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"},          // 你好
        {949, "\x5C\xC7\xD1", "\x5C\xED\x95\x9C"},                      // \한
        {950, "\xA4\xA4\xA1\x45", "\xE4\xB8\xAD\xE2\x80\xA7"},          // 中‧
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_page);
        // The CODEPAGE record goes in front of the format and XF records, and is left out
        // altogether when the case has 0.
        std::string globals = c.code_page ? biff_record(0x0042, biff_u16(c.code_page)) : "";
        // A date format in that code page's bytes, and a formula whose text result follows in a STRING
        // record.
        globals +=
            biff_record(0x041E, biff_u16(164) + std::string{10} + "dd/mm/yyyy") + biff_xf(0) + biff_xf(164);
        // The same bytes appear in a LABEL cell and in a formula's STRING result, so both ways of
        // reading a text must apply the code page. Counts are in bytes, not characters: the two
        // characters of the 936 case count as 4. The number 45356 uses XF 1, which points to the
        // custom format 164, and so reads as 2024-03-05.
        const std::string sheet = biff5_label(0, 0, "Name") + biff5_label(0, 1, "When") +
                                  biff5_label(0, 2, "Result") + biff5_label(1, 0, c.bytes) +
                                  biff_number(1, 1, 45356, 1) + biff_special_formula(1, 2, 0, 0) +
                                  biff_record(0x0207, biff_u16(uint16_t(c.bytes.size())) + c.bytes);
        const DataTable t = read_stream(biff_workbook(kBiff5, globals, sheet));
        EXPECT_EQ(cell_text(t, 0, 0), c.expected);
        EXPECT_EQ(cell_text(t, 0, 1), "2024-03-05 00:00:00");
        EXPECT_EQ(cell_text(t, 0, 2), c.expected);
    }
}

TEST(XlsRecords, ASheetListedInTheWrongPlaceIsFoundAfterTheGlobals) {
    std::string stream = biff_workbook(kBiff8, "", biff8_label(0, 0, "Found"));
    // The record type 0x0085 is stored low byte first. The search takes the first match, so
    // nothing written ahead of the record may contain the same two bytes.
    const size_t boundsheet = stream.find(std::string{char(0x85), 0});
    ASSERT_NE(boundsheet, std::string::npos);
    // Four bytes of type and length come before the sheet's offset, so index 4 is the offset's
    // lowest byte. The reader must then find the sheet by its own opening record.
    stream[boundsheet + 4] = char(0xF0);  // the sheet's offset now points into nothing
    EXPECT_EQ(read_stream(stream).columns(), std::vector<std::string>{"Found"});
}

TEST(XlsRecords, StreamsThatCannotBeReadSayWhy) {
    const std::string good = biff_workbook(kBiff8, "", biff8_label(0, 0, "A"));
    struct Case {
        const char* what;
        std::string stream;
        std::vector<std::string> says;
    };
    // Each stream breaks one rule. The overlong record claims 400 bytes and has 3; the short
    // NUMBER record stops after row and column; shared text 3 is asked for where no table exists;
    // the cut text promises 50 characters and holds 3. Column 40000 fits the 16-bit field, so only
    // a check against the sheet's width can refuse it.
    const std::vector<Case> cases{
        {"encrypted",
         biff_workbook(kBiff8, biff_record(0x002F, std::string(54, '\x11')), biff8_label(0, 0, "A")),
         {"is password-protected", "save it without a password"}},
        {"Excel 2.x",
         biff_record(0x0009, biff_u16(2) + biff_u16(0x10)) + biff_record(0x000A, ""),
         {"is an Excel 2.x-4.x file; open it in Excel and save it as .xlsx."}},
        {"Excel 4.0",
         biff_record(0x0409, biff_u16(0) + biff_u16(0x10) + biff_u16(0)) + biff_record(0x000A, ""),
         {"is an Excel 2.x-4.x file"}},
        {"a record longer than the stream",
         biff_workbook(kBiff8, "", biff8_label(0, 0, "A") + biff_u16(0x0203) + biff_u16(400) + "abc"),
         {"is damaged", "cut short"}},
        {"a cell record too short for its fields",
         biff_workbook(kBiff8, "", biff_record(0x0203, biff_u16(0) + biff_u16(0))),
         {"is damaged", "cut short"}},
        {"a shared text that does not exist",
         biff_workbook(kBiff8, "", biff_label_sst(0, 0, 3)),
         {"is damaged", "shared text"}},
        {"a text longer than its record",
         biff_workbook(kBiff8, "",
                       biff_record(0x0204, biff_u16(0) + biff_u16(0) + biff_u16(0) + biff_u16(50) +
                                               std::string{0} + "abc")),
         {"is damaged", "cut text"}},
        {"a code page that cannot be converted",
         biff_workbook(kBiff5, biff_record(0x0042, biff_u16(1234)), biff5_label(0, 0, "A")),
         {"is damaged", "code page (1234)"}},
        {"a cell beyond the last column",
         biff_workbook(kBiff8, "", biff_number(0, 40000, 1)),
         {"is damaged", "beyond the last column"}},
        {"a sheet nested in itself too deeply",
         [] {
             // Each 0x0809 record opens a substream, and no end record stands between them, so the
             // twenty lie one inside the other and must exceed the reader's depth limit.
             std::string nested;
             for (int i = 0; i < 20; ++i)
                 nested += biff_record(0x0809, biff_u16(kBiff8) + biff_u16(0x20) + std::string(12, '\0'));
             return biff_workbook(kBiff8, "", nested);
         }(),
         {"is damaged", "nested too deeply"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = message_of(c.stream);
        // The closing quote is part of the search: the message has to give the file's path in
        // quotes, whatever the cause.
        EXPECT_NE(message.find("built.xls\""), std::string::npos) << message;
        for (const std::string& part : c.says) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace tallyport
