// Several tallyport-convert processes converting into one folder at the same moment, as two
// people in one office converting into a shared folder do: no run replaces another's journal,
// and no ticket goes into two journals unless a run was told to convert it again.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "data/conversion_ledger.h"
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
ProgramRun convert(const MappingSet& m, const fs::path& export_file, bool reconvert = false) {
    std::vector<std::string> args = {
        path_to_utf8(export_file), "--customers", path_to_utf8(m.customers), "--items",
        path_to_utf8(m.items),     "--tax",       path_to_utf8(m.tax)};
    if (reconvert) args.push_back("--reconvert");
    return run_program(BINARY, args, export_file.parent_path(), {});
}

// The runs of `exports` (the i-th run converts exports[i]), all at once, each from a thread
// of its own.
std::vector<ProgramRun> convert_at_once(const MappingSet& m, const std::vector<fs::path>& exports,
                                        bool reconvert) {
    std::vector<ProgramRun> runs(exports.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < exports.size(); ++i)
        threads.emplace_back([&, i] { runs[i] = convert(m, exports[i], reconvert); });
    for (std::thread& t : threads) t.join();
    return runs;
}

std::set<std::string> journals_in(const fs::path& folder) {
    std::set<std::string> journals;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = path_to_utf8(entry.path().filename());
        if (!name.ends_with(".xlsx")) journals.insert(name);
    }
    return journals;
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
    EXPECT_EQ(journals_in(shared), named) << "eight journals and nothing else, no temporary file";

    // One log entry per run, each naming its own journal.
    const std::string log = lf_line_ends(read_text(home.data_dir() / "logs" / "transform_history.log"));
    for (const std::string& name : named) {
        const std::string line = "Output File: " + path_to_utf8(shared / name) + "\n";
        const size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << name;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << name;
    }
}

// An export of the given orders, two tickets each (order 7000 + i holds tickets 300000 + 10i
// and 300001 + 10i), all dispatched the same day.
Sheet export_of_orders(const std::vector<int>& orders) {
    std::vector<ExportLine> lines;
    for (const int i : orders) {
        ExportLine line;
        line.order = num(7000 + i);
        line.ticket = num(300000 + 10 * i);
        line.total = real(100.0 + i);
        lines.push_back(line);
        line.ticket = num(300001 + 10 * i);
        lines.push_back(line);
    }
    return export_sheet(lines);
}

struct OverlapCase {
    const char* what;
    std::vector<std::vector<int>> exports;  // the orders of each run's export
    bool reconvert;
    size_t journals;  // how many the runs leave
};

// Runs that meet over the same tickets: one writes its journal, every other stops as if the
// tickets had been found at its start (exit 3), whichever order they reach the ledger in.
TEST(ConcurrentConversions, OverlappingRunsPutEachTicketIntoOneJournal) {
    ASSERT_TRUE(fs::exists(BINARY)) << "build the tallyport-convert target first";
    const std::vector<int> three = {0, 1, 2};
    const OverlapCase cases[] = {
        {"two runs of one export", {three, three}, false, 1},
        {"eight runs of one export", std::vector<std::vector<int>>(8, three), false, 1},
        {"two exports sharing an order", {{0, 1, 2}, {2, 3, 4}}, false, 1},
        {"two runs told to convert again", {three, three}, true, 2},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const MappingSet mappings = write_mappings(home.scratch());
        const fs::path shared = home.scratch() / "shared";
        fs::create_directories(shared);
        std::vector<fs::path> exports;
        std::set<std::string> tickets;
        for (size_t i = 0; i < c.exports.size(); ++i) {
            exports.push_back(shared / ("billing" + std::to_string(i) + ".xlsx"));
            write_sheet(exports.back(), export_of_orders(c.exports[i]));
            for (const int order : c.exports[i])
                for (const int t : {0, 1}) tickets.insert(std::to_string(300000 + 10 * order + t));
        }

        const std::vector<ProgramRun> runs = convert_at_once(mappings, exports, c.reconvert);
        size_t written = 0;
        for (const ProgramRun& run : runs) {
            if (run.exit_code == 0) {
                ++written;
            } else {
                EXPECT_EQ(run.exit_code, 3) << run.out << run.err;
                EXPECT_NE(run.out.find("ALREADY CONVERTED"), std::string::npos) << run.out;
            }
            if (run.err.find("Warning") != std::string::npos) {
                ADD_FAILURE() << run.err;
            }
        }
        EXPECT_EQ(written, c.journals);
        EXPECT_EQ(journals_in(shared).size(), c.journals) << "one journal per run that says it wrote one";

        // The ledger knows each journal that stands, and each ticket once per journal that holds it.
        ConversionLedger ledger(home.data_dir() / "conversions.sqlite");
        std::set<std::string> recorded;
        for (const LedgerJournal& j : ledger.journals()) {
            EXPECT_TRUE(journals_in(shared).contains(path_to_utf8(path_from_utf8(j.journal_file).filename())))
                << j.journal_file;
            recorded.insert(j.journal_file);
        }
        EXPECT_EQ(recorded.size(), c.journals);
        std::map<std::string, int> holders;
        for (const RecordedTicket& t : ledger.find({tickets.begin(), tickets.end()})) ++holders[t.ticket];
        for (const auto& [ticket, count] : holders)
            EXPECT_EQ(count, c.reconvert ? 2 : 1) << "ticket " << ticket;
    }
}

}  // namespace
}  // namespace tallyport
