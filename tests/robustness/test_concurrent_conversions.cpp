// Several tallyport-convert processes converting into one folder at the same moment, as two
// people in one office converting into a shared folder do: no run replaces another's journal.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "data/temp_home.h"
#include "engine/os/utf8_path.h"
#include "support/run_fixture.h"
#include "support/run_program.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

const fs::path BINARY = program_file(TALLYPORT_BINARY_DIR "/bin", "tallyport-convert");
constexpr int RUNS = 8;

// Converts `export_file` with the fixture's mapping files; the environment is the test's own.
ProgramRun convert(const MappingSet& m, const fs::path& export_file) {
    return run_program(BINARY,
                       {path_to_utf8(export_file), "--customers", path_to_utf8(m.customers), "--items",
                        path_to_utf8(m.items), "--tax", path_to_utf8(m.tax)},
                       export_file.parent_path(), {});
}

// The journal's name as the summary states it: the line after the rule under "OUTPUT FILE".
std::string named_output(const std::string& summary) {
    const size_t at = summary.find("OUTPUT FILE\n");
    if (at == std::string::npos) return {};
    const size_t name_start = summary.find('\n', summary.find('\n', at) + 1) + 1;
    return summary.substr(name_start, summary.find('\n', name_start) - name_start);
}

// Exports with the same dispatch date (so the same journal name) and orders of their own.
Sheet export_number(int i) {
    ExportLine line;
    line.order = num(7000 + i);
    line.ticket = num(300000 + 10 * i);
    line.total = real(100.0 + i);
    ExportLine second = line;
    second.ticket = num(300001 + 10 * i);
    return export_sheet({line, second});
}

TEST(ConcurrentConversions, EightRunsIntoOneFolderLeaveEightJournals) {
    ASSERT_TRUE(fs::exists(BINARY)) << "build the tallyport-convert target first";
    TempHome home;  // the data folder of every run
    const fs::path& scratch = home.scratch();
    const MappingSet mappings = write_mappings(scratch);
    const fs::path shared = scratch / "shared";
    fs::create_directories(shared);

    // Each export converted alone, in a folder of its own: the journal it must give.
    std::vector<std::string> alone(RUNS);
    for (int i = 0; i < RUNS; ++i) {
        const fs::path own = scratch / ("alone" + std::to_string(i));
        fs::create_directories(own);
        write_sheet(own / "billing.xlsx", export_number(i));
        write_sheet(shared / ("billing" + std::to_string(i) + ".xlsx"), export_number(i));
        const ProgramRun run = convert(mappings, own / "billing.xlsx");
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        alone[i] = read_text(own / "CMDtoSageBilling_03-03-25.csv");
    }
    fs::remove_all(home.data_dir());

    // All at once: each from a thread of its own, started side by side.
    std::vector<ProgramRun> runs(RUNS);
    std::vector<std::thread> threads;
    for (int i = 0; i < RUNS; ++i)
        threads.emplace_back(
            [&, i] { runs[i] = convert(mappings, shared / ("billing" + std::to_string(i) + ".xlsx")); });
    for (std::thread& t : threads) t.join();

    std::set<std::string> named;
    for (int i = 0; i < RUNS; ++i) {
        const std::string out = runs[i].out + runs[i].err;
        EXPECT_EQ(runs[i].exit_code, 0) << out;
        const std::string name = named_output(out);
        ASSERT_FALSE(name.empty()) << out;
        EXPECT_TRUE(named.insert(name).second) << "two runs name " << name;
        EXPECT_EQ(read_text(shared / name), alone[i]) << name;
    }
    std::set<std::string> journals;
    for (const auto& entry : fs::directory_iterator(shared)) {
        const std::string name = path_to_utf8(entry.path().filename());
        if (!name.ends_with(".xlsx")) journals.insert(name);
    }
    EXPECT_EQ(journals, named) << "eight journals and nothing else, no temporary file";

    // One log entry per run, each naming its own journal.
    const std::string log = lf_line_ends(read_text(home.data_dir() / "logs" / "transform_history.log"));
    for (const std::string& name : named) {
        const std::string line = "Output File: " + path_to_utf8(shared / name) + "\n";
        const size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << name;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace tallyport
