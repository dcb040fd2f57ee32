// Reading CSV files: fields and quoting, the header, strict and lenient reads, column kinds,
// the encodings the accounting program writes, and the quick read of the first lines.
#include <gtest/gtest.h>

#include "engine/csv/read_csv.h"
#include "engine/csv_fixture.h"
#include "engine/table/error.h"

namespace tallyport {
namespace {

using Texts = std::vector<std::string>;

class ReadCsv : public testing::CsvFolderTest {
protected:
    // Each call overwrites the same list.csv, so a test that needs two files at once or checks the
    // name in a message calls write_bytes itself.
    DataTable read(const std::string& bytes, CsvRead mode = CsvRead::Strict) {
        return read_csv_table(write_bytes("list.csv", bytes), mode);
    }
    // The message of the read's failure; empty when it succeeds.
    std::string failure(const std::filesystem::path& path, CsvRead mode = CsvRead::Strict) {
        // Only Error is caught: an exception of another type leaves the helper and fails the test
        // instead of passing for a refusal.
        try {
            read_csv_table(path, mode);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }
    static Texts column(const DataTable& t, std::string_view name) {
        Texts out;
        for (size_t r = 0; r < t.row_count(); ++r) {
            const CellValue& v = t.at(r, name);
            // The marker tells an empty cell from one that holds text, so padding and no-value
            // texts can be checked in the same list as ordinary values.
            out.push_back(v.is_empty() ? "<empty>" : text_form(v));
        }
        return out;
    }
};

TEST_F(ReadCsv, QuotedFieldsWithCommasLineBreaksAndDoubledQuotes) {
    // Lines may end in either style within one file, while a line break inside quotes stays in the
    // value byte for byte. Blanks around an unquoted field are kept, and a quoted field with
    // nothing in it still reads as an empty cell.
    const DataTable t = read(
        "Customer ID,Name,Terms\r\n"
        "C1,\"Peak, Inc.\",\"2% 10, Net 30 Days\"\r\n"
        "C2,\"Two\r\nlines\",\"say \"\"hi\"\"\"\n"
        "C3, padded ,\"\"\n");
    EXPECT_EQ(t.columns(), (Texts{"Customer ID", "Name", "Terms"}));
    EXPECT_EQ(column(t, "Name"), (Texts{"Peak, Inc.", "Two\r\nlines", " padded "}));
    EXPECT_EQ(column(t, "Terms"), (Texts{"2% 10, Net 30 Days", "say \"hi\"", "<empty>"}));
}

TEST_F(ReadCsv, BlankLinesSkippedShortLinesPaddedNoValueTextsEmpty) {
    // No-value texts must match exactly: "N/A" becomes empty, but "N/A " with its trailing blank
    // and "n.a." stay text. The last line holds three empty fields, so unlike a blank line it
    // counts as a row, which makes four.
    const DataTable t = read(
        "\n\nA,B,C\n"
        "\n"
        "x\n"
        "N/A,N/A ,n.a.\n"
        "NULL,<NA>,#N/A\n"
        ",,\n");
    ASSERT_EQ(t.row_count(), 4u);
    EXPECT_EQ(column(t, "A"), (Texts{"x", "<empty>", "<empty>", "<empty>"}));
    EXPECT_EQ(column(t, "B"), (Texts{"<empty>", "N/A ", "<empty>", "<empty>"}));
    EXPECT_EQ(column(t, "C"), (Texts{"<empty>", "n.a.", "<empty>", "<empty>"}));
}

TEST_F(ReadCsv, EmptyAndRepeatedHeaderNamesAreMadeUnique) {
    // A name already in the header is not given out again: "Name.1" stands in the fourth column,
    // so the second "Name" skips to "Name.2" and the third gets "Name.3". The number in "Unnamed:
    // 1" is the column's position counted from zero.
    const DataTable t = read("Name,,Name,Name.1,Name\n1,2,3,4,5\n");
    EXPECT_EQ(t.columns(), (Texts{"Name", "Unnamed: 1", "Name.2", "Name.1", "Name.3"}));
}

TEST_F(ReadCsv, HeaderOnlyFileHasColumnsAndNoRows) {
    const DataTable t = read("\xEF\xBB\xBFItem ID,Description\r\n");
    EXPECT_EQ(t.columns(), (Texts{"Item ID", "Description"}));
    EXPECT_EQ(t.row_count(), 0u);
}

TEST_F(ReadCsv, ColumnKindsSettledOverTheWholeColumn) {
    std::string bytes = "Mixed,Numbers,WithBlank,Reals,Late\n00123,00123,5,1,1\n";
    // The rows that settle three of the columns come last, after 2000 that suggest another kind.
    // "A-7" makes Mixed keep "00123" as text with its zeros, the blank turns the integers of
    // WithBlank into reals, so 5 reads "5.0", and "x" keeps the 1 in Late from becoming "1.0".
    for (int i = 0; i < 2000; ++i) bytes += "7,45,6,2.5,2\n";
    bytes += "A-7,45,,3,x\n";
    const DataTable t = read(bytes);
    EXPECT_EQ(t.column_kind(t.column_index("Mixed")), ColumnKind::Mixed);
    EXPECT_EQ(t.at(0, "Mixed").as_text(), "00123");
    EXPECT_TRUE(t.at(1, "Mixed").is_text());
    EXPECT_EQ(t.column_kind(t.column_index("Numbers")), ColumnKind::Integer);
    EXPECT_EQ(t.at(0, "Numbers").as_integer(), 123);
    EXPECT_EQ(t.column_kind(t.column_index("WithBlank")), ColumnKind::Real);
    EXPECT_EQ(text_form(t.at(0, "WithBlank")), "5.0");
    EXPECT_EQ(text_form(t.at(0, "Reals")), "1.0");
    EXPECT_EQ(t.column_kind(t.column_index("Late")), ColumnKind::Mixed);
    EXPECT_EQ(text_form(t.at(0, "Late")), "1");
}

TEST_F(ReadCsv, StrictReadFailsOnALongLineNamingFileLineAndCounts) {
    const auto path = write_bytes("items.csv", "A,B\n1,2\n\n\"x\ny\",3\n4,5,6\n7,8\n");
    const std::string message = failure(path);
    EXPECT_NE(message.find("items.csv"), std::string::npos) << message;
    EXPECT_NE(message.find("line 6"), std::string::npos) << message;
    EXPECT_NE(message.find("3 fields"), std::string::npos) << message;
    EXPECT_NE(message.find("has 2"), std::string::npos) << message;

    const DataTable lenient = read_csv_table(path, CsvRead::Lenient);
    EXPECT_EQ(column(lenient, "A"), (Texts{"1", "x\ny", "7"}));
}

TEST_F(ReadCsv, UnreadableFilesFailNamingTheFile) {
    std::filesystem::create_directories(folder_ / "folder.csv");
    const std::filesystem::path cases[] = {
        folder_ / "missing.csv",
        folder_ / "folder.csv",
        write_bytes("empty.csv", ""),
        write_bytes("blank.csv", "\r\n\n\r\n"),
        write_bytes("binary.csv", std::string("A,B\n1,\0\n", 8)),
        write_bytes("unclosed.csv", "A,B\n1,\"never closed\n2,3\n"),
    };
    // Lenient mode forgives only lines with too many fields; each of these files must fail in both
    // modes.
    for (const auto& path : cases) {
        for (CsvRead mode : {CsvRead::Strict, CsvRead::Lenient}) {
            const std::string message = failure(path, mode);
            EXPECT_NE(message.find(path.filename().string()), std::string::npos) << path << ": " << message;
        }
    }
    // Uses the binary.csv written for the cases above. Its length was passed explicitly because a
    // plain literal would end at the zero byte.
    EXPECT_NE(failure(folder_ / "binary.csv").find("not a text file"), std::string::npos);
}

TEST_F(ReadCsv, Windows1252ListReadsLikeTheUtf8One) {
    // The literals are split after an escape because a following "a" or "B" is itself a hex digit
    // and would be taken into it.
    const std::string utf8 =
        "Customer ID,Customer Name\r\nPENA01,Pe\xC3\xB1"
        "a Construction\r\n"
        "OBR01,O\xE2\x80\x99"
        "Brien Excavating\r\n";
    // Here one byte stands for each special character: F1 for the n with tilde and 92 for the
    // curly apostrophe. Neither forms valid UTF-8 with what follows it, yet the table must equal
    // the one from the UTF-8 bytes.
    const std::string cp1252 =
        "Customer ID,Customer Name\r\nPENA01,Pe\xF1"
        "a Construction\r\n"
        "OBR01,O\x92"
        "Brien Excavating\r\n";
    // A leading mark is dropped also when the rest is not UTF-8, or it would join the first name.
    for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8, cp1252, "\xEF\xBB\xBF" + cp1252}) {
        const DataTable t = read(bytes);
        EXPECT_EQ(t.columns(), (Texts{"Customer ID", "Customer Name"}));
        EXPECT_EQ(column(t, "Customer Name"), (Texts{"Pe\xC3\xB1"
                                                     "a Construction",
                                                     "O\xE2\x80\x99"
                                                     "Brien Excavating"}));
    }
}

TEST_F(ReadCsv, Windows1252MapsEveryByte) {
    std::string bytes = "V\n";
    // One byte to a line, so row r holds byte 0x80 + r and a mismatch points to its byte. The five
    // bytes without a character of their own, 81, 8D, 8F, 90 and 9D, become the control characters
    // of the same number.
    for (int b = 0x80; b <= 0x9F; ++b) bytes += std::string(1, char(b)) + "\n";
    bytes += "\xFF\n";
    const DataTable t = read(bytes);
    const Texts expected = {
        "\u20AC", "\u0081", "\u201A", "\u0192", "\u201E", "\u2026", "\u2020", "\u2021", "\u02C6",
        "\u2030", "\u0160", "\u2039", "\u0152", "\u008D", "\u017D", "\u008F", "\u0090", "\u2018",
        "\u2019", "\u201C", "\u201D", "\u2022", "\u2013", "\u2014", "\u02DC", "\u2122", "\u0161",
        "\u203A", "\u0153", "\u009D", "\u017E", "\u0178", "\u00FF",
    };
    EXPECT_EQ(column(t, "V"), expected);
}

// Adds nothing to the fixture; it gives the quick read a suite name of its own and lets its tests
// compare with the full read.
class PeekCsv : public ReadCsv {};

TEST_F(PeekCsv, HeaderAndAtMostFiveDataLines) {
    std::string bytes = "Item ID,Description\n";
    // Each record covers two lines of the file, so the limit of five counts records. What follows
    // them would fail a strict read, and the peek succeeds only if it stops before judging it.
    for (int i = 0; i < 5; ++i) bytes += "I" + std::to_string(i) + ",\"line\nbreak\"\n";
    bytes += "bad,line,here\n";
    // These lines add 800,000 bytes, which puts the zero byte far beyond the records the peek
    // returns.
    for (int i = 0; i < 200000; ++i) bytes += "X,\xF1\n";
    bytes += std::string("\0", 1);
    const auto path = write_bytes("items.csv", bytes);
    const DataTable t = peek_csv_columns(path);
    EXPECT_EQ(t.columns(), (Texts{"Item ID", "Description"}));
    EXPECT_EQ(t.row_count(), 5u);
    // The full read reports the zero byte at the very end, not the overlong line that comes long
    // before it.
    EXPECT_NE(failure(path).find("not a text file"), std::string::npos);
}

TEST_F(PeekCsv, FailsLikeTheStrictReadWithinItsLines) {
    // This call also writes the a.csv that the next line peeks at, so the two must stay in this
    // order.
    EXPECT_NE(failure(write_bytes("a.csv", "A,B\n1,2,3\n")).find("line 2"), std::string::npos);
    EXPECT_THROW(peek_csv_columns(folder_ / "a.csv"), Error);
    EXPECT_THROW(peek_csv_columns(write_bytes("nul.csv", std::string("A\0,B\n", 5))), Error);
    EXPECT_THROW(peek_csv_columns(write_bytes("none.csv", "\n\n")), Error);
    EXPECT_THROW(peek_csv_columns(folder_ / "missing.csv"), Error);
    // A last line without a line break still counts, here as the header.
    const DataTable header_only = peek_csv_columns(write_bytes("h.csv", "Customer ID,Customer Name"));
    EXPECT_EQ(header_only.columns(), (Texts{"Customer ID", "Customer Name"}));
    // The peek decodes Windows-1252 as the full read does, so names look the same in both.
    const DataTable cp1252 = peek_csv_columns(write_bytes("c.csv",
                                                          "Name\nPe\xF1"
                                                          "a\n"));
    EXPECT_EQ(cp1252.at(0, "Name").as_text(),
              "Pe\xC3\xB1"
              "a");
}

}  // namespace
}  // namespace tallyport
