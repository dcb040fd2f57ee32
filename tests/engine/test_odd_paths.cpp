// Exports and mapping files under names users really have: non-ASCII folders and files, very
// long paths, blanks, braces and quotes. Reading, the whole run and the journal beside the
// export work the same as under a plain name.
#include <gtest/gtest.h>

#include "engine/csv/read_csv.h"
#include "engine/csv/write_csv.h"
#include "engine/os/utf8_path.h"
#include "engine/run/transform_run.h"
#include "engine/table/error.h"
#include "engine/xlsx/read_workbook.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

struct OddPlace {
    const char* name;
    std::vector<std::string> folders;  // nested below the scratch folder, UTF-8
    std::string export_name;
};

std::vector<OddPlace> odd_places() {
    const std::string long_name(200, 'L');
    std::vector<std::string> deep;
    for (int i = 0; i < 6; ++i) deep.push_back(std::to_string(i) + long_name);
    std::vector<OddPlace> places = {
        {"a Windows user's desktop", {"Users", "Zoë", "Désktop"}, "Export ü.xlsx"},
        {"non-ASCII folder", {"Ärenden"}, "billing.xlsx"},
        {"non-ASCII file", {"exports"}, "東京.xlsx"},
        {"both, nested", {"Ärenden", "Größe ñ", "東京"}, "Zürich 東京 export.xlsx"},
        {"over 1000 characters", deep, long_name + ".xlsx"},
        {"blanks, braces and quotes", {"  My {Exports} 'Q1' \"final\" "}, "CMD {March} \"copy\" (2).xlsx"},
        {"percent, hash and semicolons", {"a%20b #1; c&d"}, "100% $x #2;.xlsx"},
        {"variables that a shell would expand", {"%USERPROFILE% and $HOME"}, "%TEMP% ~ !x!.xlsx"},
    };
#ifdef _WIN32
    // Windows programs stop at 260 characters unless they opt in to long paths, and no
    // Windows name holds a double quote or ends in a blank.
    std::erase_if(places, [](const OddPlace& p) { return p.folders.size() > 3; });
    places.push_back(
        {"Windows' blanks, braces and quotes", {"  My {Exports} 'Q1' final"}, "CMD {March} 'copy' (2).xlsx"});
    std::erase_if(places, [](const OddPlace& p) { return p.export_name.find('"') != std::string::npos; });
#endif
    return places;
}

TEST(OddPaths, ReadersAndTheWholeRunWorkUnderEveryName) {
    for (const OddPlace& place : odd_places()) {
        SCOPED_TRACE(place.name);
        ScratchFolder scratch;
        fs::path folder = scratch.path();
        for (const std::string& f : place.folders) folder /= path_from_utf8(f);
        fs::create_directories(folder);
        const fs::path export_file = folder / path_from_utf8(place.export_name);
        if (place.folders.size() > 3) {
            EXPECT_GT(path_to_utf8(export_file).size(), 1000u);
        }

        const MappingSet mappings = write_mappings(folder);
        ExportLine line;
        write_sheet(export_file, export_sheet({line}));

        EXPECT_EQ(read_workbook(export_file).row_count(), 1u);
        EXPECT_GT(read_csv_table(mappings.customers, CsvRead::Strict).row_count(), 0u);
        EXPECT_GT(read_csv_table(mappings.items, CsvRead::Lenient).row_count(), 0u);
        EXPECT_FALSE(peek_csv_columns(mappings.customers).columns().empty());

        const RunOutcome outcome = run_transform(
            {export_file, mappings.customers, mappings.tax, mappings.items, std::nullopt}, {}, {});
        ASSERT_TRUE(outcome.success) << outcome.error_detail;
        EXPECT_EQ(outcome.report->output_dir, folder);
        EXPECT_EQ(outcome.report->output_path, folder / "CMDtoSageBilling_03-03-25.csv");
        EXPECT_NE(outcome.summary.find("Saved to: " + path_to_utf8(folder)), std::string::npos);
        EXPECT_GT(read_csv_table(outcome.report->output_path, CsvRead::Strict).row_count(), 0u);

        // A second run beside the first picks the next free name in the same odd folder.
        const RunOutcome again = run_transform(
            {export_file, mappings.customers, mappings.tax, mappings.items, std::nullopt}, {}, {});
        ASSERT_TRUE(again.success) << again.error_detail;
        EXPECT_EQ(again.report->filename, "CMDtoSageBilling_03-03-25_v2.csv");
    }
}

// The temporary file beside the target must fit within the system's limit for one name too.
TEST(OddPaths, AFileNameNearTheLimitIsStillWrittenWhole) {
    std::string umlauts;
    for (int i = 0; i < 124; ++i) umlauts += "\xC3\xA4";  // 248 bytes of two-byte letters
    for (const std::string& name : {std::string(250, 'n') + ".csv", umlauts + ".csv"}) {
        SCOPED_TRACE(name.size());
        ScratchFolder scratch;
        const fs::path target = scratch.path() / path_from_utf8(name);
        DataTable table({"A"});
        table.append_row({CellValue::text("x")});
        write_csv_table(table, target);
        EXPECT_EQ(lf_line_ends(read_text(target)), "A\nx\n");
    }
}

TEST(OddPaths, ReadFailuresNameTheOddPathAsWritten) {
    ScratchFolder scratch;
    const fs::path missing = scratch.path() / path_from_utf8("Ärenden") / path_from_utf8("東京 \"{x}\".xlsx");
    try {
        read_workbook(missing);
        ADD_FAILURE() << "read a missing file";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(path_to_utf8(missing)), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace tallyport
