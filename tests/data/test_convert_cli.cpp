// tallyport-convert as a user runs it: exit codes, where the texts go, the journal and the log
// entry, the mapping files it finds by itself, and --show.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "data/conversion_ledger.h"
#include "engine/os/utf8_path.h"
#include "support/run_fixture.h"
#include "support/run_program.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// The two literals are joined at compile time, so TALLYPORT_BINARY_DIR must be defined as a string
// literal. Whether a program really stands at this path is first checked in SetUp.
const fs::path BINARY = program_file(TALLYPORT_BINARY_DIR "/bin", "tallyport-convert");

using CliResult = ProgramRun;

// Googletest builds a new fixture object for each test, so every test starts with its own two
// folders. Within one test the calls to cli() share them: the ledger, the log and the journals of
// one run are there for the next, and several tests below depend on that.
class ConvertCliTest : public ::testing::Test {
protected:
    ScratchFolder home;
    ScratchFolder work;
    // Must stay below work: members are initialised in the order they are declared, and both
    // mappings and export_file are built from that folder.
    MappingSet mappings = write_mappings(work.path());
    fs::path export_file = work / "billing.xlsx";

    // A fatal failure in SetUp makes googletest leave out the test body, so a program that was not
    // built gives this one message rather than a string of confusing exit codes.
    void SetUp() override { ASSERT_TRUE(fs::exists(BINARY)) << "build the tallyport-convert target first"; }

    // Runs the program in the work folder with its data folder in the scratch home.
    CliResult cli(const std::vector<std::string>& args) const {
        // The working folder is work, so a bare "billing.xlsx" among the arguments means the file
        // that a test wrote through export_file.
        return run_program(BINARY, args, work.path(), data_folder_under(home.path()));
    }

    // Where the program keeps its data under that home.
    fs::path data_dir() const {
#ifdef _WIN32
        // This must agree with the folder the program works out for itself. Tests use it in both
        // directions: they read the log and look for the ledger there, and they also put files
        // there for the program to find.
        return home / "Ledgerbeam";
#else
        return home / ".ledgerbeam";
#endif
    }

    // Works on its own copy of the arguments and appends three option and value pairs, so the
    // export and any switches given stay in front of them.
    std::vector<std::string> with_mappings(std::vector<std::string> args) const {
        // The options are spelled out as std::string because a braced list in a range-for needs
        // elements of one single type.
        for (const std::string& a :
             {std::string("--customers"), mappings.customers.string(), std::string("--items"),
              mappings.items.string(), std::string("--tax"), mappings.tax.string()}) {
            args.push_back(a);
        }
        return args;
    }

    // Looks at the top level of work only, so a journal written into a subfolder is not counted. A
    // directory is listed in no fixed order, so callers compare names only where one journal is
    // expected and otherwise check the count.
    std::vector<std::string> journals() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(work.path())) {
            // rfind with a start position of 0 can match only at the beginning, which makes it a
            // test for the prefix.
            if (e.path().filename().string().rfind("CMDtoSageBilling_", 0) == 0)
                names.push_back(path_to_utf8(e.path().filename()));
        }
        return names;
    }

    // Line ends are brought to LF so that expectations holding "\n" match on Windows as well.
    std::string history_log() const {
        return lf_line_ends(read_text(data_dir() / "logs" / "transform_history.log"));
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ConvertCliTest, BadArgumentsExitWith64AndSayWhy) {
    // Each entry breaks one rule of the command line: no export, an unknown option, two exports, a
    // missing value, a switch from the wrong mode, a repeated option, two choices that exclude
    // each other, or a thread count that is zero or no number. None of the named files exist, and
    // a missing export alone exits with 1, so 64 also shows that the arguments are judged before a
    // file is opened.
    const std::vector<std::vector<std::string>> bad = {{},
                                                       {"--bogus"},
                                                       {"a.xlsx", "b.xlsx"},
                                                       {"a.xlsx", "--customers"},
                                                       {"a.xlsx", "--lenient"},
                                                       {"--show", "a.csv", "--proceed"},
                                                       {"--show", "a.csv", "b.xlsx"},
                                                       {"a.xlsx", "--tax", "t", "--tax", "u"},
                                                       {"a.xlsx", "--skip-converted", "--reconvert"},
                                                       {"a.xlsx", "--show-ledger"},
                                                       {"--show-ledger", "--reconvert"},
                                                       {"a.xlsx", "--ledger"},
                                                       {"a.xlsx", "--threads"},
                                                       {"a.xlsx", "--threads", "0"},
                                                       {"a.xlsx", "--threads", "two"},
                                                       {"a.xlsx", "--threads", "2", "--threads", "3"}};
    for (const auto& args : bad) {
        CliResult r = cli(args);
        EXPECT_EQ(r.exit_code, 64) << (args.empty() ? "(none)" : args[0]);
        EXPECT_TRUE(contains(r.err, "tallyport-convert: ")) << r.err;
        // The complaint belongs on standard error alone, so a script that captures standard output
        // gets nothing it could take for a result.
        EXPECT_TRUE(r.out.empty());
    }
    CliResult help = cli({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(contains(help.out, "Usage: tallyport-convert EXPORT"));
    EXPECT_TRUE(contains(help.out, "--proceed"));
}

TEST_F(ConvertCliTest, CleanExportConvertsPrintsTheSummaryAndLogs) {
    // A default ExportLine is order 5001 with ticket 100000555, a customer and product that the
    // fixture's mappings know, and a date that names the journal 03-03-25. Later tests count on
    // these values.
    write_sheet(export_file, export_sheet({ExportLine{}}));
    CliResult r = cli(with_mappings({"billing.xlsx"}));
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    // Position 0 means the headline must open the output, not merely occur in it. The progress
    // lines are expected on standard error, which keeps them out of the summary.
    EXPECT_EQ(r.out.rfind("✓ TRANSFORMATION SUCCESSFUL!\n", 0), 0u) << r.out;
    EXPECT_TRUE(contains(r.out, "Saved to: " + work.path().string() + "\n"));
    EXPECT_TRUE(contains(r.err, "Validating data...\n"));
    EXPECT_TRUE(contains(r.err, "Transforming data...\n"));
    EXPECT_TRUE(contains(r.err, "Complete!\n"));
    EXPECT_EQ(journals(), (std::vector<std::string>{"CMDtoSageBilling_03-03-25.csv"}));
    const std::string log = history_log();
    EXPECT_TRUE(contains(log, "Status: SUCCESS"));
    // The log gives the full path of the journal, while the summary's "Saved to" line gives only
    // its folder.
    EXPECT_TRUE(contains(log, "Output File: " + (work / "CMDtoSageBilling_03-03-25.csv").string()));
}

// The journal does not depend on the threads the run may use, and one thread is enough.
TEST_F(ConvertCliTest, TheThreadsGivenChangeNothingInTheJournal) {
    std::vector<ExportLine> lines(40);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Integer division puts three tickets in each order: i = 0 to 2 give 5001, i = 3 to 5 give
        // 5002, and the last, i = 39, gives 5014 with a single ticket. Orders of several lines
        // give threads something that could come out in a different sequence.
        lines[i].order = num(int64_t(5001 + i / 3));
        lines[i].ticket = num(int64_t(100000555 + i));
    }
    write_sheet(export_file, export_sheet(lines));
    std::string first;
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        // Without this the second run would find the first journal's name taken and write a _v2
        // file beside it, and the check for exactly one journal would fail.
        for (const std::string& name : journals()) fs::remove(work / name);
        // Both passes share one ledger, so --reconvert is needed: the second would otherwise exit
        // with 3 for tickets already converted.
        CliResult r = cli(with_mappings({"billing.xlsx", "--reconvert", "--threads", threads}));
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        ASSERT_EQ(journals().size(), 1u);
        const std::string journal = read_text(work / journals().front());
        if (first.empty()) first = journal;
        EXPECT_EQ(journal, first);
    }
}

// Windows hands a program's narrow arguments over in the ANSI code page, which has no "Ł" or
// Greek letters: a path made of them must reach the program whole.
TEST_F(ConvertCliTest, ExportsUnderFoldersOutsideTheAnsiCodePageConvert) {
    int64_t ticket = 100000555;
    for (const char* folder_name : {"Łódź Čísla", "Αθήνα Εξαγωγές"}) {
        SCOPED_TRACE(folder_name);
        ExportLine line;
        line.ticket = num(ticket++);  // a new ticket each, or the second would be converted before
        // The names are UTF-8 and go through path_from_utf8, since on Windows a path built
        // straight from a narrow string is read in the ANSI code page and these letters would be
        // lost before the program even ran.
        const fs::path folder = work.path() / path_from_utf8(folder_name);
        fs::create_directories(folder);
        const fs::path export_path = folder / path_from_utf8("Export ő.xlsx");
        write_sheet(export_path, export_sheet({line}));

        CliResult r = cli(with_mappings({path_to_utf8(export_path)}));
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        // The journal is written beside the export, not in the working folder. It therefore lies
        // below work, where journals() does not look, and is checked by its path instead.
        EXPECT_TRUE(contains(r.out, "Saved to: " + path_to_utf8(folder) + "\n")) << r.out;
        EXPECT_TRUE(fs::exists(folder / "CMDtoSageBilling_03-03-25.csv"));

        // Showing the file opens the same path through the other mode of the program, so both ways
        // of reading an export are covered.
        CliResult shown = cli({"--show", path_to_utf8(export_path)});
        EXPECT_EQ(shown.exit_code, 0) << shown.err;
        EXPECT_TRUE(contains(shown.out, "Acme Paving")) << shown.out;
    }
}

TEST_F(ConvertCliTest, ValidationIssuesStopUnlessProceedIsGiven) {
    ExportLine unknown;
    unknown.customer = txt("Zed Corp");
    unknown.product_id = txt("GLITTER");
    // An empty product name still leaves its brackets in the listing, hence "GLITTER  ()" below.
    unknown.product_name = CellValue();
    write_sheet(export_file, export_sheet({unknown}));

    CliResult stopped = cli(with_mappings({"billing.xlsx"}));
    // Exit code 2 sets a stop for unknown names apart from a failed run, which gives 1. Such a
    // stop writes neither a journal nor a log entry.
    EXPECT_EQ(stopped.exit_code, 2) << stopped.err;
    EXPECT_TRUE(contains(stopped.out,
                         "The billing data contains 1 customer(s), 1 product ID(s) that weren't found "
                         "in the mapping files.\n"));
    EXPECT_TRUE(contains(stopped.out, "\nCustomers (1)\n"));
    EXPECT_TRUE(contains(stopped.out, "  • Zed Corp\n"));
    EXPECT_TRUE(contains(stopped.out, "  • GLITTER  ()\n"));
    EXPECT_TRUE(journals().empty());
    EXPECT_FALSE(fs::exists(data_dir() / "logs" / "transform_history.log"));

    // The same export again. Had the stopped run recorded its ticket in the ledger, this run would
    // be held back as already converted and exit with 3.
    CliResult proceeded = cli(with_mappings({"billing.xlsx", "--proceed"}));
    ASSERT_EQ(proceeded.exit_code, 0) << proceeded.err;
    EXPECT_TRUE(
        contains(proceeded.out,
                 "⚠️ WARNING: Proceeded with 1 unfamiliar customer(s) and 1 unfamiliar product(s)"));
    EXPECT_EQ(journals().size(), 1u);
    const std::string log = history_log();
    EXPECT_TRUE(contains(log, "Validation Issues (User proceeded anyway):"));
    EXPECT_TRUE(contains(log, "    - Zed Corp"));
}

TEST_F(ConvertCliTest, AFailedRunExitsWith1AndIsLogged) {
    // "soon" is no date, yet the mapping check has nothing against it: the run gets as far as the
    // transformation and fails there, with exit code 1 and a log entry instead of the 2 of a
    // validation stop.
    write_sheet(export_file, export_sheet({ExportLine{}}).set_all("Dispatch Date", txt("soon")));
    CliResult r = cli(with_mappings({"billing.xlsx"}));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.rfind("✗ TRANSFORMATION FAILED\n", 0), 0u) << r.out;
    EXPECT_TRUE(contains(r.err, "Error occurred\n"));
    EXPECT_TRUE(journals().empty());
    const std::string log = history_log();
    EXPECT_TRUE(contains(log, "Status: FAILED"));
    EXPECT_TRUE(contains(log, "Output File: N/A"));

    // An export that cannot be opened shares exit code 1, but its reason is looked for as an
    // "ERROR: " line on standard error.
    CliResult unreadable = cli(with_mappings({"nothing-here.xlsx"}));
    EXPECT_EQ(unreadable.exit_code, 1);
    EXPECT_TRUE(contains(unreadable.err, "ERROR: ")) << unreadable.err;
}

TEST_F(ConvertCliTest, TheSameExportTwiceStopsUnlessSkippedOrReconverted) {
    write_sheet(export_file, export_sheet({ExportLine{}}));
    ASSERT_EQ(cli(with_mappings({"billing.xlsx"})).exit_code, 0);
    EXPECT_TRUE(fs::exists(data_dir() / "conversions.sqlite"));

    CliResult again = cli(with_mappings({"billing.xlsx"}));
    // Exit code 3 is kept for this case, so a caller can tell it from unknown names (2) and from a
    // failure (1).
    EXPECT_EQ(again.exit_code, 3) << again.err << again.out;
    EXPECT_TRUE(contains(again.out, "ALREADY CONVERTED\n")) << again.out;
    EXPECT_TRUE(contains(again.out, "1 ticket(s) of this export are in journals converted before:\n"));
    EXPECT_TRUE(contains(again.out, "  CMDtoSageBilling_03-03-25.csv (converted "));
    EXPECT_TRUE(contains(again.out, "): 100000555\n"));
    EXPECT_TRUE(contains(again.out, "\nNothing was written. Run again with --skip-converted"));
    EXPECT_EQ(journals().size(), 1u);

    // Having nothing left to convert counts as success: the exit code is 0 although no journal was
    // written.
    CliResult skipped = cli(with_mappings({"billing.xlsx", "--skip-converted"}));
    EXPECT_EQ(skipped.exit_code, 0) << skipped.err;
    EXPECT_TRUE(contains(skipped.out,
                         "Nothing new found: every order of this export holds tickets converted "
                         "before. No journal was written.\n"))
        << skipped.out;
    EXPECT_EQ(journals().size(), 1u);

    CliResult reconverted = cli(with_mappings({"billing.xlsx", "--reconvert"}));
    EXPECT_EQ(reconverted.exit_code, 0) << reconverted.err;
    // The first journal is still there and keeps its name. The new one has the same date, so it
    // gets the suffix _v2 instead of overwriting it.
    EXPECT_TRUE(fs::exists(work / "CMDtoSageBilling_03-03-25_v2.csv"));

    CliResult shown = cli({"--show-ledger"});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    // The total counts different tickets, not entries: ticket 100000555 stands in both journals,
    // one ticket each, and the total is still 1. The "tickets" value of the JSON form follows the
    // same rule.
    EXPECT_TRUE(contains(shown.out, "1 ticket(s) in 2 journal(s) since ")) << shown.out;
    EXPECT_TRUE(contains(
        shown.out, (work / "CMDtoSageBilling_03-03-25_v2.csv").string() + "  1 invoice(s), 1 ticket(s)\n"));
    CliResult json = cli({"--show-ledger", "--json"});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const auto parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed["journals"].size(), 2u);
    // Index 0 must be the first run's journal, so the list runs from the oldest to the newest.
    EXPECT_EQ(parsed["journals"][0]["journal_file"], (work / "CMDtoSageBilling_03-03-25.csv").string());
    EXPECT_EQ(parsed["journals"][0]["tickets"], 1);
    EXPECT_EQ(parsed["journals"][0]["invoices"], 1);
    EXPECT_EQ(parsed["tickets"], 1);
}

TEST_F(ConvertCliTest, AnAlreadyConvertedListingShowsTwentyTicketsAndOrdersAndCountsTheRest) {
    std::vector<ExportLine> many(25);
    // One ticket per order makes both lists 25 long, so each passes the limit of twenty. Tickets
    // 700000 to 700019 and orders 6000 to 6019 are printed, and the other 5 of each are only
    // counted.
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].order = num(int64_t(6000 + i));
        many[i].ticket = num(int64_t(700000 + i));
    }
    write_sheet(work / "many.xlsx", export_sheet(many));
    ASSERT_EQ(cli(with_mappings({"many.xlsx"})).exit_code, 0);
    CliResult listed = cli(with_mappings({"many.xlsx"}));
    EXPECT_TRUE(contains(listed.out, ", 700019, … and 5 more\n")) << listed.out;
    // Ticket 700020 is the first beyond the limit; finding it would mean that one too many was
    // listed.
    EXPECT_FALSE(contains(listed.out, "700020"));
    EXPECT_TRUE(contains(listed.out, "Orders holding them: 6000, ")) << listed.out;
    EXPECT_TRUE(contains(listed.out, ", 6019, … and 5 more\n")) << listed.out;
}

TEST_F(ConvertCliTest, SkipConvertedLeavesGrownOrdersOutWholeAndConvertsTheRest) {
    // A ledger of its own, outside the data folder. Each run in this test must name it, or the
    // tickets recorded by the first run would not be found.
    const fs::path ledger = work / "own-ledger.sqlite";
    write_sheet(export_file, export_sheet({ExportLine{}}));
    ASSERT_EQ(cli(with_mappings({"billing.xlsx", "--ledger", ledger.string()})).exit_code, 0);
    EXPECT_FALSE(fs::exists(data_dir() / "conversions.sqlite"));  // --ledger was used

    // Monday's export again, its order grown by one ticket, and a new order.
    ExportLine grown;
    // The order number is left at its default of 5001, so this new ticket joins the order whose
    // ticket 100000555 was converted above.
    grown.ticket = num(100000556);
    ExportLine fresh;
    fresh.order = num(5002);
    fresh.ticket = num(100000600);
    // This run has no --proceed, so the customer must be one that the fixture's mapping files
    // know; otherwise it would stop with 2.
    fresh.customer = txt("Birch Builders");
    write_sheet(work / "monday.xlsx", export_sheet({ExportLine{}, grown, fresh}));
    CliResult r = cli(with_mappings({"monday.xlsx", "--skip-converted", "--ledger", ledger.string()}));
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_TRUE(contains(r.out, "Orders holding them: 5001\n")) << r.out;
    // Skipping goes by whole orders. Only 100000555 was converted before, but 100000556 shares
    // order 5001 and is left out with it, which makes 2 tickets in 1 order.
    EXPECT_TRUE(
        contains(r.out, "⏭️ ALREADY CONVERTED, SKIPPED\n2 ticket(s) in 1 order(s) were left out"));
    EXPECT_TRUE(contains(r.out, "  Order 5001: 100000555, 100000556 (in CMDtoSageBilling_03-03-25.csv)\n"));
    const std::string journal = read_text(work / "CMDtoSageBilling_03-03-25_v2.csv");
    EXPECT_FALSE(contains(journal, "100000555"));
    // The commas on both sides make this match a complete CSV field, not a part of a longer
    // number.
    EXPECT_TRUE(contains(journal, ",100000600,"));
    EXPECT_TRUE(contains(history_log(), "  - Skipped (already converted): 2 tickets\n"));

    // The new order is recorded now too: nothing of Monday's export is new any more.
    CliResult third = cli(with_mappings({"monday.xlsx", "--skip-converted", "--ledger", ledger.string()}));
    EXPECT_EQ(third.exit_code, 0);
    EXPECT_TRUE(contains(third.out, "Nothing new found"));
}

TEST_F(ConvertCliTest, JsonGivesTheOutcomeWithItsListsWhole) {
    // 25 orders with long Projects, one voided: the summary would show twenty of each list.
    std::vector<ExportLine> lines(26);
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i].order = num(int64_t(7000 + i));
        lines[i].ticket = num(int64_t(800000 + i));
    }
    // The last line, order 7025 with ticket 800025, is the voided one. It counts among the 26
    // invoices in total but not among the 25 in the journal, and its long Project is not reported
    // as shortened either.
    lines[25].status = txt("Void");
    write_sheet(export_file, export_sheet(lines).set_all("Project", txt("Riverside Development Phase 2")));
    CliResult r = cli(with_mappings({"billing.xlsx", "--json"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);  // standard output holds the JSON alone
    EXPECT_EQ(doc["outcome"], "converted");
    EXPECT_EQ(doc["journal"], (work / "CMDtoSageBilling_03-03-25.csv").string());
    EXPECT_EQ(doc["total_invoices"], 26);
    EXPECT_EQ(doc["in_journal"]["invoices"], 25);
    EXPECT_EQ(doc["voided"]["tickets"], nlohmann::json::array({"800025"}));
    ASSERT_EQ(doc["sage_shortened"].size(), 25u);
    // Index 24 is the last of the 25 entries and lies beyond the twenty that a text listing would
    // print. The Project text is 29 characters long and is reported under the journal column
    // "Quote #".
    EXPECT_EQ(doc["sage_shortened"][24]["column"], "Quote #");
    EXPECT_EQ(doc["sage_shortened"][24]["length"], 29);
    EXPECT_FALSE(contains(r.out, "TRANSFORMATION SUCCESSFUL"));

    CliResult failed = cli(with_mappings({"missing.xlsx", "--json"}));
    EXPECT_NE(failed.exit_code, 0);
    // With --json a failed conversion still prints a JSON document, so a caller reads the outcome
    // there and need not parse messages. The show mode differs: on failure it leaves standard
    // output empty.
    EXPECT_EQ(nlohmann::json::parse(failed.out)["outcome"], "check_failed") << failed.out;
}

TEST_F(ConvertCliTest, ValuesSageWillShortenAreListedAndTheRunSucceeds) {
    const std::string address = "4500 County Highway Nineteen East Service Rd.";  // 45 characters
    write_sheet(export_file, export_sheet({ExportLine{}}).set_all("Address 1", txt(address)));
    CliResult r = cli(with_mappings({"billing.xlsx"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(
        contains(r.out, "⚠️ SAGE WILL SHORTEN THESE FIELDS\n1 value(s) are longer than Sage 50 takes"));
    // The preview is the part that fits: the first 30 characters of the address end at "Nineteen
    // E", and the ellipsis stands for the other 15.
    EXPECT_TRUE(contains(r.out,
                         "Ship to Address-Line One: 1 value(s) over 30 characters.\n"
                         "  Invoice 100000555: 45 characters: \"4500 County Highway Nineteen E…\"\n"))
        << r.out;
    // The program only warns. The journal holds the address in full, and the shortening is left to
    // Sage.
    EXPECT_TRUE(contains(read_text(work / "CMDtoSageBilling_03-03-25.csv"), "," + address + ","));
}

TEST_F(ConvertCliTest, ARunRecordsWhileAnotherHoldsTheLedgerForAWhile) {
    const fs::path ledger = work / "shared-ledger.sqlite";
    { ConversionLedger created(ledger); }
    // Another program in the middle of recording: it holds the write lock for a second and a half.
    sqlite3* other = nullptr;
    // sqlite3_open expects its file name in UTF-8, hence the conversion. The ledger was created
    // and closed just before, so the journals table exists for the insert below.
    ASSERT_EQ(sqlite3_open(path_to_utf8(ledger).c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, not at the first write. Other connections
    // can't write until the COMMIT.
    ASSERT_EQ(sqlite3_exec(other,
                           "BEGIN IMMEDIATE; INSERT INTO journals (journal_file, export_file, run_time) "
                           "VALUES ('other.csv', 'other.xlsx', '2025-03-02 08:00:00');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The pointer is captured by value, and from here on the connection belongs to this thread,
    // which commits and closes it. The test itself must not use it again.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    });
    write_sheet(export_file, export_sheet({ExportLine{}}));
    CliResult r = cli(with_mappings({"billing.xlsx", "--ledger", ledger.string()}));
    // Join before the first ASSERT: a failing one returns from the test, and destroying a thread
    // that is still joinable ends the whole test program.
    release.join();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Trouble with the ledger need not fail a conversion but can show up as a warning, so exit
    // code 0 is not enough. No warning and a second journal in the ledger prove that the run
    // waited and then recorded.
    EXPECT_FALSE(contains(r.err, "Warning")) << r.err;
    const auto journals = ConversionLedger(ledger).journals();
    ASSERT_EQ(journals.size(), 2u);
    EXPECT_EQ(journals[0].journal_file, "other.csv");
    EXPECT_EQ(journals[1].journal_file, (work / "CMDtoSageBilling_03-03-25.csv").string());
    EXPECT_EQ(journals[1].tickets, 1);
}

TEST_F(ConvertCliTest, AFailedRunRecordsNothing) {
    // Both runs hold the same default ticket, and only the date is repaired in between. If the
    // failed run had recorded it, the second would exit with 3.
    write_sheet(export_file, export_sheet({ExportLine{}}).set_all("Dispatch Date", txt("soon")));
    ASSERT_EQ(cli(with_mappings({"billing.xlsx"})).exit_code, 1);
    write_sheet(export_file, export_sheet({ExportLine{}}));
    EXPECT_EQ(cli(with_mappings({"billing.xlsx"})).exit_code, 0);  // not stopped as converted before
}

TEST_F(ConvertCliTest, ADamagedLedgerIsKeptAsideAndTheConversionGoesOn) {
    const fs::path data = data_dir();
    fs::create_directories(data);
    // The text is no SQLite database, so the ledger can't be opened as one. The folder has to be
    // made by hand because the program has not run yet in this home.
    write_text(data / "conversions.sqlite", "not a database");
    write_sheet(export_file, export_sheet({ExportLine{}}));
    CliResult r = cli(with_mappings({"billing.xlsx"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(
        contains(r.err, "Warning: The conversion ledger was damaged. It was kept as conversions.damaged-"))
        << r.err;
    EXPECT_EQ(journals().size(), 1u);
    int kept = 0;
    for (const auto& e : fs::directory_iterator(data)) {
        // Only the start of the name is compared, as the part after it is not fixed by this test.
        // Exactly one such file must exist, with the old bytes unchanged.
        if (e.path().filename().string().rfind("conversions.damaged-", 0) == 0) {
            ++kept;
            EXPECT_EQ(read_text(e.path()), "not a database");
        }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(cli(with_mappings({"billing.xlsx"})).exit_code, 3);  // the new ledger recorded the run
}

TEST_F(ConvertCliTest, WithoutOptionsTheUserCopiesOfTheMappingFilesAreUsed) {
    const fs::path data = data_dir();
    fs::create_directories(data);
    // A customer only this user copy knows, so a shipped default would not pass validation.
    write_text(data / "sage_CustomerList.CSV", "Customer ID,Customer Name\nQTC01,Quillback Test Customer\n");
    // The three names are those the program looks for in its data folder. No mapping option is
    // passed below, so a change of name here would keep the copy from being used.
    fs::copy_file(mappings.items, data / "sage_all_InventoryItemList.CSV");
    fs::copy_file(mappings.tax, data / "TaxID_Mapping.xlsx");
    ExportLine line;
    line.customer = txt("Quillback Test Customer");
    write_sheet(export_file, export_sheet({line}));
    CliResult r = cli({"billing.xlsx"});
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_EQ(journals().size(), 1u);
}

// A home whose data folder cannot be made (a read-only or full disk; here a file stands where
// the folder would go): with every mapping file given the run goes ahead and says that the log
// could not be written; without them there is nothing to convert with.
TEST_F(ConvertCliTest, WithoutADataFolderAGivenSetOfMappingFilesStillConverts) {
    write_sheet(export_file, export_sheet({ExportLine{}}));
    const fs::path blocked_home = home / "not-a-folder";
    write_text(blocked_home, "a file");
    // cli() is tied to the usable home, so this test starts the program itself with the blocked
    // one. The captured texts go to files in home, which is still a normal folder, and only the
    // exit code is returned.
    auto run = [&](const std::vector<std::string>& args) {
        const ProgramRun r = run_program(BINARY, args, work.path(), data_folder_under(blocked_home));
        write_text(home / "out.txt", r.out);
        write_text(home / "err.txt", r.err);
        return r.exit_code;
    };
    EXPECT_EQ(run(with_mappings({"billing.xlsx"})), 0) << read_text(home / "err.txt");
    EXPECT_TRUE(contains(read_text(home / "out.txt"), "Warning: Could not write to log: "))
        << read_text(home / "out.txt");
    EXPECT_TRUE(contains(read_text(home / "out.txt"), "✓ TRANSFORMATION SUCCESSFUL!"));
    EXPECT_EQ(journals(), (std::vector<std::string>{"CMDtoSageBilling_03-03-25.csv"}));

    // Only the customers are given, so the item and tax files would have to come from the data
    // folder that cannot be made. The run ends with 1, and the journal of the first run remains
    // the only one.
    EXPECT_EQ(run({"billing.xlsx", "--customers", mappings.customers.string()}), 1);
    EXPECT_TRUE(contains(read_text(home / "err.txt"), "ERROR: ")) << read_text(home / "err.txt");
    EXPECT_EQ(journals().size(), 1u);
}

// Adds a small table to the conversion fixture, with one column for each way the cell kinds can
// combine: integers only, integer with real, number with text, and a date with an empty cell.
class ShowCliTest : public ConvertCliTest {
protected:
    void SetUp() override {
        // Googletest calls only the most derived SetUp, so the check that the program exists has
        // to be called by hand.
        ConvertCliTest::SetUp();
        Sheet sheet{{"Whole", "Part", "Mixed", "When"},
                    {{num(12345), num(1), num(7), date(2024, 3, 5)},
                     {num(2), real(2.5), txt("A-7, left"), CellValue()}}};
        write_sheet(work / "table.xlsx", sheet);
    }
};

TEST_F(ShowCliTest, PlainFormIsCsvOfTextForms) {
    CliResult r = cli({"--show", "table.xlsx"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // An integer in a column that also holds a real takes the column's kind, so 1 prints as 1.0.
    // Next to text nothing is converted and 7 stays 7. The text with a comma is quoted, and the
    // empty cell leaves nothing after the last comma.
    EXPECT_EQ(r.out, "Whole,Part,Mixed,When\n12345,1.0,7,2024-03-05 00:00:00\n2,2.5,\"A-7, left\",\n");
}

TEST_F(ShowCliTest, JsonFormGivesKindsAndCells) {
    CliResult r = cli({"--show", "table.xlsx", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["columns"], nlohmann::json({"Whole", "Part", "Mixed", "When"}));
    // The kind of a column and that of its cells can differ: a "mixed" column keeps each cell's
    // own kind, as rows 0 and 1 show below. An empty cell does not change the kind, so "When" is
    // still date-time.
    EXPECT_EQ(doc["kinds"], nlohmann::json({"integer", "real", "mixed", "date-time"}));
    ASSERT_EQ(doc["rows"].size(), 2u);
    // A braced list of pairs that each start with a string becomes a JSON object, while the flat
    // lists of strings above become arrays.
    EXPECT_EQ(doc["rows"][0][1], nlohmann::json({{"kind", "real"}, {"text", "1.0"}}));
    EXPECT_EQ(doc["rows"][0][2], nlohmann::json({{"kind", "integer"}, {"text", "7"}}));
    EXPECT_EQ(doc["rows"][1][2], nlohmann::json({{"kind", "text"}, {"text", "A-7, left"}}));
    EXPECT_EQ(doc["rows"][0][3], nlohmann::json({{"kind", "date-time"}, {"text", "2024-03-05 00:00:00"}}));
    // An empty cell is a plain null, not an object with a kind, so readers must test for it before
    // asking for "text".
    EXPECT_TRUE(doc["rows"][1][3].is_null());
}

TEST_F(ShowCliTest, CsvFilesReadStrictlyUnlessLenient) {
    // The last row has three fields under a header of two. Strict reading refuses the whole file
    // for it, while lenient reading drops that row and keeps the rest.
    write_text(work / "list.CSV", "Item ID,Price\n00123,1\nA-7,2,extra\n");
    CliResult strict = cli({"--show", "list.CSV"});
    EXPECT_EQ(strict.exit_code, 1);
    EXPECT_TRUE(contains(strict.err, "ERROR: ")) << strict.err;
    EXPECT_TRUE(strict.out.empty());
    CliResult lenient = cli({"--show", "list.CSV", "--lenient"});
    ASSERT_EQ(lenient.exit_code, 0) << lenient.err;
    // With the A-7 row gone, the Item ID column holds only 00123, which is read as a number and
    // loses its leading zeros.
    EXPECT_EQ(lenient.out, "Item ID,Price\n123,1\n");
    CliResult missing = cli({"--show", "absent.xlsx", "--json"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_TRUE(missing.out.empty());
}

}  // namespace
}  // namespace tallyport
