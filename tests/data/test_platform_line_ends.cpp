// Every text file the program writes ends its lines as the platform does: CR LF on Windows
// (Sage 50 and Notepad expect it), LF elsewhere; never a doubled CR, never a lone LF among CR LFs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/history_log.h"
#include "data/settings.h"
#include "data/temp_home.h"
#include "engine/run/transform_run.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Where the line ends of `text` differ from the platform's, in words; empty when they agree.
std::string line_end_fault(const std::string& text) {
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        ++lines;
        const bool after_cr = i > 0 && text[i - 1] == '\r';
#ifdef _WIN32
        if (!after_cr) return "a lone LF at byte " + std::to_string(i);
        if (i > 1 && text[i - 2] == '\r') return "CR CR LF at byte " + std::to_string(i);
#else
        if (after_cr) return "CR LF at byte " + std::to_string(i);
#endif
    }
    return lines == 0 ? "no line at all" : "";
}

TEST(PlatformLineEnds, JournalHistoryLogAndSettings) {
    TempHome home;
    const fs::path folder = home.scratch() / "exports";
    fs::create_directories(folder);
    const MappingSet mappings = write_mappings(folder);
    const fs::path export_file = folder / "billing.xlsx";
    ExportLine second;
    second.ticket = num(100000556);
    write_sheet(export_file, export_sheet({ExportLine{}, second}));
    const RunOutcome run = run_transform(
        {export_file, mappings.customers, mappings.tax, mappings.items, std::nullopt}, {}, history_logger());
    ASSERT_TRUE(run.success) << run.error_detail;
    ASSERT_TRUE(save_settings(default_settings()));

    const struct {
        const char* name;
        fs::path file;
    } files[] = {
        {"journal", run.report->output_path},
        {"history log", home.data_dir() / "logs" / "transform_history.log"},
        {"settings", get_settings_file()},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(line_end_fault(read_text(f.file)), "");
    }
}

}  // namespace
}  // namespace tallyport
