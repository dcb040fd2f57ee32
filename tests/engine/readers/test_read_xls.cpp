// read_workbook over the old .xls format, and the choice of reader by a file's content.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>

#include "engine/table/data_table.h"
#include "engine/table/error.h"
#include "engine/xls/read_xls.h"
#include "engine/xlsx/read_workbook.h"
#include "support/run_fixture.h"
#include "support/xlsx_fixture.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;
using fixture::ScratchFolder;

// Made with a spreadsheet program from a workbook with a blank first row, a formatted blank
// cell below the data and a second sheet.
const fs::path kFixture =
    fs::path(TALLYPORT_SOURCE_DIR) / "tests" / "engine" / "fixtures" / "numbers_texts_dates.xls";

std::vector<std::string> column_texts(const DataTable& t, size_t c) {
    std::vector<std::string> out;
    for (size_t r = 0; r < t.row_count(); ++r)
        out.push_back(t.at(r, c).is_empty() ? "<empty>" : text_form(t.at(r, c)));
    return out;
}

// Replaces a directory entry's name (UTF-16, with its length field) in an OLE container.
std::string renamed_entry(std::string bytes, const std::string& from, const std::string& to) {
    auto utf16 = [](const std::string& s) {
        std::string out;
        for (char c : s) out += std::string{c, '\0'};
        return out + std::string(2, '\0');
    };
    const size_t at = bytes.find(utf16(from));
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return bytes;
    std::string name = utf16(to);
    name.resize(64, '\0');
    bytes.replace(at, 64, name);
    const size_t length = (to.size() + 1) * 2;
    bytes[at + 0x40] = char(length);
    bytes[at + 0x41] = 0;
    return bytes;
}

TEST(ReadXls, FirstSheetReadsWithTheWorkbookRules) {
    DataTable t = read_workbook(kFixture);
    // Header from the first row with a value; repeated and empty header cells get generated names.
    EXPECT_EQ(t.columns(), (std::vector<std::string>{"Order", "Customer", "Date", "Empty", "Amount", "Note",
                                                     "Order.1", "Unnamed: 7", "Ratio", "Start", "Due"}));
    ASSERT_EQ(t.row_count(), 3u) << "the formatted blank row below the data is no row";

    struct Column {
        std::string name;
        ColumnKind kind;
        std::vector<std::string> texts;
    };
    const std::vector<Column> expected{
        {"Order", ColumnKind::Integer, {"12345", "12346", "12347"}},
        {"Customer",
         ColumnKind::Mixed,
         {"Acme", "Bolt & Co",
          "\xC3\x87"
          "edille"}},
        {"Date", ColumnKind::DateTime, {"2024-03-05 00:00:00", "2024-03-06 14:30:00", "2024-12-31 00:00:00"}},
        {"Empty", ColumnKind::Real, {"<empty>", "<empty>", "<empty>"}},
        {"Amount", ColumnKind::Real, {"12.5", "3.0", "-0.25"}},
        {"Note", ColumnKind::Mixed, {"<empty>", "<empty>", "hi"}},  // "N/A" reads as empty; a blank cell
        {"Order.1", ColumnKind::Integer, {"1", "2", "3"}},
        {"Unnamed: 7", ColumnKind::Mixed, {"x", "y", "<empty>"}},
        // Formula results as stored: a division by zero is an error, so empty.
        {"Ratio", ColumnKind::Real, {"<empty>", "0.25", "2.0"}},
        // Times of day, as the same cells read from an .xlsx.
        {"Start",
         ColumnKind::DateTime,
         {"1899-12-31 08:15:00", "1899-12-31 12:00:00", "1899-12-31 23:59:59"}},
        // A formula result in a date format is a date.
        {"Due", ColumnKind::DateTime, {"2024-04-04 00:00:00", "<empty>", "2025-01-01 00:00:00"}},
    };
    for (size_t c = 0; c < expected.size(); ++c) {
        SCOPED_TRACE(expected[c].name);
        EXPECT_EQ(t.column_kind(c), expected[c].kind);
        EXPECT_EQ(column_texts(t, c), expected[c].texts);
    }
    EXPECT_TRUE(t.at(0, 1).is_text());
}

// BIFF8 records, as a workbook stream holds them.
std::string record(uint16_t type, const std::string& data) {
    return std::string{char(type & 0xFF), char(type >> 8), char(data.size() & 0xFF), char(data.size() >> 8)} +
           data;
}
std::string u16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string u32(uint32_t v) { return u16(uint16_t(v & 0xFFFF)) + u16(uint16_t(v >> 16)); }

// A formula record whose stored result is a special value (text, boolean, error) of that type.
std::string special_formula(uint16_t row, uint16_t column, uint8_t type, uint8_t value) {
    std::string result{char(type), 0, char(value), 0, 0, 0, char(0xFF), char(0xFF)};
    return record(0x0006, u16(row) + u16(column) + u16(0) + result + u16(0) + u32(0) + u16(0));
}

TEST(ReadXls, FormulaResultsOfEveryKindComeFromTheRecords) {
    const std::string bof = record(0x0809, u16(0x0600) + u16(0x0005) + std::string(12, '\0'));
    const std::string sheet_bof = record(0x0809, u16(0x0600) + u16(0x0010) + std::string(12, '\0'));
    std::string globals = bof + record(0x00E0, u16(0) + u16(0) + std::string(16, '\0'));
    const std::string boundsheet_tail = std::string{0, 0} + std::string{1, 0} + "S";
    const size_t sheet_at = globals.size() + 4 + 4 + boundsheet_tail.size() + 4;
    globals += record(0x0085, u32(uint32_t(sheet_at)) + boundsheet_tail) + record(0x000A, "");
    ASSERT_EQ(globals.size(), sheet_at);
    // A long text result runs on into a CONTINUE record, which switches to two-byte characters.
    const std::string text_start = u16(5) + std::string{0} + "Ac";
    const std::string text_rest =
        std::string{1} + "m" + std::string{0} + "e" + std::string{0} + "!" + std::string{0};
    const std::string stream = globals + sheet_bof + special_formula(1, 0, 0, 0) +
                               record(0x0207, text_start) + record(0x003C, text_rest) +
                               special_formula(1, 1, 1, 1) + special_formula(1, 2, 2, 7) +
                               special_formula(1, 3, 3, 0) + record(0x000A, "");

    // The header row gives the formulas' results their place: row 1 of the sheet is the header.
    SheetGrid grid = read_xls_stream_grid(stream, "formulas.xls");
    ASSERT_EQ(grid.row_count(), 1u);
    const std::span<const CellValue> cells = grid.header();
    ASSERT_EQ(cells.size(), 2u) << "an error and an empty text give no cell";
    EXPECT_EQ(text_form(cells[0]), "Acme!");
    EXPECT_EQ(text_form(cells[1]), "1");  // TRUE, as an .xlsx boolean reads
    EXPECT_THROW(read_xls_stream_grid(stream.substr(0, stream.size() - 31), "cut.xls"), std::exception);
}

TEST(ReadXls, TheContentPicksTheReaderNotTheName) {
    ScratchFolder folder;
    fs::copy_file(kFixture, folder / "old-format.xlsx");
    const DataTable as_xls = read_workbook(kFixture);
    const DataTable renamed = read_workbook(folder / "old-format.xlsx");
    EXPECT_EQ(renamed.columns(), as_xls.columns());
    for (size_t c = 0; c < as_xls.column_count(); ++c)
        EXPECT_EQ(column_texts(renamed, c), column_texts(as_xls, c));

    const fs::path xlsx_named_xls = folder / "new-format.xls";
    lxw_workbook* book = workbook_new(xlsx_named_xls.string().c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "Order", nullptr);
    worksheet_write_number(sheet, 1, 0, 12345, nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    const DataTable modern = read_workbook(xlsx_named_xls);
    EXPECT_EQ(modern.columns(), std::vector<std::string>{"Order"});
    EXPECT_EQ(column_texts(modern, 0), std::vector<std::string>{"12345"});
}

TEST(ReadXls, ContainersThatCannotBeReadSayWhy) {
    ScratchFolder folder;
    const std::string bytes = fixture::read_text(kFixture);
    auto raw = [&](const std::string& name, const std::string& content) {
        fixture::write_text(folder / name, content);
        return folder / name;
    };
    struct Case {
        fs::path path;
        std::vector<std::string> says;
    };
    const std::vector<Case> cases{
        // An .xlsx encrypted with a password sits in an OLE container beside its encryption details.
        {raw("encrypted.xlsx", renamed_entry(bytes, "Workbook", "EncryptionInfo")),
         {"is password-protected", "save it without a password"}},
        {raw("document.xls", renamed_entry(bytes, "Workbook", "WordDocument")), {"is not an Excel workbook"}},
        {raw("cut.xls", bytes.substr(0, bytes.size() / 3)), {"is damaged"}},
        {raw("header-only.xls", bytes.substr(0, 512)), {"is damaged"}},
    };
    for (const auto& c : cases) {
        const std::string message = fixture::read_error_of(c.path);
        EXPECT_NE(message.find(c.path.string()), std::string::npos) << message;
        for (const auto& part : c.says) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

TEST(ReadXls, APasswordProtectedWorkbookFromTheCorpusSaysSo) {
    const fs::path file =
        fs::path(TALLYPORT_SOURCE_DIR) / ".." / "shared" / "xlsx-corpus" / "pass_protected.xlsx";
    if (!fs::exists(file)) GTEST_SKIP() << "no corpus at " << file;
    const std::string message = fixture::read_error_of(file);
    EXPECT_NE(message.find("pass_protected.xlsx"), std::string::npos) << message;
    EXPECT_NE(message.find("is password-protected"), std::string::npos) << message;
    EXPECT_NE(message.find("without a password"), std::string::npos) << message;
}

}  // namespace
}  // namespace tallyport
