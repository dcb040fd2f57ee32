// The command line's record begun while its journal is written: committed, dropped, on a
// damaged ledger and on one that cannot be used, with record_run's warnings.
#include <gtest/gtest.h>

#include "data/already_converted.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Exercises RecordAhead, which is built before the journal is finished and ended by commit, by
// drop or by its destructor. Commit and drop hand back a warning text, empty when all went well,
// and the ledger is then read afresh to see what was kept. The two tickets here serve each test.
const std::vector<JournalTicket> TICKETS = {{"555", "5001", "555-6", "2025-03-03"},
                                            {"556", "5001", "555-6", "2025-03-03"}};

// The paths are initialised from folder, so folder has to stay declared before them.
class RecordAheadTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    fs::path ledger_file = folder / "conversions.sqlite";
    fs::path journal = folder / "CMDtoSageBilling_03-03-25.csv";

    // Opens the ledger anew on each call, so the answer comes from the file and not from a
    // connection kept open.
    std::vector<LedgerJournal> journals() { return ConversionLedger(ledger_file).journals(); }
};

TEST_F(RecordAheadTest, CommittedTheJournalIsListedWithItsFile) {
    RecordAhead record(ledger_file, folder / "monday.xlsx", TICKETS);
    EXPECT_EQ(record.commit(journal), "");
    const auto listed = journals();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].journal_file, journal.string());
    EXPECT_EQ(listed[0].export_file, (folder / "monday.xlsx").string());
    EXPECT_EQ(listed[0].tickets, 2);
}

TEST_F(RecordAheadTest, DroppedOrNeverCommittedNothingIsRecorded) {
    { RecordAhead record(ledger_file, folder / "monday.xlsx", TICKETS); }
    // The record above was destroyed at once with neither commit nor drop.
    EXPECT_TRUE(journals().empty());
    RecordAhead record(ledger_file, folder / "monday.xlsx", TICKETS);
    EXPECT_EQ(record.drop(), "");
    EXPECT_TRUE(journals().empty());
}

TEST_F(RecordAheadTest, ADamagedLedgerIsSetAsideAndSaidSoWhetherCommittedOrDropped) {
    const std::string damage_warning = "The conversion ledger was damaged. It was kept as ";
    for (const bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "committed" : "dropped");
        // On the second pass this overwrites the fresh ledger the first pass left, so the dropped
        // case meets damage too.
        write_text(ledger_file, std::string(8192, 'x'));
        RecordAhead record(ledger_file, folder / "monday.xlsx", TICKETS);
        const std::string warning = committed ? record.commit(journal) : record.drop();
        EXPECT_EQ(warning.rfind(damage_warning, 0), 0u) << warning;
        EXPECT_EQ(journals().size(), committed ? 1u : 0u);
    }
}

TEST_F(RecordAheadTest, ALedgerThatCannotBeUsedGivesRecordRunsWarning) {
    write_text(folder / "not_a_folder", "a file");
    // The ledger's parent is a regular file, so nothing can be opened below it. Construction does
    // not throw; the failure is reported as the text commit returns.
    RecordAhead record(folder / "not_a_folder" / "conversions.sqlite", folder / "monday.xlsx", TICKETS);
    const std::string warning = record.commit(journal);
    EXPECT_EQ(
        warning.rfind("The journal was written, but its tickets could not be recorded in the conversion "
                      "ledger:\n\nConversion ledger: could not open ",
                      0),
        0u)
        << warning;
}

}  // namespace
}  // namespace tallyport
