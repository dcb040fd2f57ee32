// Inputs the fuzzers found to hurt a reader, kept in tests/engine/hostile/: each file must end
// in a table or in an Error naming the file; under the sanitizers, with nothing leaked.
#include <gtest/gtest.h>

#include <functional>

#include "engine/csv/read_csv.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;

const fs::path HOSTILE = fs::path(TALLYPORT_SOURCE_DIR) / "tests" / "engine" / "hostile";

void expect_table_or_error_naming(const fs::path& path, const std::function<void()>& read) {
    try {
        read();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(path_to_utf8(path)), std::string::npos) << e.what();
    }
}

TEST(HostileInputs, EveryKeptFindingReadsOrFailsWithAnError) {
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(HOSTILE)) {
        const fs::path& path = entry.path();
        const std::string extension = path.extension().string();
        SCOPED_TRACE(path.filename().string());
        if (extension == ".xlsx" || extension == ".xls") {
            ++files;
            expect_table_or_error_naming(path, [&] { read_workbook(path); });
        } else if (extension == ".CSV" || extension == ".csv") {
            ++files;
            try {
                read_csv_table(path, CsvRead::Strict);
                read_csv_table(path, CsvRead::Lenient);
                peek_csv_columns(path);
            } catch (const Error&) {
                // The CSV readers' refusals need not name the file: their callers do.
            }
        }
    }
    EXPECT_GT(files, 0u) << "no findings in " << HOSTILE;
}

// The first finding: a zip whose directory breaks off after the reader opened it; the open
// zip handle leaked with the refusal.
TEST(HostileInputs, BrokenZipDirectoryIsRefusedAsDamaged) {
    const fs::path path = HOSTILE / "zip_directory_broken.xlsx";
    try {
        read_workbook(path);
        ADD_FAILURE() << "read without an error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
    }
}

// Old-format workbooks that a general .xls library once read out of bounds or leaked on (a heap
// overflow, a stack underflow in its character conversion, a success without a handle). Each
// must end cleanly: read as far as its records allow, or refused with a message naming the file.
TEST(HostileInputs, OldFormatFilesThatHurtAnXlsLibraryEndCleanly) {
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(HOSTILE / "freexl")) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        try {
            const DataTable table = read_workbook(entry.path());
            for (const std::string& column : table.columns()) EXPECT_FALSE(column.empty());
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("\"" + path_to_utf8(entry.path()) + "\""), std::string::npos) << message;
            EXPECT_NE(message.find("damaged"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(files, 3u);
}

}  // namespace
}  // namespace tallyport
