// Hostile and broken lists: limits that no real list reaches, checked at their edges, and
// files whose encoding cannot be told.
#include <gtest/gtest.h>

#include "engine/csv/read_csv.h"
#include "engine/table/read_limits.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

class ListLimits : public ::testing::Test {
protected:
    ScratchFolder folder;

    // The error of reading `bytes` as a list; empty when the read succeeds.
    std::string failure(const std::string& bytes, CsvRead mode = CsvRead::Strict) {
        const fs::path path = folder / "list.CSV";
        write_text(path, bytes);
        return failure_at(path, mode);
    }
    static std::string failure_at(const fs::path& path, CsvRead mode = CsvRead::Strict) {
        try {
            read_csv_table(path, mode);
            peek_csv_columns(path);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string fields_line(size_t count) {
    std::string line;
    for (size_t i = 0; i < count; ++i) line += (i ? ",f" : "f") + std::to_string(i);
    return line + "\n";
}

TEST_F(ListLimits, FieldsOnALineUpToTheLimitAreRead) {
    struct Case {
        std::string bytes;
        std::string refusal;  // empty: read
    };
    const std::string header = "Customer ID,Customer Name\n";
    const std::vector<Case> cases{
        {fields_line(MAX_CSV_FIELDS) + fields_line(MAX_CSV_FIELDS), ""},
        {fields_line(MAX_CSV_FIELDS + 1), "line 1 has more than 16384 fields."},
        // Lenient reads drop lines with too many fields, but not one past the limit.
        {header + "C1,Acme\n" + fields_line(MAX_CSV_FIELDS + 1), "line 3 has more than 16384 fields."},
    };
    for (const Case& c : cases) {
        for (CsvRead mode : {CsvRead::Strict, CsvRead::Lenient}) {
            const std::string error = failure(c.bytes, mode);
            if (c.refusal.empty()) {
                EXPECT_EQ(error, "");
            } else {
                EXPECT_TRUE(contains(error, (folder / "list.CSV").string() + ": " + c.refusal)) << error;
            }
        }
    }
}

TEST_F(ListLimits, AFieldOfMoreCharactersThanACellHoldsIsRefused) {
    const std::string longest(MAX_CELL_TEXT_CHARS, 'a');
    // Characters, not bytes, count: "é" takes two bytes.
    std::string longest_accented;
    for (size_t i = 0; i < MAX_CELL_TEXT_CHARS; ++i) longest_accented += "\xC3\xA9";
    const std::vector<std::pair<std::string, bool>> cases{
        {"Customer Name\n" + longest + "\n", true},
        {"Customer Name\n\"" + longest_accented + "\"\n", true},
        {"Customer Name\n" + longest + "a\n", false},
        {longest + "\xC3\xA9\nx\n", false},
    };
    for (const auto& [bytes, read] : cases) {
        const std::string error = failure(bytes);
        if (read) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_TRUE(contains(error, "has a field of more than 32,767 characters")) << error;
        }
    }
}

TEST_F(ListLimits, AFileLargerThan256MegabytesIsRefusedUnread) {
    // Sparse files: the size is there, the disk blocks are not.
    const fs::path largest = folder / "largest.CSV", larger = folder / "larger.CSV";
    write_text(largest, "");
    fs::resize_file(largest, MAX_CSV_FILE_BYTES);
    write_text(larger, "");
    fs::resize_file(larger, MAX_CSV_FILE_BYTES + 1);
    // The largest file allowed is read (and found to be no text); one byte more is not read.
    EXPECT_TRUE(contains(failure_at(largest), "is not a text file")) << failure_at(largest);
    EXPECT_TRUE(contains(failure_at(larger), larger.string() + " is too large to read: more than 256 MB"))
        << failure_at(larger);
}

TEST_F(ListLimits, EncodingsThatCannotBeToldApartAreRefusedWithTheirPlace) {
    struct Case {
        std::string bytes;
        std::string outcome;  // the error's tail, or the name read with a "=" in front
    };
    std::string twelve_lines = "Customer ID,Customer Name\n";
    for (int i = 2; i < 12; ++i) twelve_lines += "C" + std::to_string(i) + ",Anders\xC3\xA9n\n";
    const std::vector<Case> cases{
        // Valid UTF-8 letters beside one stray byte: a damaged UTF-8 list.
        {twelve_lines + "C12,Caf\x80\n",
         " is not valid UTF-8 (line 12, byte 0x80) and not a Windows-1252 file either."},
        {"Customer Name\n\"Anders\xC3\xA9n\r\nline\"\n\xE9t\xE9\n",
         " is not valid UTF-8 (line 4, byte 0xE9) and not a Windows-1252 file either."},
        // No valid multi-byte sequence at all: Windows-1252, as the accounting program writes.
        {"Customer Name\nAnders\xE9n\n", "=Anders\xC3\xA9n"},
        // UTF-16 with its byte-order mark is text, in either byte order.
        {std::string("\xFF\xFE"
                     "N\0a\0m\0e\0\n\0"
                     "A\0n\0d\0e\0r\0s\0\xE9\0n\0\n\0",
                     28),
         "=Anders\xC3\xA9n"},
        {std::string("\xFE\xFF"
                     "\0N\0a\0m\0e\0\n"
                     "\0A\0n\0d\0e\0r\0s\0\xE9\0n\0\n",
                     28),
         "=Anders\xC3\xA9n"},
        {std::string("N\0a\0m\0e\0\n\0A\0n\0\n\0", 16),
         " is saved as UTF-16; save it as CSV (UTF-8 or Windows-1252)."},
        {std::string("\xFF\xFE"
                     "N\0a\0m\0\n",
                     9),
         " is saved as UTF-16; save it as CSV (UTF-8 or Windows-1252)."},
        {std::string("Name\nA\0b\n", 9), " is not a text file (it holds a NUL byte)."},
    };
    const fs::path path = folder / "list.CSV";
    for (const Case& c : cases) {
        write_text(path, c.bytes);
        if (c.outcome.starts_with("=")) {
            const DataTable table = read_csv_table(path, CsvRead::Strict);
            ASSERT_EQ(table.row_count(), 1u);
            EXPECT_EQ(text_form(table.at(0, 0)), c.outcome.substr(1));
            EXPECT_EQ(peek_csv_columns(path).row_count(), 1u);
        } else {
            EXPECT_EQ(failure_at(path), path.string() + c.outcome);
        }
    }
}

}  // namespace
}  // namespace tallyport
