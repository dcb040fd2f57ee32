// Writing tables as CSV files: kinds settled over the values, text forms, quoting, line ends.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "csv_fixture.h"
#include "engine/csv/read_csv.h"
#include "engine/csv/write_csv.h"
#include "engine/table/error.h"
#include "support/pool_threads.h"

namespace tallyport {
namespace {

// Short makers for cells, which keep the tables of cells and expected bytes below readable.
CellValue I(int64_t v) { return CellValue::integer(v); }
CellValue R(double v) { return CellValue::real(v); }
CellValue T(std::string_view v) { return CellValue::text(v); }
// An empty cell. It is written as nothing, yet it still affects its column: an integer beside it
// is written as a real.
const CellValue E;

#ifdef _WIN32
// Ends of rows follow the platform, and the files are compared byte by byte, so expected text has
// to use this constant. Line breaks inside a cell are written as they are.
const std::string EOL = "\r\n";
#else
const std::string EOL = "\n";
#endif

class WriteCsv : public testing::CsvFolderTest {
protected:
    // Returns the raw bytes of the file, so line ends and quotes can be compared exactly. Every
    // call uses the same name, and a later call in a test replaces the earlier file.
    std::string written(std::vector<std::string> columns, std::vector<std::vector<CellValue>> rows) {
        DataTable table(std::move(columns));
        for (auto& row : rows) table.append_row(std::move(row));
        const auto path = folder_ / "out.csv";
        write_csv_table(table, path);
        return read_bytes(path);
    }
};

TEST_F(WriteCsv, IntegersInARealColumnAreWrittenAsReals) {
    struct Case {
        std::vector<CellValue> cells;
        std::string expected;
    };
    // A column's kind is settled over all its cells before any is written. 0 beside 12.5 or beside
    // an empty cell becomes "0.0"; beside a text, even an empty one, or a date it stays an
    // integer. Negative zero keeps its sign, and "007" stays as typed because it is text.
    const Case cases[] = {
        {{I(0), R(12.5)}, "V" + EOL + "0.0" + EOL + "12.5" + EOL},
        {{I(0), T("")}, "V" + EOL + "0" + EOL + EOL},
        {{I(0), E}, "V" + EOL + "0.0" + EOL + EOL},
        {{I(12345), I(-5)}, "V" + EOL + "12345" + EOL + "-5" + EOL},
        {{R(-0.0), R(1e16)}, "V" + EOL + "-0.0" + EOL + "1e+16" + EOL},
        {{I(7), T("007")}, "V" + EOL + "7" + EOL + "007" + EOL},
        {{CellValue::date_time(*DateTime::from_fields(2024, 3, 5, 14, 30)), I(3)},
         "V" + EOL + "2024-03-05 14:30:00" + EOL + "3" + EOL},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<CellValue>> rows;
        for (const auto& v : c.cells) rows.push_back({v});
        EXPECT_EQ(written({"V"}, rows), c.expected) << c.expected;
    }
}

TEST_F(WriteCsv, QuotesOnlyFieldsWithCommaQuoteOrLineBreak) {
    const std::string out = written({"Terms", "Name, Full", "Note"},
                                    {
                                        {T("2% 10, Net 30 Days"), T("  Ready Mix  "), T("say \"hi\"")},
                                        {T("a\nb"), T("c\rd"),
                                         T("Pe\xC3\xB1"
                                           "a")},
                                    });
    // Spaces at the ends of a field neither cause quotes nor get trimmed, and a lone carriage
    // return does cause them. Quotes inside a field are doubled, and headers follow the same rule
    // as cells. The literal is split before the last "a" because that letter is a hex digit and
    // would otherwise be read as part of the escape.
    EXPECT_EQ(out, "Terms,\"Name, Full\",Note" + EOL +
                       "\"2% 10, Net 30 Days\",  Ready Mix  ,\"say \"\"hi\"\"\"" + EOL +
                       "\"a\nb\",\"c\rd\",Pe\xC3\xB1"
                       "a" +
                       EOL);
}

// Whatever the field's length and wherever its one telling byte lies, it is quoted for a comma,
// a double quote, CR or LF and for nothing else (neighbouring bytes, UTF-8 bytes among them).
TEST_F(WriteCsv, QuotesFieldsByTheirBytesAtEveryPlace) {
    struct Byte {
        char c;
        bool quoted;
    };
    const Byte bytes[] = {{',', true},     {'"', true},     {'\r', true},    {'\n', true},
                          {'+', false},    {'-', false},    {'!', false},    {'#', false},
                          {'\v', false},   {'\f', false},   {'\x0e', false}, {'\x01', false},
                          {'\xAC', false}, {'\xA2', false}, {'\x8D', false}};
    std::vector<std::vector<CellValue>> rows;
    std::string expected = "V" + EOL;
    for (size_t length = 1; length <= 19; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (const Byte& b : bytes) {
                std::string text(length, 'a');
                text[at] = b.c;
                rows.push_back({T(text)});
                if (!b.quoted) {
                    expected += text + EOL;
                    continue;
                }
                std::string doubled = text;
                if (b.c == '"') doubled.insert(at, 1, '"');
                expected += "\"" + doubled + "\"" + EOL;
            }
        }
    }
    EXPECT_TRUE(written({"V"}, rows) == expected);
}

TEST_F(WriteCsv, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    // The old text is longer than the new, so bytes left over from it would show up in the
    // comparison.
    write_bytes("out.csv", "old contents that are longer than the new ones\n");
    EXPECT_EQ(written({"A"}, {{T("x")}}), "A" + EOL + "x" + EOL);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(WriteCsv, LargeTableRoundTripsThroughTheReader) {
    // Seven rows in eight or so would prove little if unquoted: the description with a comma must
    // be quoted, and it stands in every row whose number isn't a multiple of 7.
    DataTable table({"Invoice", "Amount", "Description"});
    for (int i = 0; i < 50000; ++i)
        table.append_row(std::vector<CellValue>{I(i), R(i * 0.25), T(i % 7 ? "Concrete, 4000 PSI" : "Fuel")});
    const auto path = folder_ / "big.csv";
    write_csv_table(table, path);
    const DataTable back = read_csv_table(path, CsvRead::Strict);
    // The lookups below need these rows, so a short table ends the test here.
    ASSERT_EQ(back.row_count(), 50000u);
    // The last row holds 49999 * 0.25 = 12499.75. Row 49998 leaves 4 when divided by 7, so it has
    // the text with the comma.
    EXPECT_EQ(text_form(back.at(49999, "Amount")), "12499.75");
    EXPECT_EQ(back.at(49998, "Description").as_text(), "Concrete, 4000 PSI");
    EXPECT_EQ(back.at(12345, "Invoice").as_integer(), 12345);
}

// A journal's rows repeat most cells of the row above (copies share their text), changing a few;
// over a file of several megabytes every row must still read as its own cells.
TEST_F(WriteCsv, RowsThatRepeatTheRowAboveAreWrittenWhole) {
    DataTable table({"Customer", "Line", "Amount", "Note", "Terms"});
    // Customer and most of the terms are copies of one cell. Every third row gets its terms from a
    // new cell with the same characters, so equal text is met both shared and separate.
    const CellValue customer = T("Ready Mix, Inc.");
    const CellValue terms = T("Net 30 Days");
    std::string expected = "Customer,Line,Amount,Note,Terms" + EOL;
    for (int64_t i = 0; i < 60000; ++i) {
        const int64_t invoice = i / 4;  // four rows an invoice
        const bool first_of_invoice = i % 4 == 0;
        // The first row of an invoice holds an integer 0, but the column also has reals, so it is
        // expected as "0.0".
        const CellValue amount = first_of_invoice ? I(0) : R(double(invoice % 97) + 0.25);
        const CellValue note = invoice % 5 == 0 ? E : T("say \"" + std::to_string(invoice) + "\"");
        table.append_row(
            std::vector<CellValue>{customer, I(i % 4), amount, note, i % 3 ? terms : T("Net 30 Days")});
        // The expected line is put together by hand. For i = 6 the invoice is 1 and the line is 2,
        // which gives "Ready Mix, Inc." in quotes, then 2, 1.25, "say ""1""" and Net 30 Days.
        expected += "\"Ready Mix, Inc.\"," + std::to_string(i % 4) + "," +
                    (first_of_invoice ? std::string("0.0") : real_text_form(double(invoice % 97) + 0.25)) +
                    "," +
                    (invoice % 5 == 0 ? std::string() : "\"say \"\"" + std::to_string(invoice) + "\"\"\"") +
                    ",Net 30 Days" + EOL;
    }
    const auto path = folder_ / "journal.csv";
    write_csv_table(table, path);
    const std::string written = read_bytes(path);
    ASSERT_GT(written.size(), size_t(2) << 20);  // more than one buffer's worth
    // Compared as a plain condition, so a mismatch doesn't print megabytes of text.
    EXPECT_TRUE(written == expected);
}

// A run keeps its journal as each row's differences from the row above. Written, that must give
// the bytes of the whole table: also for a column whose kind turns late (an integer column that
// meets a real, or a text), texts alike in characters but stored apart, -0.0 beside 0.0, empty
// cells, and more columns than one mask word covers. Rows held in parts and joined give the same
// bytes, whatever the parts' lengths (none, one row, many) and the threads writing them.
TEST_F(WriteCsv, HeldRowsWriteTheBytesOfTheirTable) {
    const size_t columns = 70;
    std::vector<std::string> names;
    for (size_t c = 0; c < columns; ++c) names.push_back("C" + std::to_string(c));
    DataTable table(names);
    HeldRows held(names);
    const std::vector<int> cuts = {0, 0, 1, 3, 4, 9000, 9001, 29990, 29999};
    std::vector<HeldRows> parts;
    parts.emplace_back(names);
    std::mt19937 random(19);
    const CellValue shared = T("Net 30, Days");
    std::vector<CellValue> row(columns);
    for (int r = 0; r < 30000; ++r) {
        for (size_t c = 0; c < columns; ++c) {
            if (random() % 4 != 0) continue;  // most cells repeat the row above
            switch ((c + random()) % 7) {
                case 0:
                    row[c] = I(int64_t(random() % 3));
                    break;
                case 1:
                    row[c] = random() % 2 ? R(0.0) : R(-0.0);
                    break;
                case 2:
                    row[c] = shared;
                    break;
                case 3:
                    row[c] = T("Net 30, Days");
                    break;  // the same characters, stored apart
                case 4:
                    row[c] = E;
                    break;
                case 5:
                    row[c] = T("");
                    break;
                default:
                    row[c] = R(double(random() % 1000) / 8);
                    break;
            }
        }
        // Kinds that turn only near the end: column 0 holds integers until then, column 1 too.
        row[0] = r == 29990 ? R(2.5) : I(r);
        row[1] = r == 29995 ? T("late") : I(r % 5);
        row[2] = I(7);  // integer throughout
        table.append_row(std::span<const CellValue>(row));
        held.append_rows(row);
        for (int cut : cuts)
            if (cut == r) parts.emplace_back(names);
        std::vector<const CellValue*> cells;
        for (const CellValue& cell : row) cells.push_back(&cell);
        parts.back().append_row(cells.data());
    }
    HeldRows joined(names);
    for (HeldRows& part : parts) joined.append_held(std::move(part));
    ASSERT_EQ(joined.row_count(), table.row_count());
    EXPECT_EQ(joined.kinds(), kinds_from_values(table));
    ASSERT_EQ(held.row_count(), table.row_count());
    EXPECT_EQ(held.kinds(), kinds_from_values(table));
    const auto whole = folder_ / "table.csv", compact = folder_ / "held.csv";
    write_csv_table(table, whole);
    const std::string expected = read_bytes(whole);
    ASSERT_GT(expected.size(), size_t(2) << 20);
    for (const size_t threads : fixture::POOL_THREADS) {
        SCOPED_TRACE(threads);
        const fixture::PoolThreads pool(threads);
        std::filesystem::remove(compact);
        write_new_csv_table(held, compact, [](const std::filesystem::path& taken) { return taken; });
        EXPECT_TRUE(read_bytes(compact) == expected);
    }
    const auto from_parts = folder_ / "joined.csv";
    write_new_csv_table(joined, from_parts, [](const std::filesystem::path& taken) { return taken; });
    EXPECT_TRUE(read_bytes(from_parts) == expected);
}

// Held rows keep only the cells that change, yet the column kinds must still count every cell:
// an empty cell on the first row (like the row of nothing above it), or one repeated down the
// rows, makes an integer column a real one as it does in a table.
TEST_F(WriteCsv, HeldRowsSettleKindsOverEveryCell) {
    const CellValue when = CellValue::date_time(*DateTime::from_fields(2024, 3, 5, 14, 30));
    const std::vector<std::vector<CellValue>> columns = {
        {E, I(7), I(7)},         // empty first, integers after: reals
        {I(7), I(7), E},         // empty last: reals
        {I(7), I(7), I(7)},      // integers throughout
        {E, E, E},               // nothing at all
        {when, E, when},         // date-times
        {T(""), I(1), I(1)},     // an empty text stays a text
        {I(2), R(2.5), R(2.5)},  // a real among integers
    };
    std::vector<std::string> names;
    for (size_t c = 0; c < columns.size(); ++c) names.push_back("C" + std::to_string(c));
    DataTable table(names);
    HeldRows held(names);
    for (size_t r = 0; r < columns[0].size(); ++r) {
        std::vector<CellValue> row;
        for (const auto& column : columns) row.push_back(column[r]);
        table.append_row(std::span<const CellValue>(row));
        std::vector<const CellValue*> cells;
        for (const CellValue& cell : row) cells.push_back(&cell);
        held.append_row(cells.data());
    }
    EXPECT_EQ(held.kinds(), kinds_from_values(table));
    const auto whole = folder_ / "table.csv", compact = folder_ / "held.csv";
    write_csv_table(table, whole);
    write_new_csv_table(held, compact, [](const std::filesystem::path& taken) { return taken; });
    EXPECT_EQ(read_bytes(compact), read_bytes(whole));
}

// The bytes are made in a buffer that grows as needed: a field longer than its room (a note of
// megabytes, each quote doubled), and such a field repeated from the row above, still come out
// whole, at every count of threads writing the rows.
TEST_F(WriteCsv, FieldsLongerThanTheBufferAreWrittenWhole) {
    const std::vector<std::string> names = {"Invoice", "Note", "Amount"};
    const std::string quoted(size_t(3) << 20, '"');
    const CellValue note = T(quoted);
    const CellValue long_plain = T(std::string(size_t(100) << 10, 'x'));
    HeldRows held(names);
    std::string expected = "Invoice,Note,Amount" + EOL;
    for (int r = 0; r < 3000; ++r) {
        const bool long_note = r == 5 || r == 6 || r == 2500;
        const CellValue& text = long_note ? note : r % 700 == 1 ? long_plain : T("short");
        const CellValue invoice = I(r / 2), amount = R(r % 3 ? 1.5 : 2.0);
        const CellValue* cells[] = {&invoice, &text, &amount};
        held.append_row(cells);
        expected += std::to_string(r / 2) + ",";
        expected +=
            long_note ? "\"" + std::string(quoted.size() * 2, '"') + "\"" : std::string(text.as_text());
        expected += (r % 3 ? ",1.5" : ",2.0") + EOL;
    }
    const auto path = folder_ / "long.csv";
    for (const size_t threads : fixture::POOL_THREADS) {
        SCOPED_TRACE(threads);
        const fixture::PoolThreads pool(threads);
        std::filesystem::remove(path);
        write_new_csv_table(held, path, [](const std::filesystem::path& taken) { return taken; });
        EXPECT_TRUE(read_bytes(path) == expected);
    }
}

// Reals take a short road to their text form; it must give the characters of the one rule.
TEST_F(WriteCsv, RealsAreWrittenByTheirTextForm) {
    std::mt19937_64 random(20241014);
    // Picked by hand: both zeros, values on either side of 1e-4 and 1e15, and numbers that need 16
    // or 17 digits to read back the same.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-4,
                                  -1e-4,
                                  9.99e-5,
                                  1e15,
                                  -1e15,
                                  999999999999999.9,
                                  1e15 - 1,
                                  0.1,
                                  0.30000000000000004,
                                  123456789012345.6,
                                  1e16,
                                  2.5e-7};
    for (int i = 0; i < 20000; ++i) {
        // The exponent is drawn evenly, not the number, so small and large sizes get equal shares.
        // Drawn evenly, nine numbers in ten would lie above 1e17.
        const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-7, 18)(random));
        const double v = i % 2 ? magnitude : -magnitude;
        // Each draw gives four values: itself, rounded to hundredths, cut to a whole number, and
        // its nearest neighbour towards zero, which tends to need many digits. Cutting a negative
        // fraction also yields -0.0.
        values.insert(values.end(), {v, std::round(v * 100) / 100, std::trunc(v), std::nextafter(v, 0.0)});
    }
    DataTable table({"V"});
    std::string expected = "V" + EOL;
    for (double v : values) {
        table.append_row(std::vector<CellValue>{R(v)});
        expected += real_text_form(v) + EOL;
    }
    const auto path = folder_ / "reals.csv";
    write_csv_table(table, path);
    EXPECT_TRUE(read_bytes(path) == expected);
}

// The failure must arrive as the engine's own Error, the type callers catch.
TEST_F(WriteCsv, MissingFolderFails) {
    DataTable table({"A"});
    EXPECT_THROW(write_csv_table(table, folder_ / "no such folder" / "out.csv"), Error);
}

}  // namespace
}  // namespace tallyport
