// The short way the sheet reader takes through cells in their plainest form must give what the
// general XML path gives; the rearranging of ragged rows and the one-pass kind rule likewise.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/table/data_table.h"
#include "engine/table/error.h"
#include "engine/table/read_limits.h"
#include "engine/xlsx/read_workbook.h"
#include "engine/xlsx/sheet_reader.h"
#include "support/pool_threads.h"
#include "support/run_fixture.h"
#include "support/xlsx_fixture.h"

namespace tallyport {
namespace {

using fixture::HandMadeWorkbook;
using fixture::ScratchFolder;

// Most tests here read one sheet twice, as written and after general_only has altered its tags
// through this function, and require the same outcome. read_sheet turns each read into an Outcome,
// either the whole table as strings or the error text, so damage can be compared in the same way
// as data. The search goes on behind the inserted text, because that text may contain `from`
// again, as "<c  " contains "<c ", and would otherwise be replaced without end. `from` must not be
// empty.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The same cells and rows as XML the short way refuses (a second blank inside every cell's and
// row's start tag, a blank inside a row's end tag), so that they are read by the general path.
std::string general_only(const std::string& sheet_data) {
    std::string general = replaced(replaced(sheet_data, "<c ", "<c  "), "<c>", "<c >");
    return replaced(replaced(replaced(general, "<row ", "<row  "), "<row>", "<row >"), "</row>", "</row >");
}

// Every cell as kind and text form, row by row, and the column kinds: all the table says.
std::vector<std::string> everything_in(const DataTable& t) {
    // The list opens with one "name:kind" entry per column and goes on with one entry per data
    // row, so its size is columns plus rows. A cell reads as "kind=text|" with the kind as its
    // enum number, for example "2=2.5|" for a real.
    std::vector<std::string> out;
    for (size_t c = 0; c < t.column_count(); ++c)
        out.push_back(t.columns()[c] + ":" + std::to_string(int(t.column_kind(c))));
    for (size_t r = 0; r < t.row_count(); ++r) {
        std::string line;
        for (const CellValue& v : t.row(r)) line += std::to_string(int(v.kind())) + "=" + text_form(v) + "|";
        out.push_back(line);
    }
    return out;
}

// One of the two members is filled: `table` after a read that worked, `error` after one that
// threw.
struct Outcome {
    std::vector<std::string> table;
    std::string error;
};

// Both reads of a comparison go through here, so they share shared strings and styles and differ
// only in the XML handed in.
Outcome read_sheet(const std::string& sheet_data, const std::string& shared_strings) {
    ScratchFolder folder;
    HandMadeWorkbook book;
    book.sheet_data = sheet_data;
    book.shared_strings = shared_strings;
    book.cell_formats = {0, 14};  // style 1 is a date
    book.write(folder / "book.xlsx");
    try {
        return {everything_in(read_workbook(folder / "book.xlsx")), {}};
    } catch (const Error& e) {
        std::string message = e.what();
        // Each read has its own scratch folder, so the full paths would make equal messages
        // differ. A message that lacks the file name makes substr throw, which fails the test as
        // well.
        return {{}, message.substr(message.find("book.xlsx"))};  // without the scratch folder
    }
}

// Cells refer to these by position: 0 is Name, 1 Qty, 2 n/a, 3 the empty text and 4 the text 12.
// An index from 5 on is therefore out of range.
const std::string kStrings =
    "<si><t>Name</t></si><si><t>Qty</t></si><si><t>n/a</t></si><si><t></t></si>"
    "<si><t>12</t></si>";

TEST(PlainCells, ReadAsTheGeneralPathReadsThem) {
    const std::vector<std::string> sheets = {
        // Ragged rows: a short header, rows longer and shorter than it, gaps, blank rows.
        "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\" t=\"s\"><v>2</v></c><c "
        "r=\"D3\"><v>2.5</v></c></row>"
        "<row r=\"5\"><c r=\"C5\" s=\"1\"><v>45579.25</v></c></row>"
        "<row r=\"6\"><c r=\"A6\" t=\"s\"><v>3</v></c><c r=\"B6\"/><c r=\"C6\" s=\"1\"></c></row>"
        "<row r=\"7\"><c r=\"A7\"><v>7</v></c></row>",
        // Rows whose number is not their first attribute, comes twice, has a prefix or is missing.
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): each sheet is one literal over lines
        "<row r=\"1\"><c t=\"s\"><v>0</v></c></row><row spans=\"1:2\" r=\"3\"><c><v>1</v></c></row>"
        "<row x:r=\"5\" r=\"4\"><c><v>2</v></c></row><row><c><v>3</v></c></row>"
        "<row r=\"8\" r=\"7\"><c><v>4</v></c></row><row r=\"10\"/><row r=\"11\"><c><v>5</v></c></row>",
        // Cells without references, booleans, errors, texts that read as numbers, empty values.
        "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>"
        "<row><c t=\"b\"><v>1</v></c><c t=\"s\"><v>4</v></c></row>"
        "<row><c t=\"e\"><v>#N/A</v></c><c t=\"str\"><v>13</v></c></row>"
        "<row><c t=\"b\"><v>false</v></c><c><v></v></c></row>"
        "<row><c t=\"inlineStr\"><v>5</v></c><c t=\"d\"><v>2024-03-05T10:00:00</v></c></row>",
        // Values the short way leaves to the general path, between plain ones.
        "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>"
        "<row><c t=\"str\"><v>a &amp; b</v></c><c><v> 5 </v></c></row>"
        "<row><c t=\"str\"><f>A1</f><v>x</v></c><c t=\"inlineStr\"><is><t>6</t></is></c></row>"
        "<row><c r=\"A4\" t=\"str\"><v>line\r\nend</v></c><c r=\"B4\" cm=\"1\" t=\"n\"><v>7</v></c></row>",
        // Inline strings as a streaming writer writes every text, and the forms of them, or of
        // <is> in other cells, that only the general path may read.
        "<row><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c><c r=\"B1\" "
        "t=\"inlineStr\"><is><t>Qty</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>Note</t></is></c><c r=\"D1\" "
        "t=\"inlineStr\"><is><t>n/a</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>caf\xC3\xA9 Gate 7</t></is></c>"
        "<c r=\"B2\" t=\"inlineStr\"><is><t>12</t></is></c><c r=\"C2\" t=\"inlineStr\"><is><t></t></is></c>"
        "<c r=\"D2\" t=\"inlineStr\"><is><t>n/a</t></is></c></row>"
        "<row><c t=\"inlineStr\"><is><t> padded </t></is></c><c><is><t>5</t></is></c>"
        "<c t=\"s\"><is><t>1</t></is></c><c t=\"str\"><is><t>x</t></is></c></row>"
        "<row><c t=\"inlineStr\"><is><t>a &amp; b</t></is></c><c t=\"inlineStr\"><is><t "
        "xml:space=\"preserve\"> y </t></is></c>"
        "<c t=\"inlineStr\"><is><r><t>rich</t></r><r><t> runs</t></r></is></c>"
        "<c t=\"inlineStr\"><is><t>base</t><rPh><t>ph</t></rPh></is></c></row>"
        "<row><c t=\"inlineStr\"><is><t>line\r\nend</t></is></c><c t=\"inlineStr\" "
        "s=\"1\"><is><t>45579</t></is></c>"
        "<c t=\"inlineStr\"><is><t/></is></c><c t=\"inlineStr\"></c></row>",
    };
    for (const std::string& sheet : sheets) {
        SCOPED_TRACE(sheet);
        const Outcome plain = read_sheet(sheet, kStrings);
        const Outcome general = read_sheet(general_only(sheet), kStrings);
        EXPECT_EQ(plain.error, "");
        EXPECT_EQ(plain.table, general.table);
    }
}

TEST(PlainCells, TextsOfEveryLengthWithAnEntityOrALineEndAnywhereReadAlike) {
    // The short way searches a text eight bytes at a time: what ends or marks it may fall on any
    // byte of a word, and a text may end short of one.
    std::string sheet = "<row><c t=\"inlineStr\"><is><t>Name</t></is></c><c t=\"s\"><v>1</v></c></row>";
    for (size_t length = 0; length <= 19; ++length)
        for (size_t at = 0; at <= length; ++at)
            for (const char* mark : {"", "&amp;", "\r\n", "\xC3\xA9"}) {
                std::string text = std::string(at, 'a') + mark + std::string(length - at, 'b');
                sheet += "<row><c t=\"inlineStr\"><is><t>" + text + "</t></is></c><c><v>" +
                         std::to_string(length * 100 + at) + "." + std::string(length % 7, '5') +
                         "</v></c></row>";
            }
    const Outcome plain = read_sheet(sheet, kStrings);
    EXPECT_EQ(plain.error, "");
    EXPECT_TRUE(plain.table == read_sheet(general_only(sheet), kStrings).table);
}

TEST(PlainCells, SharedStringsReadAsTheGeneralPathReadsThem) {
    // Twelve entries, one per column of the row built below. They mix plain entries with ones that
    // have attributes, entities, escapes, several runs or phonetic text.
    const std::string strings =
        "<si><t>Name</t></si><si><t xml:space=\"preserve\"> two  blanks </t></si><si><t>a &amp; b</t></si>"
        "<si><t></t></si><si><t/></si><si><t>n/a</t></si><si><r><t>rich</t></r><r><t> runs</t></r></si>"
        "<si><t>line\r\nend</t></si><si><t>_x000D_ and _x005F_</t></si><si><t>12</t><rPh><t>x</t></rPh></si>"
        "<si><t xml:lang=\"en\">other</t></si><si><t>caf\xC3\xA9</t></si>";
    std::string row = "<row>";
    for (int i = 0; i < 12; ++i) row += "<c t=\"s\"><v>" + std::to_string(i) + "</v></c>";
    row += "</row>";
    // The same row serves as header and as data, so each string is read both as a column name and
    // as a cell value.
    const std::string sheet = row + row;
    const Outcome plain = read_sheet(sheet, strings);
    EXPECT_EQ(plain.error, "");
    // Here the blank goes into the <si> tags and the sheet is left alone, so the two reads differ
    // only in how the shared strings are parsed.
    EXPECT_EQ(plain.table, read_sheet(sheet, replaced(strings, "<si>", "<si >")).table);
    // The damage is in a thirteenth entry that no cell refers to. The read must still be refused,
    // whichever way the entry is parsed.
    for (const std::string& damaged : {strings + "<si><t>\xFF</t></si>", strings + "<si><t>a</si>"}) {
        const Outcome refused = read_sheet(sheet, damaged);
        EXPECT_NE(refused.error, "");
        EXPECT_EQ(refused.error, read_sheet(sheet, replaced(damaged, "<si>", "<si >")).error);
    }
}

// The short way parses the usual number forms itself; every form must come out as from_chars
// reads it, to the last bit, as a plain number and under a date style.
TEST(PlainCells, NumbersReadAsTheGeneralPathReadsThemToTheLastBit) {
    // The list leans on the limits: 9007199254740992 is 2^53, and the next integer has no exact
    // double; -9223372036854775808 is the smallest 64-bit integer, and the 20-digit numbers no
    // longer fit one. Forms such as "-", "1.2.3" and "0x10" are not decimal numbers, and both ways
    // must treat them alike.
    const std::vector<std::string> forms = {
        "0",
        "-0",
        "-0.0",
        "007",
        "1.5",
        "-183.33",
        "0.1",
        "45579.25694444445",
        "84.79000000000001",
        "9007199254740992",
        "9007199254740993",
        "900719925474099.3",
        "0.000000000000000001",
        "123456789012345678",
        "1234567890123456789",
        "12345678901234567890",
        "99999999999999999999",
        "-9223372036854775808",
        "1.000000000000000001",
        "2.2250738585072014",
        ".5",
        "5.",
        "1e3",
        "-",
        "-.",
        "1.2.3",
        "0x10",
        "2958465.9999999",
    };
    // Row r of the table holds forms[r] in both columns, the first without a style and the second
    // with style 1, the date.
    std::string sheet = "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>";
    for (const std::string& form : forms)
        sheet += "<row><c><v>" + form + "</v></c><c s=\"1\"><v>" + form + "</v></c></row>";
    // read_sheet would not do here, since it gives text forms and two doubles may differ in a bit
    // that the text does not show. This returns the table itself.
    const auto read = [](const std::string& sheet_data) {
        ScratchFolder folder;
        HandMadeWorkbook book;
        book.sheet_data = sheet_data;
        book.shared_strings = kStrings;
        book.cell_formats = {0, 14};
        book.write(folder / "book.xlsx");
        return read_workbook(folder / "book.xlsx");
    };
    const DataTable plain = read(sheet), general = read(general_only(sheet));
    // Both counts are asserted because the loop indexes the two tables by the position in `forms`.
    ASSERT_EQ(plain.row_count(), forms.size());
    ASSERT_EQ(general.row_count(), forms.size());
    for (size_t r = 0; r < forms.size(); ++r)
        for (size_t c = 0; c < 2; ++c) {
            SCOPED_TRACE(forms[r] + (c ? " as a date" : ""));
            const CellValue &a = plain.at(r, c), &b = general.at(r, c);
            // The kinds must agree before the values are fetched, as the branches ask only `a` for
            // its kind and then read both cells by it.
            ASSERT_EQ(a.kind(), b.kind());
            if (a.is_real()) {
                const double x = a.as_real(), y = b.as_real();
                // Bit for bit, so that -0.0 and 0.0 differ; both come from the same parse.
                EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0)  // NOLINT(bugprone-suspicious-memory-comparison)
                    << x << " " << y;
            } else if (a.is_integer()) {
                EXPECT_EQ(a.as_integer(), b.as_integer());
            } else if (a.is_date_time()) {
                EXPECT_EQ(a.as_date_time(), b.as_date_time());
            } else if (a.is_text()) {
                EXPECT_EQ(a.as_text(), b.as_text());
            }
        }
}

TEST(PlainCells, RaggedRowsArePaddedInTheirPlaces) {
    // Row 1 is missing, so row 2 with its single cell in B becomes the header. The cell in D3
    // makes the table four columns wide, and all rows, the header included, have to be filled up
    // to that width.
    const Outcome out = read_sheet(
        "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"D3\"><v>2.5</v></c></row>"
        "<row r=\"5\"><c r=\"C5\"><v>4</v></c></row>"
        "<row r=\"6\"><c r=\"A6\"><v>6</v></c></row>",
        kStrings);
    ASSERT_EQ(out.error, "");
    // Asserted before indexing: entries 0 to 3 describe the columns, 4 to 7 the sheet's rows 3 to
    // 6.
    ASSERT_EQ(out.table.size(), 4u + 4u);           // four columns, four rows
    EXPECT_EQ(out.table[4], "2=1.0|0=|0=|2=2.5|");  // columns with gaps are real
    // Row 4 does not occur in the XML. It lies between rows that do, so it stays in the table as a
    // row of empty cells.
    EXPECT_EQ(out.table[5], "0=|0=|0=|0=|");
    EXPECT_EQ(out.table[6], "0=|0=|2=4.0|0=|");
    EXPECT_EQ(out.table[7], "2=6.0|0=|0=|0=|");
}

TEST(PlainCells, DamageIsReportedAlike) {
    const std::vector<std::string> sheets = {
        "<row><c><v>1</v></c></row><row><c><v>2</v></x></row>",
        "<row><c><v>1</v></c></row><row><b><c><v>2</v></c></row></b>",
        "<row><c><v>1</v></c></row><x:row><c><v>2</v></c></row>",
        "<row><c><v>1&amp</v></c></row>",
        "<row><c r=\"A1\" t=\"s\"><v>99</v></c></row>",
        "<row><c r=\"A1\"><v>1</v></c><c r=\"1A\"><v>2</v></c></row>",
        "<row><c r=\"XFE1\"><v>1</v></c></row>",
    };
    for (const std::string& sheet : sheets) {
        SCOPED_TRACE(sheet);
        const Outcome plain = read_sheet(sheet, kStrings);
        EXPECT_NE(plain.error, "");
        EXPECT_EQ(plain.error, read_sheet(general_only(sheet), kStrings).error);
    }
}

TEST(PlainCells, ASheetLargerThanTheReadBufferReadsAlike) {
    // Cells of every length cross the edges of the scanner's buffer at every offset.
    std::mt19937 random(7);
    std::string sheet = "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c></row>";
    for (int r = 2; r <= 15000; ++r) {
        sheet.append("<row r=\"").append(std::to_string(r)).append("\">");
        for (int c = 0; c < 3; ++c) {
            std::string ref(1, char('A' + c));
            ref += std::to_string(r);
            // The reference is captured by name and already set for this cell; the cases below
            // supply only the attributes and the value.
            const auto cell = [&](const char* attributes, const std::string& value) {
                sheet.append("<c r=\"").append(ref).append("\"").append(attributes).append("><v>");
                sheet.append(value).append("</v></c>");
            };
            switch (random() % 4) {
                case 0:
                    cell("", std::to_string(random() % 100000));
                    break;
                case 1:
                    cell(" s=\"1\"", std::to_string(45570 + random() % 10) + ".5");
                    break;
                case 2:
                    cell(" t=\"s\"", std::to_string(random() % 5));
                    break;
                default:
                    // Between 0 and 299 characters. The changing length shifts where the following
                    // tags fall in the buffer, and length 0 gives an empty <v> element.
                    cell(" t=\"str\"", std::string(random() % 300, 'x'));
                    break;
            }
        }
        sheet += "</row>";
    }
    // Makes sure the sheet is over 2 MiB, so that changes to the generator cannot quietly shrink
    // it to a size that tests nothing.
    ASSERT_GT(sheet.size(), 2u << 20);
    const Outcome plain = read_sheet(sheet, kStrings);
    ASSERT_EQ(plain.error, "");
    // Three columns, and rows 2 to 15000 as 14999 data rows.
    EXPECT_EQ(plain.table.size(), 3u + 14999u);
    // Compared inside EXPECT_TRUE so that a failure does not print two tables of this size.
    EXPECT_TRUE(plain.table == read_sheet(general_only(sheet), kStrings).table);
}

// A large sheet is cut into pieces whose rows are read on several threads; whatever the rows hold,
// wherever the cuts fall and however many threads there are, the table and any error are those
// of the general path.
// `rows` rows from row `first` on, a header of shared strings first when `first` is 1.
std::string varied_rows(std::mt19937& random, int rows, int first = 1) {
    // When `first` is 1 the header counts as one of the `rows`, and the loop starts at 2 to make
    // up for it. Otherwise no header is written and the loop makes all the rows.
    std::string sheet =
        first == 1
            ? "<row r=\"1\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>4</v></c></row>"
            : "";
    const auto pick = [&random](unsigned n) { return random() % n; };
    // Holds the number of the row before the next one, since the loop adds to it first. For
    // `first` = 50 it starts at 49, and the first row is 50, or 52 if a gap is drawn.
    int number = first == 1 ? 1 : first - 1;
    for (int r = first == 1 ? 2 : 1; r <= rows; ++r) {
        // A step of 3 skips two row numbers, which the reader has to account for as blank rows.
        number += pick(50) == 0 ? 3 : 1;  // now and then rows left out
        const std::string n = std::to_string(number);
        if (pick(200) == 0) sheet += "\n";
        if (pick(100) == 0) {
            // A row element without content: the number is used up but no cells follow.
            sheet += "<row r=\"" + n + "\"/>";
            continue;
        }
        // Besides the usual form there are rows without a number, rows with further attributes,
        // and rows whose r carries a prefix and so is not the plain r attribute.
        sheet += pick(300) == 0   ? "<row>"
                 : pick(20) == 0  ? "<row r=\"" + n + "\" spans=\"1:6\" x14ac:dyDescent=\"0.25\" ht=\"15\">"
                 : pick(500) == 0 ? "<row x:r=\"" + n + "\">"
                                  : "<row r=\"" + n + "\">";
        // Decided once per row: either all its cells from the loop carry a reference or none does.
        // Cells without one take the next place, so a gap in such a row moves the later cells to
        // the left.
        const bool implicit = pick(40) == 0;
        for (int c = 0; c < 6; ++c) {
            if (pick(8) == 0) continue;  // a gap
            const std::string ref = implicit ? "" : " r=\"" + std::string(1, char('A' + c)) + n + "\"";
            // Twelve equal chances: one for a date, three for shared strings, one for an empty
            // cell, one for an exponent or an inline text, one for a negative decimal, and the
            // remaining five for whole numbers.
            switch (pick(12)) {
                case 0:
                    sheet += "<c" + ref + " s=\"1\"><v>" + std::to_string(45000 + pick(900)) + ".25</v></c>";
                    break;
                case 1:
                case 2:
                case 3:
                    sheet += "<c" + ref + " t=\"s\"><v>" + std::to_string(pick(5)) + "</v></c>";
                    break;
                case 4:
                    sheet += "<c" + ref + "/>";
                    break;
                case 5:
                    sheet += pick(30) == 0 ? "<c" + ref + " t=\"str\"><v>x y</v></c>"
                                           : "<c" + ref + "><v>1e3</v></c>";
                    break;
                case 6:
                    sheet += "<c" + ref + "><v>-" + std::to_string(pick(100000)) + "." +
                             std::to_string(pick(100)) + "</v></c>";
                    break;
                default:
                    sheet += "<c" + ref + "><v>" + std::to_string(pick(1000000)) + "</v></c>";
                    break;
            }
        }
        // This cell comes after the others in the row and names column B again, so the reader has
        // to go back and settle which value holds.
        if (pick(400) == 0) sheet += "<c r=\"B" + n + "\"><v>7</v></c>";  // a place given again
        sheet += "</row>";
    }
    return sheet;
}

TEST(PlainCells, ASheetReadInPiecesReadsAlike) {
    std::mt19937 random(19);
    // Rows longer than a piece: no cut falls in them.
    std::string long_rows;
    for (int r = 100001; r <= 100003; ++r) {
        long_rows += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= 20; ++c)
            long_rows += "<c a=\"" + std::string(20000, 'a') + "\"><v>" + std::to_string(c) + "</v></c>";
        long_rows += "</row>";
    }
    const std::string rows = varied_rows(random, 13000);
    const std::vector<std::string> sheets = {
        rows,
        rows + long_rows + varied_rows(random, 2000, 100004),
        // Rows that go back: the sheet is arranged at the end, from wherever that begins.
        rows + varied_rows(random, 3000, 50),
    };
    for (const std::string& sheet : sheets) {
        ASSERT_GT(sheet.size(), 2u << 20);
        const Outcome general = read_sheet(general_only(sheet), kStrings);
        for (const size_t threads : fixture::POOL_THREADS) {
            SCOPED_TRACE(threads);
            const fixture::PoolThreads pool(threads);
            const Outcome plain = read_sheet(sheet, kStrings);
            EXPECT_EQ(plain.error, "");
            EXPECT_GT(plain.table.size(), 12000u);
            EXPECT_TRUE(plain.table == general.table);
        }
    }
}

// A damaged sheet read in pieces, at every size of the pool, fails as the general path fails.
void expect_damage_reported_alike_at_every_pool_size(const std::string& sheet) {
    const std::string general = read_sheet(general_only(sheet), kStrings).error;
    EXPECT_NE(general, "");
    for (const size_t threads : fixture::POOL_THREADS) {
        SCOPED_TRACE(threads);
        const fixture::PoolThreads pool(threads);
        EXPECT_EQ(read_sheet(sheet, kStrings).error, general);
    }
}

TEST(PlainCells, DamageFarIntoASheetReadInPiecesIsReportedAlike) {
    std::mt19937 random(23);
    const std::string rows = varied_rows(random, 13000);
    const std::string more = varied_rows(random, 300, 90001);
    ASSERT_GT(rows.size(), 2u << 20);
    for (const char* damage :
         {"<row r=\"90000\"><c r=\"A90000\"><v>1</v></c><c r=\"1A\"><v>2</v></c></row>",
          "<row r=\"90000\"><c r=\"A90000\" t=\"s\"><v>99</v></c></row>",
          "<row r=\"90000\"><c r=\"XFE90000\"><v>1</v></c></row>", "<row r=\"1048577\"><c><v>1</v></c></row>",
          "<row r=\"90000\"><c><v>1</v></c></rov>"}) {
        SCOPED_TRACE(damage);
        const std::string sheet = rows + damage + more;
        expect_damage_reported_alike_at_every_pool_size(sheet);
    }
}

// The texts a streaming writer writes into its cells, and the other forms an inline string's
// text may take, in rows enough for many pieces.
const std::vector<std::string> kInlineTexts = {
    "Complete",
    "Kowalczyk Construction",
    "Glass Lake Marine &amp; Docks",
    "caf&#233; &#x1F600; &lt;b&gt; &quot;q&quot; &apos;",
    "caf\xC3\xA9 Gate 7",
    "line_x000D_break_x005F_x",
    "n/a",
    "NULL",
    "",
    " padded ",
    "12",
    "&amp;",
};

std::string inline_rows(std::mt19937& random, int rows, int first) {
    std::string sheet;
    for (int r = first; r < first + rows; ++r) {
        const std::string n = std::to_string(r);
        sheet += "<row r=\"" + n + "\">";
        for (int c = 0; c < 6; ++c) {
            if (random() % 9 == 0) continue;  // a gap
            const std::string ref = " r=\"" + std::string(1, char('A' + c)) + n + "\"";
            const std::string& text = kInlineTexts[random() % kInlineTexts.size()];
            // Now and then <is> in a cell of another type: its text is not the cell's, and no piece
            // reads its row.
            const unsigned pick = random() % 400;
            if (r % 1500 == 0 && c == 0)
                sheet += "<c" + ref + " t=\"s\"><is><t>" + text + "</t></is></c>";
            else if (pick < 20)  // a style, as a date
                sheet += "<c" + ref + " s=\"1\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
            else if (pick < 60)  // a text distinct to its row
                sheet += "<c" + ref + " t=\"inlineStr\"><is><t>" + n + " Church Lane</t></is></c>";
            else if (pick < 100)
                sheet += "<c" + ref + "><v>" + n + "</v></c>";
            else
                sheet += "<c" + ref + " t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
        }
        sheet += "</row>";
    }
    return sheet;
}

TEST(PlainCells, InlineStringsReadInPiecesReadAlike) {
    std::mt19937 random(29);
    const std::string sheet =
        "<row r=\"1\"><c t=\"inlineStr\"><is><t>Name</t></is></c><c t=\"s\"><v>1</v></c></row>" +
        inline_rows(random, 7000, 2);
    ASSERT_GT(sheet.size(), 2u << 20);
    const Outcome general = read_sheet(general_only(sheet), kStrings);
    ASSERT_EQ(general.error, "");
    for (const size_t threads : fixture::POOL_THREADS) {
        SCOPED_TRACE(threads);
        const fixture::PoolThreads pool(threads);
        const Outcome plain = read_sheet(sheet, kStrings);
        EXPECT_EQ(plain.error, "");
        EXPECT_TRUE(plain.table == general.table);
    }
}

TEST(PlainCells, DamageInAnInlineStringFarIntoASheetIsReportedAlike) {
    std::mt19937 random(31);
    const std::string rows =
        "<row r=\"1\"><c t=\"inlineStr\"><is><t>Name</t></is></c></row>" + inline_rows(random, 2500, 2);
    const std::string more = inline_rows(random, 5000, 2503);
    ASSERT_GT(rows.size() + more.size(), 2u << 20);
    const std::string long_text(MAX_CELL_TEXT_CHARS + 1, 'x');
    for (const std::string& damage : {
             std::string("<c r=\"A2502\" t=\"inlineStr\"><is><t>caf\xE9</t></is></c>"),
             std::string("<c r=\"A2502\" t=\"inlineStr\"><is><t>a &nbsp; b</t></is></c>"),
             std::string("<c r=\"A2502\" t=\"inlineStr\"><is><t>a &#0; b</t></is></c>"),
             std::string("<c r=\"A2502\" t=\"inlineStr\"><is><t>a &#xD800; b</t></is></c>"),
             std::string("<c r=\"A2502\" t=\"inlineStr\"><is><t>a & b</t></is></c>"),
             std::string("<c r=\"A2502\" t=\"s\"><is><t>a &bad; b</t></is></c>"),
             std::string("<c r=\"1A\" t=\"inlineStr\"><is><t>a &bad; b</t></is></c>"),
             "<c r=\"A2502\" t=\"inlineStr\"><is><t>" + long_text + "</t></is></c>",
         }) {
        SCOPED_TRACE(damage.substr(0, 80));
        const std::string sheet = rows + "<row r=\"2502\">" + damage + "</row>" + more;
        expect_damage_reported_alike_at_every_pool_size(sheet);
    }
}

TEST(PlainCells, AColumnOfTextsThatSeldomRepeatReadsAsAnyOther) {
    // An address on every row: such a column's texts are kept apart from the others', read on
    // one thread or in pieces, and still checked as every text is.
    const auto cell = [](char column, int row, const std::string& text) {
        return std::string("<c r=\"") + column + std::to_string(row) + "\" t=\"inlineStr\"><is><t>" + text +
               "</t></is></c>";
    };
    const auto sheet = [&cell](const std::string& damage) {
        std::string rows = "<row r=\"1\">" + cell('A', 1, "Address") + cell('B', 1, "Status") + "</row>";
        for (int r = 2; r <= 20000; ++r) {
            const std::string address = r == 15000   ? "NULL"
                                        : r == 15001 ? "7 Church Lane"
                                        : r == 15002 ? "caf&#233;"
                                        : r == 16000 ? damage
                                                     : std::to_string(r) + " Church Lane";
            rows += "<row r=\"" + std::to_string(r) + "\">" + cell('A', r, address) +
                    cell('B', r, "Complete") + "</row>";
        }
        return rows;
    };
    ASSERT_GT(sheet("").size(), 2u << 20);  // read in pieces, with threads to spare
    for (const size_t threads : fixture::POOL_THREADS) {
        SCOPED_TRACE(threads);
        const fixture::PoolThreads pool(threads);
        const Outcome read = read_sheet(sheet("16000 Church Lane"), kStrings);
        ASSERT_EQ(read.error, "");
        ASSERT_EQ(read.table.size(), 2u + 19999u);
        EXPECT_EQ(read.table[2 + 5], "3=7 Church Lane|3=Complete|");
        EXPECT_EQ(read.table[2 + 14998], "0=|3=Complete|");  // a text that stands for no value
        EXPECT_EQ(read.table[2 + 14999], "3=7 Church Lane|3=Complete|");
        EXPECT_EQ(read.table[2 + 15000], "3=caf\xC3\xA9|3=Complete|");
        EXPECT_EQ(read.table[2 + 19998], "3=20000 Church Lane|3=Complete|");
        EXPECT_NE(read_sheet(sheet("caf\xE9"), kStrings).error.find("not valid UTF-8"), std::string::npos);
    }
}

TEST(PlainCells, RowsAfterTheFirstComeOutPaddedInEveryLayout) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        // In a grid the cells of all rows lie one after the other in `cells`, and row_ends holds
        // where each row stops. The first row may instead be kept apart in first_row; odd rounds
        // build that layout, even rounds the other.
        SheetGrid grid;
        grid.width = 1 + random() % 6;
        const size_t rows = 1 + random() % 8;
        const bool first_apart = round % 2 == 1;  // as the .xlsx reader holds it
        std::vector<std::vector<int64_t>> expected;
        for (size_t r = 0; r < rows; ++r) {
            // From 0 up to the full width, so empty rows and rows that need no padding both occur.
            const size_t length = random() % (grid.width + 1);
            std::vector<int64_t> row;
            // emplace() creates the first row's vector even if no cell follows, so an empty first
            // row still counts as a row.
            std::vector<CellValue>& into = first_apart && r == 0 ? grid.first_row.emplace() : grid.cells;
            for (size_t c = 0; c < length; ++c) {
                // The value tells its place: 203 belongs to row 2, column 3. A cell that lands
                // elsewhere is recognised by its number.
                row.push_back(int64_t(r * 100 + c));
                into.push_back(CellValue::integer(row.back()));
            }
            // A first row held apart gets no entry, since it adds nothing to `cells`; an entry for
            // it would count as one more, empty row.
            if (!(first_apart && r == 0)) grid.row_ends.push_back(grid.cells.size());
            if (r > 0) expected.push_back(row);
        }
        ASSERT_EQ(grid.row_count(), rows);
        // The result is one flat list in which each row takes exactly `width` cells, so cell c of
        // row r stands at r * width + c. A grid with a single row gives an empty list.
        const std::vector<CellValue> out = grid.take_rows_after_first();
        ASSERT_EQ(out.size(), expected.size() * grid.width);
        for (size_t r = 0; r < expected.size(); ++r)
            for (size_t c = 0; c < grid.width; ++c) {
                const CellValue& v = out[r * grid.width + c];
                if (c < expected[r].size())
                    EXPECT_TRUE(v.is_integer() && v.as_integer() == expected[r][c]);
                else
                    EXPECT_TRUE(v.is_empty()) << "round " << round << " row " << r << " column " << c;
            }
        // The grid has handed over its cells and counts no rows afterwards, not even the first
        // one.
        EXPECT_EQ(grid.row_count(), 0u);
    }
}

// The reader counts the kinds of a column's cells as it stores them; a sheet whose header comes
// last is arranged at the end, and its kinds are settled over every cell instead. Both must agree.
std::string header_last(const std::string& header, const std::string& rows) { return rows + header; }

TEST(SettleKindsForReading, CountedWhileReadingAsOverEveryCell) {
    const std::string header =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\"><v>5</v></c><c r=\"D1\" t=\"s\"><v>4</v></c><c r=\"E1\" t=\"s\"><v>0</v></c></row>";
    const std::vector<std::string> rows = {
        // A column given twice in its row counts once: the empty row 4 still makes A real.
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\"><v>2</v></c>"
        "<c r=\"A3\"><v>3</v></c></row><row r=\"4\"><c r=\"B4\"><v>9</v></c></row>"
        "<row r=\"5\"><c r=\"A5\"><v>4</v></c><c r=\"B5\"><v>8</v></c></row>",
        // A value given again as a text, or a text as a value.
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" "
        "t=\"s\"><v>0</v></c><c r=\"B2\"><v>7</v></c></row><row r=\"3\"><c r=\"A3\"><v>2</v></c>"
        "<c r=\"B3\"><v>6</v></c></row>",
        // Texts that stand for no value, texts that read as numbers, dates beside texts.
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>4</v></c>"
        "<c r=\"C2\" s=\"1\"><v>45579.5</v></c><c r=\"D2\" t=\"inlineStr\"><is><t>7.5</t></is></c>"
        "<c r=\"E2\" s=\"1\"><v>45579</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><v>5</v></c><c r=\"C3\" t=\"s\"><v>0</v></c>"
        "<c r=\"D3\"><v>2</v></c><c r=\"E3\" t=\"inlineStr\"><is><t>NULL</t></is></c></row>",
        // Every data cell numeric and present, texts among them; a column only the header fills.
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>4</v></c><c r=\"B2\"><v>1.5</v></c><c r=\"C2\"><v>1</v></c>"
        "</row><row r=\"3\"><c r=\"A3\"><v>13</v></c><c r=\"B3\" t=\"inlineStr\"><is><t> 12 </t></is>"
        "</c><c r=\"C3\"><v>2</v></c></row>",
    };
    for (const std::string& sheet : rows) {
        SCOPED_TRACE(sheet);
        const Outcome counted = read_sheet(header + sheet, kStrings);
        EXPECT_EQ(counted.error, "");
        EXPECT_EQ(counted.table, read_sheet(header_last(header, sheet), kStrings).table);
    }
}

TEST(SettleKindsForReading, CountedInPiecesAsOverEveryCell) {
    // Rows of many pieces, some of them given up by a piece partway (a column given again, a
    // formula's text) and read by the reader: their cells count once. Column A is empty in one
    // row only, so a cell counted twice would make it integer.
    std::string rows;
    for (int r = 2; r <= 30000; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\">";
        if (r != 17000) rows += "<c r=\"A" + n + "\"><v>" + n + "</v></c>";
        rows += "<c r=\"B" + n + "\" t=\"s\"><v>" + std::to_string(r % 5) + "</v></c>";
        if (r % 997 == 0) rows += "<c r=\"A" + n + "\"><v>1</v></c>";
        if (r % 1009 == 0) rows += "<c r=\"C" + n + "\" t=\"str\"><f>A1</f><v>x</v></c>";
        rows += "<c r=\"D" + n + "\"><v>" + (r % 3 ? n : n + ".5") + "</v></c></row>";
    }
    const std::string header =
        "<row r=\"1\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c>"
        "<c t=\"s\"><v>3</v></c></row>";
    ASSERT_GT(rows.size(), 2u << 20);
    const Outcome whole = read_sheet(header_last(header, rows), kStrings);
    ASSERT_EQ(whole.error, "");
    ASSERT_EQ(whole.table[0], "Name:1");  // column A: real, for its empty row
    for (const size_t threads : fixture::POOL_THREADS) {
        SCOPED_TRACE(threads);
        const fixture::PoolThreads pool(threads);
        const Outcome counted = read_sheet(header + rows, kStrings);
        EXPECT_EQ(counted.error, "");
        EXPECT_TRUE(counted.table == whole.table);
    }
}

TEST(SettleKindsForReading, DecidesEachColumnAsAWhole) {
    // The columns are named for what they hold, and each has two values that together decide its
    // kind.
    DataTable t({"whole", "text_whole", "mixed_numbers", "gaps", "dates", "texts", "empty"});
    const DateTime day = *DateTime::from_fields(2024, 3, 5);
    t.append_row(std::vector<CellValue>{CellValue::integer(1), CellValue::text("2"), CellValue::integer(3),
                                        CellValue::integer(4), CellValue::date_time(day),
                                        CellValue::text("a"), CellValue()});
    // The second row brings the deciding values: " 6 " with blanks around it still reads as a
    // whole number, "7.5" turns its column real, and the 8 beside the text "a" leaves that column
    // mixed.
    t.append_row(std::vector<CellValue>{CellValue::integer(5), CellValue::text(" 6 "), CellValue::text("7.5"),
                                        CellValue(), CellValue::date_time(day), CellValue::integer(8),
                                        CellValue()});
    t.settle_kinds_for_reading();
    // A gap turns whole numbers into reals, and a column without a single value is real as well.
    const std::vector<ColumnKind> kinds = {ColumnKind::Integer, ColumnKind::Integer,  ColumnKind::Real,
                                           ColumnKind::Real,    ColumnKind::DateTime, ColumnKind::Mixed,
                                           ColumnKind::Real};
    for (size_t c = 0; c < kinds.size(); ++c) EXPECT_EQ(t.column_kind(c), kinds[c]) << t.columns()[c];
    EXPECT_TRUE(t.at(1, 1).is_integer() && t.at(1, 1).as_integer() == 6);
    // The 3 was put in as an integer. Once "7.5" makes the column real, the values already there
    // are converted too.
    EXPECT_TRUE(t.at(0, 2).is_real() && t.at(0, 2).as_real() == 3.0);
    EXPECT_TRUE(t.at(1, 2).is_real() && t.at(1, 2).as_real() == 7.5);
    EXPECT_TRUE(t.at(0, 3).is_real() && t.at(1, 3).is_empty());
    // In a mixed column nothing is converted: the text stays a text and the integer an integer.
    EXPECT_TRUE(t.at(0, 5).is_text() && t.at(1, 5).is_integer());
}

TEST(SettleKindsForReading, DecidesEachColumnAsAWholeInALargeTable) {
    // A large table is gathered in parts, on several threads: the value that decides a column
    // may stand in any part.
    const size_t rows = 200000;
    const DateTime day = *DateTime::from_fields(2024, 3, 5);
    // The deciding value stands in the first row, just past the middle, or in the last row, so
    // that it is met by different parts of the gathering.
    for (const size_t odd_row : {size_t(0), rows / 2 + 1, rows - 1}) {
        SCOPED_TRACE(odd_row);
        DataTable t({"text_whole", "one_real", "one_word", "dates", "one_gap"});
        t.reserve_rows(rows);
        for (size_t r = 0; r < rows; ++r) {
            const bool odd = r == odd_row;
            // Four of the five columns would settle one way on their ordinary values alone; in
            // three of them the odd row's value has to change the outcome for the entire column.
            t.append_row(std::vector<CellValue>{CellValue::text(std::to_string(r)),
                                                odd ? CellValue::real(0.5) : CellValue::integer(int64_t(r)),
                                                odd ? CellValue::text("word") : CellValue::text("7"),
                                                CellValue::date_time(day),
                                                odd ? CellValue() : CellValue::integer(1)});
        }
        t.settle_kinds_for_reading();
        EXPECT_EQ(t.column_kind(0), ColumnKind::Integer);
        EXPECT_EQ(t.column_kind(1), ColumnKind::Real);
        EXPECT_EQ(t.column_kind(2), ColumnKind::Mixed);
        EXPECT_EQ(t.column_kind(3), ColumnKind::DateTime);
        EXPECT_EQ(t.column_kind(4), ColumnKind::Real);
        // Samples from both ends and the middle show that conversion reached the whole column. The
        // middle sample is row 100000, next to the odd row 100001 and not the odd row itself.
        for (const size_t r : {size_t(0), rows / 2, rows - 1}) {
            EXPECT_TRUE(t.at(r, 0).is_integer() && t.at(r, 0).as_integer() == int64_t(r));
            EXPECT_TRUE(t.at(r, 1).is_real());
            // Nearly all these texts are "7" and would read as numbers, yet a single "word"
            // anywhere must leave them all as texts.
            EXPECT_TRUE(t.at(r, 2).is_text());
            EXPECT_TRUE(r == odd_row ? t.at(r, 4).is_empty() : t.at(r, 4).is_real());
        }
    }
}

}  // namespace
}  // namespace tallyport
