// read_workbook over workbooks made by hand (layouts other programs write) and by libxlsxwriter.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <fstream>

#include "engine/table/error.h"
#include "engine/xlsx/read_workbook.h"
#include "support/run_fixture.h"
#include "support/xlsx_fixture.h"

namespace tallyport {
namespace {

using fixture::HandMadeWorkbook;
using fixture::inline_cell;
using fixture::number_cell;
using fixture::ScratchFolder;
using fixture::ZipPart;

// Each row as its text forms joined by "|".
std::vector<std::string> shown(const DataTable& t) {
    // One entry per data row: the header is not among them, since the tests compare it through
    // columns(). Against these expectations a blank cell adds nothing between its bars, so a blank
    // row of four columns shows as "|||" and a blank row of one column as "".
    std::vector<std::string> out;
    for (size_t r = 0; r < t.row_count(); ++r) {
        std::string line;
        for (size_t c = 0; c < t.column_count(); ++c) line += (c ? "|" : "") + text_form(t.at(r, c));
        out.push_back(line);
    }
    return out;
}

// Complements shown(), whose text hides the type: a boolean cell read as the integer 1 and a text
// "1" would both show as "1".
std::vector<CellValue::Kind> kinds_of_row(const DataTable& t, size_t r) {
    std::vector<CellValue::Kind> out;
    for (const auto& v : t.row(r)) out.push_back(v.kind());
    return out;
}

// Writes the workbook and reads it back inside the lifetime of one scratch folder. The table is
// returned by value, so a caller may go on using it after the folder object is gone.
DataTable read_made(const HandMadeWorkbook& book) {
    ScratchFolder folder;
    book.write(folder / "made.xlsx");
    return read_workbook(folder / "made.xlsx");
}

using K = CellValue::Kind;

// Row 1 of the sheet supplies the column names, so the data rows of the table start at sheet row 2
// and t.row(0) is that row.
TEST(ReadWorkbook, ReadsEveryKindOfCellAsAnotherProgramWritesIt) {
    HandMadeWorkbook book;
    // Cells with t="s" refer to these entries by position from 0, so their order matters. Entry 1
    // must join its two runs into "Rich text" and leave out the phonetic run. Entry 2 mixes an
    // _x000D_ escape with a character reference, which together give "\r\n". Entry 3 is an empty
    // string.
    book.shared_strings =
        "<si><t>Name</t></si>"
        "<si><r><rPr><b/></rPr><t>Rich </t></r><r><t xml:space=\"preserve\">text</t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></si>"
        "<si><t>Line_x000D_&#10;break &amp; more</t></si>"
        "<si><t></t></si>";
    // Formula cells carry both a formula and a stored result, and the stored one counts: E2 says
    // 1+1 but stores 2.5, and 2.5 is expected. Error cells occur with and without a formula, and
    // both read as empty.
    book.sheet_data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>" + inline_cell("B1", "Inline") +
                      inline_cell("C1", "Formula") + inline_cell("D1", "Error") +
                      inline_cell("E1", "Amount") +
                      "</row>"
                      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c>" +
                      inline_cell("B2", "plain") +
                      "<c r=\"C2\" t=\"str\"><f>A2&amp;\"!\"</f><v>Rich text!</v></c>"
                      "<c r=\"D2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                      "<c r=\"E2\"><f>1+1</f><v>2.5</v></c></row>"
                      "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c><c r=\"B3\" t=\"s\"><v>3</v></c>"
                      "<c r=\"C3\" t=\"b\"><v>1</v></c><c r=\"D3\" t=\"e\"><v>#REF!</v></c>" +
                      number_cell("E3", "-4") + "</row>";
    DataTable t = read_made(book);
    EXPECT_EQ(t.columns(), (std::vector<std::string>{"Name", "Inline", "Formula", "Error", "Amount"}));
    // The -4 shows as "-4.0" because 2.5 in the same column makes the whole column real. B3 points
    // at the empty shared string and shows as nothing, just like the error in D3.
    EXPECT_EQ(shown(t),
              (std::vector<std::string>{"Rich text|plain|Rich text!||2.5", "Line\r\nbreak & more||1||-4.0"}));
    // Row 1 here is sheet row 3. It pins what the text cannot show: the empty shared string is
    // Empty rather than an empty Text, and the boolean is an Integer.
    EXPECT_EQ(kinds_of_row(t, 1), (std::vector<K>{K::Text, K::Empty, K::Integer, K::Empty, K::Real}));
}

// The sheet list puts "Summary" first although its sheetId, its relationship id and its part name
// all sort after those of "Data". A reader that went by any of these instead of the list order
// would return "second".
TEST(ReadWorkbook, TakesTheFirstSheetByPositionNotByPartName) {
    HandMadeWorkbook book;
    // Starts from the parts of a default workbook and replaces the contents of three of them by
    // exact name. A name that matched nothing would leave its part as it was, without any error
    // here.
    std::vector<ZipPart> parts = book.parts();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    for (auto& p : parts) {
        if (p.name == "xl/workbook.xml")
            p.content =
                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"" +
                rel +
                "\"><sheets><sheet name=\"Summary\" sheetId=\"2\" r:id=\"rId7\"/>"
                "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        if (p.name == "xl/_rels/workbook.xml.rels")
            p.content =
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" +
                rel +
                "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId7\" Type=\"" +
                rel +
                "/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
                "</Relationships>";
        if (p.name == "xl/worksheets/sheet1.xml")
            p.content = "<worksheet><sheetData><row>" + inline_cell("A1", "second") +
                        "</row></sheetData></worksheet>";
    }
    // Appended after the loop, because growing the vector inside it would invalidate the range-for
    // iterators and the reference p.
    parts.push_back({"xl/worksheets/sheet2.xml", "<worksheet><sheetData><row>" + inline_cell("A1", "first") +
                                                     "</row></sheetData></worksheet>"});
    ScratchFolder folder;
    fixture::write_zip(folder / "order.xlsx", parts);
    // Each sheet has a single row, which becomes the header, so the column name alone tells which
    // sheet was read.
    EXPECT_EQ(read_workbook(folder / "order.xlsx").columns(), std::vector<std::string>{"first"});
}

// No part name here matches its reference letter for letter. "/Book/Main.xml" is absolute and
// finds "book/main.xml". "Sheets/One%20Sheet.xml" is relative to the workbook's folder, so it
// resolves to "Book/Sheets/One Sheet.xml" and finds the upper-case part once %20 is decoded.
// "../book/strings.xml" climbs out of that folder and back. The relationships part itself is
// stored with backslashes.
TEST(ReadWorkbook, FindsPartsUnderAnyPrefixCaseSlashAndStrictNamespaces) {
    const std::string strict_rel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
    std::vector<ZipPart> parts{
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"a\" Type=\"" +
             strict_rel +
             "/officeDocument\" Target=\"/Book/Main.xml\"/>"
             "</Relationships>"},
        {"book/main.xml",
         "<x:workbook xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\" "
         "xmlns:q=\"" +
             strict_rel +
             "\"><x:sheets><x:sheet name=\"S\" sheetId=\"1\" q:id=\"s1\"/>"
             "</x:sheets></x:workbook>"},
        {"Book\\_rels\\Main.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"s1\" Type=\"" +
             strict_rel +
             "/worksheet\" Target=\"Sheets/One%20Sheet.xml\"/>"
             "<Relationship Id=\"s2\" Type=\"" +
             strict_rel +
             "/sharedStrings\" Target=\"../book/strings.xml\"/>"
             "</Relationships>"},
        {"BOOK/SHEETS/ONE SHEET.XML",
         "\xEF\xBB\xBF<x:worksheet xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><x:sheetData>"
         "<x:row><x:c t=\"s\"><x:v>0</x:v></x:c><x:c t=\"inlineStr\"><x:is><x:t><![CDATA[B & "
         "<b>]]></x:t></x:is></x:c>"
         "</x:row><x:row><x:c><x:v>7</x:v></x:c></x:row></x:sheetData></x:worksheet>"},
        {"book/strings.xml",
         "<x:sst xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\">"
         "<x:si><x:t>A</x:t></x:si></x:sst>"},
    };
    ScratchFolder folder;
    // The false turns deflate off, so this package also covers entries that are stored
    // uncompressed.
    fixture::write_zip(folder / "strict.xlsx", parts, false);
    DataTable t = read_workbook(folder / "strict.xlsx");
    // The first header comes from the shared strings and the second from a CDATA section, whose
    // "&" and "<b>" must come through as plain characters. The sheet part also opens with a byte
    // order mark, which must not upset the parse.
    EXPECT_EQ(t.columns(), (std::vector<std::string>{"A", "B & <b>"}));
    // The second row has one cell for two columns, hence the blank after the bar.
    EXPECT_EQ(shown(t), std::vector<std::string>{"7|"});
}

TEST(ReadWorkbook, DetectsDatesFromTheCellFormat) {
    struct Case {
        std::string format_code;  // empty: the built-in format `id`
        int id;
        std::string serial;
        std::string expected;
    };
    // Letters in quotes or in a colour tag do not make a date format, while [h] does. Serial 61.25
    // is 1 March 1900 because the 1900 system counts a 29 February that never existed as 60. Times
    // settle on the millisecond: 2958465.9999999 is 86399.99136 seconds into the last day and
    // shows .991. With 2958465.999999999 the rounding would reach midnight of the year 10000, so
    // the value stays a number.
    const std::vector<Case> cases{
        {"", 14, "45356", "2024-03-05 00:00:00"},
        {"", 22, "45356.6041666667", "2024-03-05 14:30:00"},  // shown to the millisecond
        {"", 22, "45356.60417", "2024-03-05 14:30:00.288000"},
        {"yyyy-mm-dd hh:mm", 164, "45356.5", "2024-03-05 12:00:00"},
        {"[$-409]mmmm d, yyyy", 164, "45356", "2024-03-05 00:00:00"},
        {"[Red]dd/mm/yy;@", 164, "1", "1900-01-01 00:00:00"},
        {"[h]:mm", 164, "61.25", "1900-03-01 06:00:00"},
        {"0.0&quot; d&quot;", 164, "45356", "45356"},
        {"#,##0.00\\ &quot;hrs&quot;", 164, "2.5", "2.5"},
        {"[$-F400]h:mm:ss\\ AM/PM", 164, "0.75", "1899-12-31 18:00:00"},
        {"", 2, "45356", "45356"},
        // The last day a date can show, and a serial past it that stays a number.
        {"", 22, "2958465.5", "9999-12-31 12:00:00"},
        {"", 22, "2958465.9999999", "9999-12-31 23:59:59.991000"},
        {"", 22, "2958465.999999999", "2958465.999999999"},
        {"", 14, "2958466", "2958466"},
    };
    for (const auto& c : cases) {
        HandMadeWorkbook book;
        // A built-in format needs no declaration. A custom one is declared under 164, the id that
        // the cases with a format code also carry.
        if (!c.format_code.empty())
            book.number_formats = "<numFmt numFmtId=\"164\" formatCode=\"" + c.format_code + "\"/>";
        // Cells choose a format by position in this list. Position 0 is the plain format, and the
        // number cell below passes 1 to get the format under test.
        book.cell_formats = {0, c.id};
        book.sheet_data =
            "<row>" + inline_cell("A1", "When") + "</row><row>" + number_cell("A2", c.serial, 1) + "</row>";
        DataTable t = read_made(book);
        // The format code and id are streamed because no trace is set in this loop, and without
        // them a failure would not tell which case it was.
        EXPECT_EQ(text_form(t.at(0, 0)), c.expected) << c.format_code << " " << c.id;
    }
}

// Serial 0 is the first day of 1904 here, and 43830 lands on 2024-01-01. The 1900 system reaches
// that same day at 45292, which is 1462 more, so a reader that ignored the flag would be about
// four years out.
TEST(ReadWorkbook, CountsDatesFrom1904WhenTheWorkbookSaysSo) {
    HandMadeWorkbook book;
    book.date1904 = true;
    book.cell_formats = {0, 14};
    book.sheet_data = "<row>" + inline_cell("A1", "When") + "</row><row>" + number_cell("A2", "0", 1) +
                      "</row><row>" + number_cell("A3", "43830", 1) + "</row>";
    EXPECT_EQ(shown(read_made(book)),
              (std::vector<std::string>{"1904-01-01 00:00:00", "2024-01-01 00:00:00"}));
}

// Cells and rows without a reference take the place after the one before them. B6 sits in a row
// that follows row 4 and so counts as row 5: its letter places the value, while its 6 is ignored,
// otherwise a second blank row would appear.
TEST(ReadWorkbook, PlacesSparseCellsAndKeepsOnlyTheBlankRowsBetweenValues) {
    HandMadeWorkbook book;
    book.sheet_data =
        "<row r=\"2\">" + inline_cell("A2", "a") + inline_cell("C2", "c") +
        "</row>"                                                                     // row 1 absent, B blank
        "<row r=\"3\"><c><v>1</v></c><c r=\"C3\"><v>3</v></c><c><v>4</v></c></row>"  // D follows C
        "<row r=\"4\"><c r=\"A4\" s=\"0\"/></row>"                                   // formatted, no value
        "<row><c r=\"B6\"><v>2</v></c></row>"                                        // row 5, no r
        "<row r=\"7\"></row><row r=\"9\"><c r=\"A9\" s=\"1\"/></row>";               // trailing blank rows
    DataTable t = read_made(book);
    // Row 2 is the first row present and gives the names. Columns without a header are named by
    // their position from 0, and column D exists only because a data row reaches it.
    EXPECT_EQ(t.columns(), (std::vector<std::string>{"a", "Unnamed: 1", "c", "Unnamed: 3"}));
    // Row 4 is kept as "|||" because a value follows it, while rows 7 and 9 vanish. The numbers
    // show as reals because each of their columns also has a blank.
    EXPECT_EQ(shown(t), (std::vector<std::string>{"1.0||3.0|4.0", "|||", "|2.0||"}));
}

// Some writers give a row once per cell, or their rows out of order: a spreadsheet program
// merges rows of the same number, in order, and sorts the rows by number.
TEST(ReadWorkbook, RepeatedAndReorderedRowsReadAsASpreadsheetProgramShowsThem) {
    // Emits one row element per call and merges nothing, so two calls with the same number yield
    // the repeated rows these cases need.
    auto row = [](int r, const std::string& cells) {
        return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
    };
    struct Case {
        const char* what;
        std::string sheet_data;
        std::vector<std::string> columns;
        std::vector<std::string> rows;
    };
    // Row numbers, not the order in the file, decide which row is the header. That matters for
    // "NA" and "N/A", which are kept as a name but read as empty in data, so the reader cannot
    // settle them until it knows which row comes first. In the last case the missing row 3 shows
    // as "" between rows 2 and 4.
    const std::vector<Case> cases{
        {"one row element per cell",
         row(1, inline_cell("A1", "Name")) + row(1, inline_cell("B1", "Qty")) +
             row(2, inline_cell("A2", "a")) + row(2, number_cell("B2", "5")) +
             row(3, inline_cell("A3", "b")) + row(3, number_cell("B3", "6")),
         {"Name", "Qty"},
         {"a|5", "b|6"}},
        {"rows out of order",
         row(3, inline_cell("A3", "x")) + row(1, inline_cell("A1", "Name")) + row(2, inline_cell("A2", "y")),
         {"Name"},
         {"y", "x"}},
        {"the header row comes last: its no-value text stays a name, the data row's reads as empty",
         row(2, inline_cell("A2", "N/A") + number_cell("B2", "1")) +
             row(1, inline_cell("A1", "NA") + inline_cell("B1", "B")),
         {"NA", "B"},
         {"|1"}},
        {"the same cell given twice: the later one stands",
         row(1, inline_cell("A1", "Name")) + row(2, number_cell("A2", "1")) + row(2, number_cell("A2", "2")),
         {"Name"},
         {"2"}},
        {"blank rows between stay once the rows are sorted",
         row(1, inline_cell("A1", "Name")) + row(4, inline_cell("A4", "late")) +
             row(2, inline_cell("A2", "early")),
         {"Name"},
         {"early", "", "late"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandMadeWorkbook book;
        book.sheet_data = c.sheet_data;
        const DataTable t = read_made(book);
        EXPECT_EQ(t.columns(), c.columns);
        EXPECT_EQ(shown(t), c.rows);
    }
}

// An ISO date text rounds to the microsecond, as a serial of the same instant does.
TEST(ReadWorkbook, IsoDateTextsRoundToTheMicrosecond) {
    // In the first case .9999998 rounds up to a whole second, and the carry must run through
    // minutes and hours into the next day. A seventh digit of 4 rounds down and 5 rounds up. The Z
    // suffix is accepted and does not shift the time.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"2024-03-05T23:59:59.9999998", "2024-03-06 00:00:00"},
        {"2024-03-05T10:00:00.1234564", "2024-03-05 10:00:00.123456"},
        {"2024-03-05T10:00:00.1234565", "2024-03-05 10:00:00.123457"},
        {"2024-03-05T10:00:00.25Z", "2024-03-05 10:00:00.250000"},
    };
    for (const auto& [iso, expected] : cases) {
        SCOPED_TRACE(iso);
        HandMadeWorkbook book;
        book.sheet_data = "<row>" + inline_cell("A1", "When") + "</row><row><c r=\"A2\" t=\"d\"><v>" + iso +
                          "</v></c></row>";
        EXPECT_EQ(shown(read_made(book)), std::vector<std::string>{expected});
    }
}

// Spreadsheets of other kinds, whatever their names, are named for what they are.
TEST(ReadWorkbook, OtherKindsOfSpreadsheetAreNamedForWhatTheyAre) {
    ScratchFolder folder;
    // Both helpers return the path they wrote, so the case list below can build its files in
    // place. All of them exist before the first read starts.
    auto zip_of = [&](const std::string& name, const std::vector<ZipPart>& parts) {
        fixture::write_zip(folder / name, parts);
        return folder / name;
    };
    auto raw = [&](const std::string& name, const std::string& bytes) {
        fixture::write_text(folder / name, bytes);
        return folder / name;
    };
    // The main document relationship points at a .bin part, the mark of a binary workbook inside
    // an otherwise ordinary package.
    const std::string rels =
        "<Relationships><Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>";
    struct Case {
        std::filesystem::path path;
        std::string says;
    };
    // The misleading extensions are the point, since the contents must decide. An OpenDocument
    // text gets the general message, as only the spreadsheet type is named as .ods. Byte strings
    // holding zeros are built with an explicit length, because a plain literal would be cut at the
    // first zero.
    const std::vector<Case> cases{
        {zip_of("binary.xlsx", {{"_rels/.rels", rels}, {"xl/workbook.bin", std::string("\x83\x01\x00", 3)}}),
         "is an Excel binary workbook (.xlsb), which Tallyport does not read; open it in Excel and save it "
         "as "
         ".xlsx."},
        {zip_of("open.xlsx", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                              {"content.xml", "<office:document-content/>"}}),
         "is an OpenDocument spreadsheet (.ods), which Tallyport does not read"},
        {zip_of("letter.xlsx", {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                {"content.xml", "<office:document-content/>"}}),
         "is not an Excel workbook (.xlsx)"},
        {raw("flat.xlsx",
             "<?xml version=\"1.0\"?>\n<office:document office:mimetype="
             "\"application/vnd.oasis.opendocument.spreadsheet\"></office:document>"),
         "is a flat OpenDocument spreadsheet (.fods), which Tallyport does not read"},
        {raw("export.xlsx", "\xEF\xBB\xBFTicket;Qty\r\n1;2\r\n"), "is a CSV text file"},
        {raw("old.xls", std::string("\x09\x02\x06\x00\x00\x00\x10\x00\x00\x00", 10)),
         "is an Excel 2.x-4.x file; open it in Excel and save it as .xlsx."},
    };
    for (const Case& c : cases) {
        try {
            read_workbook(c.path);
            // Reached only when no exception was thrown. An exception of another type is not
            // caught here and goes to the test framework.
            ADD_FAILURE() << c.path << " read without an error";
        } catch (const Error& e) {
            // Searching backwards from position 0 can match only at the very start, so this
            // requires the message to open with the quoted path.
            EXPECT_EQ(std::string(e.what()).rfind("The file \"" + c.path.string() + "\" ", 0), 0u)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// The second "Qty" would naturally become "Qty.1", but column C already has that name in writing,
// so it moves on to "Qty.2" and the last one to "Qty.3". " qty" differs by a space and by case and
// is left alone.
TEST(ReadWorkbook, RenamesEmptyAndRepeatedHeadersWithoutTakingAWrittenName) {
    HandMadeWorkbook book;
    book.sheet_data = "<row>" + inline_cell("A1", "Qty") + inline_cell("B1", "Qty") +
                      inline_cell("C1", "Qty.1") + inline_cell("E1", "Qty") + inline_cell("F1", " qty") +
                      "</row><row>" + number_cell("A2", "1") + number_cell("F2", "6") + "</row>";
    EXPECT_EQ(read_made(book).columns(),
              (std::vector<std::string>{"Qty", "Qty.2", "Qty.1", "Unnamed: 3", "Qty.3", " qty"}));
}

// Column kinds as an export written by libxlsxwriter gives them.
TEST(ReadWorkbook, SettlesColumnKindsOverTheWholeColumn) {
    ScratchFolder folder;
    const auto path = folder / "kinds.xlsx";
    lxw_workbook* wb = workbook_new(path.string().c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    const char* names[] = {"Whole", "WithBlank", "Mixed", "OneText", "PO", "Padded"};
    // libxlsxwriter counts rows and columns from 0, so row 0 is the header and rows 1 and 2 hold
    // the data.
    for (int c = 0; c < 6; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), names[c], nullptr);
    worksheet_write_number(ws, 1, 0, 12345, nullptr);
    worksheet_write_number(ws, 2, 0, 7, nullptr);
    // Row 2 of this column is deliberately never written. That blank is what turns a column of
    // whole numbers into a real one.
    worksheet_write_number(ws, 1, 1, 12345, nullptr);
    worksheet_write_number(ws, 1, 2, 1, nullptr);
    worksheet_write_number(ws, 2, 2, 2.5, nullptr);
    worksheet_write_number(ws, 1, 3, 12345, nullptr);
    worksheet_write_string(ws, 2, 3, "A-7", nullptr);
    worksheet_write_string(ws, 1, 4, "N/A", nullptr);
    worksheet_write_string(ws, 2, 4, "007", nullptr);
    // The trailing space makes this different from the "N/A" in the column before it, and it stays
    // text. So does "n.a." in the next row.
    worksheet_write_string(ws, 1, 5, "N/A ", nullptr);
    worksheet_write_string(ws, 2, 5, "n.a.", nullptr);
    // Closing is what writes the file, and it also frees the workbook and its sheets, so wb and ws
    // must not be used afterwards. ASSERT stops the test here, as there would be nothing sound to
    // read.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    DataTable t = read_workbook(path);
    // The same 12345 shows three ways: whole in a column of whole numbers, "12345.0" beside a
    // blank, and whole again beside a text.
    EXPECT_EQ(shown(t), (std::vector<std::string>{"12345|12345.0|1.0|12345||N/A ", "7||2.5|A-7|7.0|n.a."}));
    EXPECT_EQ(t.column_kind(0), ColumnKind::Integer);
    EXPECT_EQ(t.column_kind(1), ColumnKind::Real);
    EXPECT_EQ(t.column_kind(2), ColumnKind::Real);
    EXPECT_EQ(t.column_kind(3), ColumnKind::Mixed);
    // A mixed column does not convert its numbers, so the integer next to "A-7" keeps its own
    // type.
    EXPECT_TRUE(t.at(0, 3).is_integer());
    EXPECT_EQ(t.column_kind(4), ColumnKind::Real);  // "N/A" is no value; "007" reads as 7
    EXPECT_EQ(t.column_kind(5), ColumnKind::Mixed);
}

// A sheet without rows is a valid input and gives an empty table. It is not one of the failures
// listed in the next test.
TEST(ReadWorkbook, ReadsAnEmptySheetAsATableWithoutColumns) {
    HandMadeWorkbook book;
    DataTable t = read_made(book);
    EXPECT_EQ(t.column_count(), 0u);
    EXPECT_EQ(t.row_count(), 0u);
}

// Every failure is an Error whose message names the file and says why.
TEST(ReadWorkbook, FailsWithAMessageNamingTheFileAndTheCause) {
    ScratchFolder folder;
    // The strings argument fills the shared string table and may be left out by cases whose cells
    // do not refer to it.
    auto hand_made = [&](const std::string& name, const std::string& sheet_data,
                         const std::string& strings = "") {
        HandMadeWorkbook book;
        book.sheet_data = sheet_data;
        book.shared_strings = strings;
        book.write(folder / name);
        return folder / name;
    };
    auto raw = [&](const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed on for reading.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    };
    auto zip_of = [&](const std::string& name, const std::vector<ZipPart>& parts, bool deflate = true) {
        fixture::write_zip(folder / name, parts, deflate);
        return folder / name;
    };

    // Stored entries whose compression method is then changed to one no reader knows.
    auto odd_method = zip_of("method.xlsx", HandMadeWorkbook{}.parts(), false);
    {
        // A zip states the method twice for each entry: at offset 8 of the local header and at
        // offset 10 of the central directory record. Both are changed so the two agree, whichever
        // a reader consults. Searching on from at + 1 finds the next record.
        std::string bytes = fixture::read_text(odd_method);
        for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
             at = bytes.find("PK\x03\x04", at + 1))
            bytes[at + 8] = 99;
        for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
             at = bytes.find("PK\x01\x02", at + 1))
            bytes[at + 10] = 99;
        // Overwrites the file of the same name, so odd_method now leads to the altered bytes.
        raw("method.xlsx", bytes);
    }

    struct Case {
        std::filesystem::path path;
        std::string cause;
    };
    // The causes tell apart files that are no workbook at all from those that begin like one and
    // then break off or contradict themselves. The limit cases go one past the edge: row 1048577
    // and column XFE, with the message naming the last allowed row or column. In index.xlsx the
    // table has one string and the cell asks for number 5.
    const std::vector<Case> cases{
        {folder / "missing.xlsx", "does not exist"},
        {raw("text.xlsx", "Order,Total\n1,2\n"), "is a CSV text file"},
        {raw("binary.xlsx", std::string("\x01\x02\x03\x04", 4)), "is not an Excel workbook (.xlsx)"},
        {raw("short.xlsx", "P"), "is not an Excel workbook (.xlsx)"},
        {raw("old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0')),
         "damaged"},
        {raw("truncated.xlsx", std::string("PK\x03\x04", 4) + std::string(40, 'x')), "damaged"},
        {zip_of("document.xlsx", {{"word/document.xml", "<document/>"}}), "is not an Excel workbook (.xlsx)"},
        {hand_made("broken.xlsx", "<row><c><v>1</v></row>"), "damaged"},
        {hand_made("unclosed.xlsx", "<row><c><v>1</v></c></row><row>"), "damaged"},
        {hand_made("entity.xlsx", "<row>" + inline_cell("A1", "&bogus;") + "</row>"), "damaged"},
        {hand_made("utf8.xlsx", "<row>" + inline_cell("A1", "caf\xE9") + "</row>"), "not valid UTF-8"},
        {hand_made("sst.xlsx", "<row><c t=\"s\"><v>0</v></c></row>", "<si><t>\xFF</t></si>"),
         "not valid UTF-8"},
        {hand_made("index.xlsx", "<row><c t=\"s\"><v>5</v></c></row>", "<si><t>a</t></si>"), "shared string"},
        {hand_made("row.xlsx", "<row r=\"1048577\"><c><v>1</v></c></row>"), "row 1048576"},
        {hand_made("column.xlsx", "<row><c r=\"XFE1\"><v>1</v></c></row>"), "column XFD"},
        {hand_made(
             "deep.xlsx", "<row><c><v>" +
                              [] {
                                  std::string s;
                                  // The 300 elements are never closed, so the input is malformed
                                  // as well. The message must still name the depth as the cause,
                                  // which means noticing it while the elements are being opened.
                                  for (int i = 0; i < 300; ++i) s += "<x>";
                                  return s;
                              }() +
                              "</v></c></row>"),
         "nested too deeply"},
        {odd_method, "compression method"},
        {zip_of("nosheet.xlsx", {{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}), "no worksheet"},
    };
    for (const auto& c : cases) {
        try {
            read_workbook(c.path);
            ADD_FAILURE() << c.path << " read without an error";
        } catch (const Error& e) {
            const std::string message = e.what();
            // Looser than the prefix check for other kinds of spreadsheet: the path may stand
            // anywhere in the message.
            EXPECT_NE(message.find(c.path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.cause), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace tallyport
