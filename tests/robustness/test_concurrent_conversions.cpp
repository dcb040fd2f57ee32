// Several tallyport-convert processes converting into one folder at the same moment, as two
// people in one office converting into a shared folder do: no run replaces another's journal.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <set>

#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

const fs::path BINARY = TALLYPORT_BINARY_DIR "/bin/tallyport-convert";
constexpr int RUNS = 8;

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The command that converts `export_file` with the fixture's mapping files, its output to `out`.
std::string convert_command(const fs::path& home, const MappingSet& m, const fs::path& export_file,
                            const fs::path& out) {
    return "env -u LOCALAPPDATA HOME=" + quoted(home) + " " + quoted(BINARY) + " " + quoted(export_file) +
           " --customers " + quoted(m.customers) + " --items " + quoted(m.items) + " --tax " + quoted(m.tax) +
           " >" + quoted(out) + " 2>&1";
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
    ScratchFolder scratch;
    const MappingSet mappings = write_mappings(scratch.path());
    const fs::path home = scratch / "home", shared = scratch / "shared";
    fs::create_directories(home);
    fs::create_directories(shared);

    // Each export converted alone, in a folder of its own: the journal it must give.
    std::vector<std::string> alone(RUNS);
    for (int i = 0; i < RUNS; ++i) {
        const fs::path own = scratch / ("alone" + std::to_string(i));
        fs::create_directories(own);
        write_sheet(own / "billing.xlsx", export_number(i));
        write_sheet(shared / ("billing" + std::to_string(i) + ".xlsx"), export_number(i));
        ASSERT_EQ(std::system(convert_command(home, mappings, own / "billing.xlsx", own / "out.txt").c_str()),
                  0)
            << read_text(own / "out.txt");
        alone[i] = read_text(own / "CMDtoSageBilling_03-03-25.csv");
    }
    fs::remove_all(home / ".ledgerbeam");

    // All at once: one shell starts them side by side and waits for every one.
    std::string together;
    for (int i = 0; i < RUNS; ++i) {
        const std::string n = std::to_string(i);
        together += "( " +
                    convert_command(home, mappings, shared / ("billing" + n + ".xlsx"),
                                    scratch / ("out" + n + ".txt")) +
                    "; echo $? >" + quoted(scratch / ("rc" + n)) + " ) & ";
    }
    together += "wait";
    ASSERT_EQ(std::system(together.c_str()), 0);

    std::set<std::string> named;
    for (int i = 0; i < RUNS; ++i) {
        const std::string n = std::to_string(i);
        const std::string out = read_text(scratch / ("out" + n + ".txt"));
        EXPECT_EQ(read_text(scratch / ("rc" + n)), "0\n") << out;
        const std::string name = named_output(out);
        ASSERT_FALSE(name.empty()) << out;
        EXPECT_TRUE(named.insert(name).second) << "two runs name " << name;
        EXPECT_EQ(read_text(shared / name), alone[i]) << name;
    }
    std::set<std::string> journals;
    for (const auto& entry : fs::directory_iterator(shared)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".xlsx")) journals.insert(name);
    }
    EXPECT_EQ(journals, named) << "eight journals and nothing else, no temporary file";

    // One log entry per run, each naming its own journal.
    const std::string log = read_text(home / ".ledgerbeam" / "logs" / "transform_history.log");
    for (const std::string& name : named) {
        const std::string line = "Output File: " + (shared / name).string() + "\n";
        const size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << name;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace tallyport
