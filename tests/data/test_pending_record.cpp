// A record made while the journal is written: committed, it reads as a record made at once;
// never committed, it leaves nothing; the write lock it holds makes another run wait, not fail.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "data/conversion_ledger.h"
#include "data/pending_record.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Checks that a record prepared ahead of its journal and then committed matches one made by a
// single ConversionLedger::record call. Both paths take the same three tickets and start from
// ledgers holding the same earlier journal, so ids, totals and lookups can be compared one to one.
// Other tests let the record go out of scope uncommitted, hold it while a second thread records,
// and open it on a damaged file or on a folder. The warning string goes in by reference and is
// read back once the record has done its work.
std::vector<JournalTicket> some_tickets() {
    // Tickets 555 and 556 share the invoice number 555-6 while 560 has its own and an empty date,
    // so grouped tickets and a missing date both pass through the ledger.
    return {{"555", "5001", "555-6", "2025-03-03"},
            {"556", "5001", "555-6", "2025-03-03"},
            {"560", "5002", "560", ""}};
}

void record_earlier_journal(const fs::path& file) {
    ConversionLedger(file).record("/x/CMDtoSageBilling_03-02-25.csv", "/x/sunday.xlsx", "2025-03-02 09:00:00",
                                  {{"1", "1", "1", "2025-03-02"}});
}

TEST(PendingRecord, CommittedItReadsAsARecordMadeAtOnce) {
    ScratchFolder folder;
    const fs::path at_once = folder / "at_once.sqlite";
    const fs::path ahead = folder / "ahead.sqlite";
    record_earlier_journal(at_once);
    // Both files need the same history: the id comparison below holds only if the two ledgers
    // start from the same state.
    record_earlier_journal(ahead);
    const std::string journal = "/x/CMDtoSageBilling_03-03-25.csv";
    const int64_t id =
        ConversionLedger(at_once).record(journal, "/x/monday.xlsx", "2025-03-03 14:05:09", some_tickets());
    std::string warning;
    {
        // The inner scope ends the pending record before the ledger is opened again, so the
        // comparison reads what is in the file and not what the record still holds.
        PendingRecord pending(ahead, "/x/monday.xlsx", "2025-03-03 14:05:09", some_tickets(), warning);
        EXPECT_EQ(pending.commit(journal), id);
    }
    EXPECT_EQ(warning, "");

    ConversionLedger one(at_once), other(ahead);
    const auto journals = one.journals(), others = other.journals();
    // The loop indexes both lists by the same i, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(others.size(), journals.size());
    for (size_t i = 0; i < journals.size(); ++i) {
        EXPECT_EQ(others[i].id, journals[i].id);
        EXPECT_EQ(others[i].journal_file, journals[i].journal_file);
        EXPECT_EQ(others[i].export_file, journals[i].export_file);
        EXPECT_EQ(others[i].run_time, journals[i].run_time);
        EXPECT_EQ(others[i].invoices, journals[i].invoices);
        EXPECT_EQ(others[i].tickets, journals[i].tickets);
    }
    EXPECT_EQ(other.totals().tickets, one.totals().tickets);
    const auto found = one.find({"555", "556", "560", "1"}),
               found_other = other.find({"555", "556", "560", "1"});
    // Three tickets come from the committed record and ticket 1 from the earlier journal, which
    // makes four.
    ASSERT_EQ(found_other.size(), 4u);
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found_other[i].ticket, found[i].ticket);
        EXPECT_EQ(found_other[i].order, found[i].order);
        EXPECT_EQ(found_other[i].invoice_number, found[i].invoice_number);
        EXPECT_EQ(found_other[i].journal_file, found[i].journal_file);
        EXPECT_EQ(found_other[i].run_time, found[i].run_time);
    }
    // The id came from the other ledger; it fits here because commit returned the same number.
    EXPECT_TRUE(other.forget(id));  // and it is forgotten as any other
    EXPECT_TRUE(other.find({"555"}).empty());
}

TEST(PendingRecord, NeverCommittedItLeavesNothingAndIsSeenByNoOneMeanwhile) {
    ScratchFolder folder;
    const fs::path file = folder / "conversions.sqlite";
    record_earlier_journal(file);
    std::string warning;
    {
        // From here to the end of the scope the record exists but is uncommitted; commit is not
        // called in this test, so leaving the scope has to discard it.
        PendingRecord pending(file, "/x/monday.xlsx", "2025-03-03 14:05:09", some_tickets(), warning);
        ConversionLedger reader(file);  // another program looking meanwhile
        EXPECT_EQ(reader.journals().size(), 1u);
        EXPECT_TRUE(reader.find({"555"}).empty());
    }
    ConversionLedger ledger(file);
    EXPECT_EQ(ledger.journals().size(), 1u);
    // The one ticket counted is the earlier journal's; the three pending ones would have made it
    // four.
    EXPECT_EQ(ledger.totals().tickets, 1);
    EXPECT_TRUE(ledger.find({"555", "556", "560"}).empty());
}

TEST(PendingRecord, ARunRecordingMeanwhileWaitsForTheCommitAndStillRecords) {
    ScratchFolder folder;
    const fs::path file = folder / "conversions.sqlite";
    { ConversionLedger created(file); }
    std::string warning;
    // An optional lets the test choose when the record is destroyed: after the commit and after
    // the other thread has been joined.
    std::optional<PendingRecord> pending;
    pending.emplace(file, "/x/monday.xlsx", "2025-03-03 14:05:09", some_tickets(), warning);
    // Atomic because this thread reads the flag while the other may be setting it.
    std::atomic<bool> recorded{false};
    // An exception leaving this lambda would end the whole test program through std::terminate, so
    // a record call that failed on the lock instead of waiting could not go unnoticed.
    std::thread other_run([&] {
        ConversionLedger(file).record("/x/other.csv", "/x/other.xlsx", "2025-03-03 14:05:10",
                                      {{"900", "9", "900", ""}});
        recorded = true;
    });
    // The pause gives the other thread time to reach the lock; without it the next check could
    // pass merely because that thread had not started.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(recorded);  // the write lock is the pending record's until it commits
    pending->commit("/x/CMDtoSageBilling_03-03-25.csv");
    other_run.join();
    pending.reset();
    EXPECT_TRUE(recorded);

    const auto journals = ConversionLedger(file).journals();
    // The pending journal was committed first and is listed first with its 3 tickets; the run that
    // waited follows with 1.
    ASSERT_EQ(journals.size(), 2u);
    EXPECT_EQ(journals[0].journal_file, "/x/CMDtoSageBilling_03-03-25.csv");
    EXPECT_EQ(journals[0].tickets, 3);
    EXPECT_EQ(journals[1].journal_file, "/x/other.csv");
    EXPECT_EQ(journals[1].tickets, 1);
}

TEST(PendingRecord, ADamagedLedgerIsKeptAsideAndTheRecordMadeInAFreshOne) {
    ScratchFolder folder;
    const fs::path file = folder / "conversions.sqlite";
    write_text(file, "this is no database, it only has the ledger's name\n");
    std::string warning;
    {
        PendingRecord pending(file, "/x/monday.xlsx", "2025-03-03 14:05:09", some_tickets(), warning);
        pending.commit("/x/CMDtoSageBilling_03-03-25.csv");
    }
    // rfind with position 0 tests for a prefix, so whatever follows "damaged-" in the kept file's
    // name is left open.
    EXPECT_EQ(warning.rfind("The conversion ledger was damaged. It was kept as conversions.damaged-", 0), 0u)
        << warning;
    EXPECT_EQ(ConversionLedger(file).find({"555", "556", "560"}).size(), 3u);
}

TEST(PendingRecord, ALedgerThatCannotBeOpenedIsAnError) {
    ScratchFolder folder;
    const fs::path file = folder / "conversions.sqlite";
    // Unlike the damaged file above, a folder is not set aside and replaced: the constructor
    // throws.
    fs::create_directories(file);  // a folder under the ledger's name
    std::string warning;
    EXPECT_THROW(PendingRecord(file, "/x/monday.xlsx", "2025-03-03 14:05:09", some_tickets(), warning),
                 Error);
}

}  // namespace
}  // namespace tallyport
