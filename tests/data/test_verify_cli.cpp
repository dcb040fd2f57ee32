// tallyport-convert --verify as a bookkeeper runs it after the import: the journals it compares
// with (named, or those the ledger knows), its exit codes and its JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/os/utf8_path.h"
#include "support/run_fixture.h"
#include "support/run_program.h"
#include "support/sage_export_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// The folder is fixed at build time, so the tests run the program that this build made and not one
// found on the search path.
const fs::path BINARY = program_file(TALLYPORT_BINARY_DIR "/bin", "tallyport-convert");

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class VerifyCliTest : public ::testing::Test {
protected:
    // The first folder holds the program's data, the second is its working folder, where bare
    // names such as SALES.CSV are looked up. Both last for one test, so runs within a test share a
    // ledger and separate tests do not.
    ScratchFolder home;
    ScratchFolder work;

    // A fatal failure here makes GoogleTest skip the test's body, so a missing program gives this
    // one message instead of a string of failed runs.
    void SetUp() override { ASSERT_TRUE(fs::exists(BINARY)) << "build the tallyport-convert target first"; }

    ProgramRun cli(const std::vector<std::string>& args) const {
        return run_program(BINARY, args, work.path(), data_folder_under(home.path()));
    }
};

TEST_F(VerifyCliTest, TheSamplesJournalVerifiesCleanAndEachFaultIsNamedInTheJson) {
    const fs::path journal = write_sample_journal(TALLYPORT_SOURCE_DIR, work.path());
    // The export is derived from the journal itself, so the two agree until a fault is put in.
    // This object stays as it is, and the faults go into a copy.
    const SageExport clean = SageExport::of_journal(journal);
    clean.write(work / "SALES.CSV", SageEncoding::Windows1252);
    const ProgramRun ok = cli({"--verify", "SALES.CSV", "--journal", path_to_utf8(journal)});
    EXPECT_EQ(ok.exit_code, 0) << ok.err << ok.out;
    EXPECT_TRUE(contains(ok.out, "IMPORT CHECK\n")) << ok.out;
    EXPECT_FALSE(contains(ok.out, "DIFFERENCES")) << ok.out;

    // The numbers are taken from the clean export, so they still name the invoice that is left out
    // of the faulty one.
    const std::vector<std::string> invoices = clean.invoice_numbers();
    SageExport faulty = clean;
    // One fault for each kind of finding, each on an invoice of its own, so that no finding can
    // mask another.
    faulty.leave_out(invoices[0]).double_invoice(invoices[1]).change_amount(invoices[2], 0, 1);
    faulty.write(work / "SALES.CSV");
    const ProgramRun found = cli({"--verify", "SALES.CSV", "--journal", path_to_utf8(journal), "--json"});
    // Exit code 4 means the check ran and found differences, apart from 1 for a refusal and 64 for
    // a wrong command line. The test stops here on any other code, as the output might then not be
    // JSON to parse.
    ASSERT_EQ(found.exit_code, 4) << found.err << found.out;
    const nlohmann::json json = nlohmann::json::parse(found.out);
    std::vector<std::pair<std::string, std::string>> findings;
    for (const auto& f : json["findings"]) findings.emplace_back(f["finding"], f["invoice"]);
    // Comparing whole lists fixes the order of the findings and shows that the untouched invoices
    // raise none.
    EXPECT_EQ(findings, (std::vector<std::pair<std::string, std::string>>{
                            {"Missing", invoices[0]}, {"Doubled", invoices[1]}, {"Different", invoices[2]}}));
    EXPECT_FALSE(json["all_match"].get<bool>());
    EXPECT_TRUE(contains(json["total_line"].get<std::string>(), " invoices verified, $")) << json.dump();

    // Text: the differences under their heading, the total line last.
    const ProgramRun text = cli({"--verify", "SALES.CSV", "--journal", path_to_utf8(journal)});
    EXPECT_EQ(text.exit_code, 4);
    EXPECT_TRUE(contains(text.out, "\nDIFFERENCES\n  Missing  " + invoices[0])) << text.out;
    // The text must hold the very total line that the JSON gave, so the two outputs cannot drift
    // apart in wording.
    EXPECT_TRUE(contains(text.out, json["total_line"].get<std::string>() + "\n")) << text.out;
}

TEST_F(VerifyCliTest, WithoutJournalsNamedTheLedgersJournalsAreCompared) {
    const MappingSet mappings = write_mappings(work.path());
    write_sheet(work / "billing.xlsx", export_sheet({ExportLine{}}));
    // This conversion is what enters the journal in the ledger under the data folder. The checks
    // below name no journal and depend on it.
    const ProgramRun converted = cli({"billing.xlsx", "--customers", mappings.customers.string(), "--items",
                                      mappings.items.string(), "--tax", mappings.tax.string()});
    ASSERT_EQ(converted.exit_code, 0) << converted.err;
    const fs::path journal = work / "CMDtoSageBilling_03-03-25.csv";
    ASSERT_TRUE(fs::exists(journal));
    SageExport sage = SageExport::of_journal(journal);
    sage.write(work / "SALES.CSV");

    const ProgramRun ok = cli({"--verify", "SALES.CSV"});
    EXPECT_EQ(ok.exit_code, 0) << ok.err << ok.out;
    // One export line makes one invoice, and the export was made from that journal, so both sums
    // are the same $1,055.00.
    EXPECT_TRUE(
        contains(ok.out, "1 of 1 invoices verified, $1,055.00 in Sage against $1,055.00 in the journals\n"))
        << ok.out;

    // The journal does not hold H-1. It is listed under the notes and leaves the exit code at 0,
    // so a script that tests the code is not alarmed by it.
    sage.add_by_hand("H-1", "ACME01", "3/3/25", 5000).write(work / "SALES.CSV");
    const ProgramRun by_hand = cli({"--verify", "SALES.CSV"});
    EXPECT_EQ(by_hand.exit_code, 0) << "an invoice made by hand is no fault: " << by_hand.out;
    EXPECT_TRUE(contains(by_hand.out, "\nNOTES\n  Made by hand  H-1")) << by_hand.out;

    // The journal moved away: nothing left to compare with.
    fs::rename(journal, work / "elsewhere.csv");
    // The ledger was not touched, only the file it points to. An entry whose journal is gone does
    // not count as known, and the run ends with an error instead of reporting that all is well.
    const ProgramRun gone = cli({"--verify", "SALES.CSV"});
    EXPECT_EQ(gone.exit_code, 1) << gone.out;
    EXPECT_TRUE(contains(gone.err, "ERROR: The conversion ledger knows no journal")) << gone.err;
}

TEST_F(VerifyCliTest, AnotherFileOrAWrongCommandLineIsRefused) {
    const fs::path journal = write_sample_journal(TALLYPORT_SOURCE_DIR, work.path());
    // Compared with itself the journal would match in full, so it has to be recognised by its
    // content and refused before any comparison.
    const ProgramRun wrong = cli({"--verify", path_to_utf8(journal), "--journal", path_to_utf8(journal)});
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_TRUE(contains(wrong.err,
                         "ERROR: This looks like a ledgerbeam OUTPUT file, not a Sage Sales Journal export."))
        << wrong.err;
    // The refusal goes to the error stream alone, so whatever reads the report gets nothing it
    // could take for a result.
    EXPECT_TRUE(wrong.out.empty());

    // An option without its value, a journal without a check, a check mixed with a conversion or a
    // ledger display, and a check asked for twice. This test never writes S.CSV, yet the code is
    // 64 and not 1: the command line is judged before a file is opened.
    const std::vector<std::vector<std::string>> bad = {{"--verify"},
                                                       {"--journal", "a.csv"},
                                                       {"--verify", "S.CSV", "--journal"},
                                                       {"--verify", "S.CSV", "billing.xlsx"},
                                                       {"--verify", "S.CSV", "--proceed"},
                                                       {"--verify", "S.CSV", "--show", "a.csv"},
                                                       {"--verify", "S.CSV", "--show-ledger"},
                                                       {"--verify", "S.CSV", "--verify", "T.CSV"}};
    for (const auto& args : bad) {
        const ProgramRun r = cli(args);
        EXPECT_EQ(r.exit_code, 64) << args.back();
        EXPECT_TRUE(contains(r.err, "tallyport-convert: ")) << r.err;
    }
}

}  // namespace
}  // namespace tallyport
