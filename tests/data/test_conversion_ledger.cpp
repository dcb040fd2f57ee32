// The conversion ledger: what a run records and a look-up finds, the orders a skip leaves out
// whole, forgetting a journal, two programs recording at once, and ledgers that cannot be used.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "data/already_converted.h"
#include "data/conversion_ledger.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Builds a ticket from its key, order and invoice number. The date is the same for all of them, so
// tests that depend on time vary the run time given to record instead.
JournalTicket ticket(const std::string& key, const std::string& order, const std::string& invoice) {
    return {key, order, invoice, "2025-03-03"};
}

// Each test gets its own scratch folder. The ledger file isn't there at first, so a test may open
// a new one, write damaged bytes under its name or put a folder in its place.
class LedgerTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    fs::path file = folder / "conversions.sqlite";

    std::vector<std::string> names_in_folder() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.path()))
            names.push_back(e.path().filename().string());
        // A directory iterator gives entries in no specified order, so the names are sorted to
        // make the list repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LedgerTest, RecordedTicketsAreFoundWithTheirJournal) {
    ConversionLedger ledger(file);
    ledger.record(
        "/exports/CMDtoSageBilling_03-03-25.csv", "/exports/monday.xlsx", "2025-03-03 09:00:00",
        {ticket("555", "5001", "555-6"), ticket("556", "5001", "555-6"), ticket("560", "5002", "560")});
    ledger.record("/exports/CMDtoSageBilling_03-04-25.csv", "/exports/tuesday.xlsx", "2025-03-04 09:00:00",
                  {ticket("570", "5003", "570")});

    // Hits come in the order asked, and a ticket no journal holds adds nothing: 999 leaves no gap
    // between 556 and 570.
    const auto found = ledger.find({"556", "999", "570"});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].ticket, "556");
    EXPECT_EQ(found[0].order, "5001");
    EXPECT_EQ(found[0].invoice_number, "555-6");
    EXPECT_EQ(found[0].journal_file, "/exports/CMDtoSageBilling_03-03-25.csv");
    EXPECT_EQ(found[0].run_time, "2025-03-03 09:00:00");
    EXPECT_EQ(found[1].ticket, "570");

    const auto journals = ledger.journals();
    ASSERT_EQ(journals.size(), 2u);
    EXPECT_EQ(journals[0].journal_file, "/exports/CMDtoSageBilling_03-03-25.csv");
    EXPECT_EQ(journals[0].export_file, "/exports/monday.xlsx");
    // Invoices are counted by distinct number: tickets 555 and 556 share invoice 555-6 and 560 has
    // its own, which makes two invoices for three tickets.
    EXPECT_EQ(journals[0].invoices, 2);
    EXPECT_EQ(journals[0].tickets, 3);
    EXPECT_EQ(journals[1].tickets, 1);

    const LedgerTotals totals = ledger.totals();
    EXPECT_EQ(totals.tickets, 4);
    EXPECT_EQ(totals.journals, 2);
    EXPECT_EQ(totals.since, "2025-03-03 09:00:00");
}

TEST_F(LedgerTest, RecordsOutliveTheConnectionAndTheLedgerIsInWalMode) {
    { ConversionLedger(file).record("j.csv", "e.xlsx", "2025-03-03 09:00:00", {ticket("1", "1", "1")}); }
    // The connection that recorded was closed at the end of its block, so this second one can only
    // read what reached the disk.
    EXPECT_EQ(ConversionLedger(file).find({"1"}).size(), 1u);
    EXPECT_EQ(fixture::read_text(file).rfind("SQLite format 3", 0), 0u);
    EXPECT_EQ(fixture::read_text(file)[18], 2);  // the header's write version: 2 is WAL
}

// The journal is placed as soon as the record returns, and pending files are removed once
// folded: what was recorded must then be in the ledger file itself, not only in its log, and a
// later opening must leave that file as it was.
TEST_F(LedgerTest, WhatIsRecordedStandsInTheLedgerFileAndLookingItUpChangesNothing) {
    const std::vector<JournalTicket> tickets{ticket("1", "1", "1")};
    const std::vector<std::pair<const char*, std::function<void(ConversionLedger&)>>> ways{
        {"recorded",
         [&](ConversionLedger& ledger) {
             // The condition accepts whatever hits it is given, so the record must go through.
             // ASSERT_TRUE leaves only this lambda when it fails; the test itself goes on to the
             // checks below.
             ASSERT_TRUE(ledger.record_if("j.csv", "e.xlsx", "2025-03-03 09:00:00", tickets,
                                          [](const LedgerHits&) { return true; }));
         }},
        {"folded", [&](ConversionLedger& ledger) {
             ledger.fold({{"j.csv", "e.xlsx", "2025-03-03 09:00:00", tickets, {}}});
         }}};
    for (const auto& [how, record] : ways) {
        SCOPED_TRACE(how);
        const fs::path in = folder / how / "conversions.sqlite";
        const fs::path alone = folder / how / "alone" / "conversions.sqlite";
        // Creating the inner folder also creates its parent, where the ledger under test is about
        // to be opened.
        fs::create_directories(alone.parent_path());
        {
            ConversionLedger ledger(in);
            record(ledger);
            // Copied while the connection is still open, and without the -wal file. Closing the
            // last connection makes SQLite move the log into the main file, so a copy taken after
            // that would pass even if record had left its rows in the log.
            fs::copy_file(in, alone);
            EXPECT_EQ(ConversionLedger(alone).find({"1"}).size(), 1u) << "the ledger file without its log";
        }
        // The bytes after the first connection has closed are the baseline for the reopening that
        // follows.
        const std::string closed = read_text(in);
        {
            ConversionLedger ledger(in);
            EXPECT_EQ(ledger.find({"1", "2"}).size(), 1u);
            EXPECT_EQ(ledger.journals().size(), 1u);
        }
        EXPECT_EQ(read_text(in), closed);
        // SQLite removes the log when the last connection closes cleanly, so a leftover one would
        // mean that the look-up left something behind.
        EXPECT_FALSE(fs::exists(in.string() + "-wal"));
    }
}

TEST_F(LedgerTest, ATicketInTwoJournalsIsFoundInBoth) {
    ConversionLedger ledger(file);
    ledger.record("a.csv", "e.xlsx", "2025-03-03 09:00:00", {ticket("1", "1", "1")});
    ledger.record("b.csv", "e.xlsx", "2025-03-05 09:00:00", {ticket("1", "1", "1")});
    const auto found = ledger.find({"1"});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].journal_file, "a.csv");
    EXPECT_EQ(found[1].journal_file, "b.csv");
    // The total counts ticket 1 once although find returns a row for each of its two journals.
    EXPECT_EQ(ledger.totals().tickets, 1);  // distinct tickets
}

TEST_F(LedgerTest, ALookUpNamesEachJournalOnceWithTheTicketsFirstRecordedRow) {
    ConversionLedger ledger(file);
    EXPECT_TRUE(ledger.find({"1", "2"}).empty());  // nothing recorded yet
    // One journal holding ticket 7 in two orders; a later and an earlier journal holding it too.
    ledger.record("a.csv", "e.xlsx", "2025-03-05 09:00:00",
                  {ticket("7", "70", "7"), ticket("8", "80", "8"), ticket("7", "71", "7-9")});
    // Recorded after a.csv but with an earlier run time, so the look-up has to order a ticket's
    // journals by run time and not by insertion.
    ledger.record("b.csv", "e.xlsx", "2025-03-03 09:00:00", {ticket("7", "72", "7")});
    ledger.record("c.csv", "e.xlsx", "2025-03-05 09:00:00", {ticket("9", "90", "9")});
    const auto found = ledger.find({"9", "7", "404", "9"});
    // Ticket 9 gives c.csv, 7 gives b.csv and then a.csv, 404 gives nothing, and the second 9
    // gives c.csv again: four hits. The two rows of ticket 7 in a.csv count as one hit, with the
    // first row's order 70.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].journal_file, "c.csv");
    EXPECT_EQ(found[1].journal_file, "b.csv");  // the earlier run first
    EXPECT_EQ(found[1].order, "72");
    EXPECT_EQ(found[2].journal_file, "a.csv");
    EXPECT_EQ(found[2].order, "70");
    EXPECT_EQ(found[2].invoice_number, "7");
    EXPECT_EQ(found[3].ticket, "9");  // asked twice, listed twice
    EXPECT_EQ(found[3].journal_id, found[0].journal_id);
}

TEST_F(LedgerTest, ALookUpFindsTicketsAmongManyRecordedOnesWhereverTheyFall) {
    ConversionLedger ledger(file);
    std::vector<JournalTicket> recorded;
    for (int n = 100; n < 200; ++n) recorded.push_back(ticket(std::to_string(n), "1", "1"));
    ledger.record("a.csv", "e.xlsx", "2025-03-03 09:00:00", recorded);
    // Before the first, neighbours, far apart, between two in text order, the last, past the
    // last, and one asked again.
    const std::vector<std::string> asked = {"050", "105", "107", "150", "1500", "199", "2", "105"};
    std::vector<std::string> found;
    for (const RecordedTicket& r : ledger.find(asked)) found.push_back(r.ticket);
    EXPECT_EQ(found, (std::vector<std::string>{"105", "107", "150", "199", "105"}));
}

TEST_F(LedgerTest, AnOrderWithOneConvertedTicketIsSkippedWhole) {
    ConversionLedger ledger(file);
    ledger.record("/x/CMDtoSageBilling_03-03-25.csv", "e.xlsx", "2025-03-03 09:00:00",
                  {ticket("555", "5001", "555-6"), ticket("556", "5001", "555-6")});
    ledger.record("/x/CMDtoSageBilling_03-04-25.csv", "e.xlsx", "2025-03-04 10:00:00",
                  {ticket("590", "5009", "590")});

    // Monday's order grew by one ticket; 5002 is new; 5009 was converted on its own.
    const std::vector<JournalTicket> export_tickets = {
        ticket("555", "5001", "555-7"), ticket("556", "5001", "555-7"), ticket("557", "5001", "555-7"),
        ticket("600", "5002", "600"),   ticket("590", "5009", "590"),
    };
    // The ledger knows 555, 556 and 590. Ticket 557 isn't recorded, but it belongs to order 5001
    // and so is left out along with the order; 5002 has no recorded ticket and doesn't appear.
    const AlreadyConverted found = find_already_converted(ledger, export_tickets);
    EXPECT_EQ(found.tickets, (std::vector<std::string>{"555", "556", "590"}));
    ASSERT_EQ(found.orders.size(), 2u);
    EXPECT_EQ(found.orders[0].order, "5001");
    // These are all the export's tickets of the order, including the unrecorded 557, whereas
    // found.tickets above lists only the recorded ones.
    EXPECT_EQ(found.orders[0].tickets, (std::vector<std::string>{"555", "556", "557"}));
    EXPECT_EQ(found.orders[0].journals, (std::vector<std::string>{"CMDtoSageBilling_03-03-25.csv"}));
    EXPECT_EQ(found.orders[1].order, "5009");
    EXPECT_EQ(found.earliest_run, "2025-03-03 09:00:00");
    EXPECT_EQ(found.latest_run, "2025-03-04 10:00:00");
    EXPECT_EQ(found.journals,
              (std::vector<std::string>{"CMDtoSageBilling_03-03-25.csv", "CMDtoSageBilling_03-04-25.csv"}));
    EXPECT_EQ(run_span_text(found), "2025-03-03 09:00:00 to 2025-03-04 10:00:00");
    EXPECT_TRUE(find_already_converted(ledger, {ticket("600", "5002", "600")}).empty());
}

TEST_F(LedgerTest, ForgettingAJournalLetsItsTicketsBeConvertedAgain) {
    ConversionLedger ledger(file);
    // record returns the id of the new journal, which is what forget takes.
    const int64_t first = ledger.record("a.csv", "e.xlsx", "2025-03-03 09:00:00", {ticket("1", "1", "1")});
    ledger.record("b.csv", "e.xlsx", "2025-03-04 09:00:00", {ticket("2", "2", "2")});
    EXPECT_TRUE(ledger.forget(first));
    EXPECT_TRUE(ledger.find({"1"}).empty());
    EXPECT_EQ(ledger.find({"2"}).size(), 1u);
    EXPECT_EQ(ledger.journals().size(), 1u);
    // Forgetting an id that is already gone returns false and doesn't throw, and the other
    // journal's ticket stays.
    EXPECT_FALSE(ledger.forget(first));
    EXPECT_EQ(ledger.totals().tickets, 1);
}

TEST_F(LedgerTest, TwoProgramsRecordingAtOnceBothRecord) {
    { ConversionLedger created(file); }  // as the first run of the day would find it
    // Each thread opens its own connection, as two separate programs would. The starts 0 and
    // 100000 keep their keys apart: the first thread's last key is 0 + 19 * 50 + 49 = 999.
    const auto record_many = [this](const std::string& journal, int first) {
        ConversionLedger ledger(file);
        for (int round = 0; round < 20; ++round) {
            std::vector<JournalTicket> tickets;
            for (int i = 0; i < 50; ++i) {
                const std::string key = std::to_string(first + round * 50 + i);
                tickets.push_back(ticket(key, key, key));
            }
            ledger.record(journal, "e.xlsx", "2025-03-03 09:00:00", tickets);
        }
    };
    std::thread one(record_many, "one.csv", 0);
    std::thread two(record_many, "two.csv", 100000);
    one.join();
    two.join();
    ConversionLedger ledger(file);
    // Each record call makes a journal of its own even when the name repeats: 2 threads with 20
    // rounds give 40 journals, and 50 tickets a round give 2000 in all. A write lost to a lock
    // would lower both counts.
    EXPECT_EQ(ledger.journals().size(), 40u);
    EXPECT_EQ(ledger.totals().tickets, 2000);
}

TEST_F(LedgerTest, ADamagedLedgerIsKeptAsideAndANewOneStarted) {
    const std::string damaged = "this is no database, it only has the ledger's name\n";
    write_text(file, damaged);
    // The variable needs a name: a bare ConversionLedger(file); would be parsed as the declaration
    // of a new variable called file.
    EXPECT_THROW(ConversionLedger opened(file), LedgerDamaged);

    std::string warning;
    auto ledger = open_ledger(file, warning);
    ASSERT_TRUE(ledger);
    EXPECT_NE(warning.find("The conversion ledger was damaged. It was kept as conversions.damaged-"),
              std::string::npos)
        << warning;
    ledger->record("a.csv", "e.xlsx", "2025-03-03 09:00:00", {ticket("1", "1", "1")});
    EXPECT_EQ(ledger->find({"1"}).size(), 1u);

    const auto names = names_in_folder();
    // The rest of the name set aside varies, so only its beginning is matched, and there must be
    // exactly one such file.
    ASSERT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.rfind("conversions.damaged-", 0) == 0; }),
              1);
    for (const std::string& n : names) {
        if (n.rfind("conversions.damaged-", 0) == 0) {
            // The damaged file must keep its bytes, so that whatever can still be read from it
            // isn't lost.
            EXPECT_EQ(read_text(folder / n), damaged);
        }
    }
}

TEST_F(LedgerTest, ATruncatedLedgerCountsAsDamaged) {
    {
        ConversionLedger ledger(file);
        std::vector<JournalTicket> tickets;
        for (int i = 0; i < 2000; ++i) tickets.push_back(ticket(std::to_string(i), "1", "1"));
        ledger.record("a.csv", "e.xlsx", "2025-03-03 09:00:00", tickets);
    }
    const std::string whole = read_text(file);
    // Checks that there is enough after the first 4096 bytes to overwrite; with a smaller file the
    // loop below would damage little or nothing.
    ASSERT_GT(whole.size(), 8192u);
    std::string broken = whole;
    // The first 4096 bytes stay as they were, so the file still begins with a valid SQLite header
    // and the damage has to be noticed further in.
    for (size_t i = 4096; i < broken.size(); ++i) broken[i] = char(0x5A);  // pages overwritten
    write_text(file, broken);
    std::string warning;
    auto ledger = open_ledger(file, warning);
    ASSERT_TRUE(ledger);
    EXPECT_FALSE(warning.empty());
    // Ticket 1 was in the overwritten ledger, so finding nothing shows that this is a fresh one.
    EXPECT_TRUE(ledger->find({"1"}).empty());
}

TEST_F(LedgerTest, DamageMetWhileInUseIsKeptAsideAndTheWorkDoneOnAFreshLedger) {
    std::vector<std::string> keys;
    {
        ConversionLedger ledger(file);
        std::vector<JournalTicket> tickets;
        for (int i = 0; i < 20000; ++i) {
            keys.push_back(std::to_string(100000000 + i));
            tickets.push_back(ticket(keys.back(), "1", "1"));
        }
        ledger.record("a.csv", "e.xlsx", "2025-03-03 09:00:00", tickets);
    }
    std::string broken = read_text(file);
    ASSERT_GT(broken.size(), 100000u);
    // Pages in the middle overwritten: opening reads none of them, a look-up of every ticket does.
    for (size_t i = broken.size() / 3; i < broken.size() * 2 / 3; ++i) broken[i] = char(0x5A);
    write_text(file, broken);

    std::string warning;
    // Counts the calls of the work. The first meets the damage in find, and the second runs on the
    // new ledger, so work given to use_ledger must bear being repeated; here found is assigned,
    // not appended to.
    int uses = 0;
    std::vector<RecordedTicket> found;
    use_ledger(file, warning, [&](ConversionLedger& ledger) {
        ++uses;
        found = ledger.find(keys);
    });
    EXPECT_EQ(uses, 2);
    EXPECT_TRUE(found.empty());
    EXPECT_NE(warning.find("The conversion ledger was damaged. It was kept as conversions.damaged-"),
              std::string::npos)
        << warning;
    const auto names = names_in_folder();
    const auto aside = std::find_if(names.begin(), names.end(), [](const std::string& n) {
        return n.rfind("conversions.damaged-", 0) == 0;
    });
    ASSERT_NE(aside, names.end());
    // The file is set aside as it was when the damage was met, with nothing from the second
    // attempt written into it.
    EXPECT_EQ(read_text(folder / *aside), broken);
    ConversionLedger fresh(file);
    EXPECT_EQ(fresh.totals().tickets, 0);
}

TEST_F(LedgerTest, LookUpAndRecordNeverThrowAndSayWhatWentWrong) {
    // A folder under the ledger's name: nothing can open it as a file.
    fs::create_directories(file);
    // The export lives in a second scratch folder, so only the ledger is unusable and the warnings
    // can't come from the export.
    ScratchFolder exports;
    write_sheet(exports / "billing.xlsx", export_sheet({ExportLine{}}));
    const LedgerLookup lookup = look_up_export(file, exports / "billing.xlsx");
    EXPECT_TRUE(lookup.found.empty());
    EXPECT_NE(lookup.warning.find("The conversion ledger could not be read"), std::string::npos)
        << lookup.warning;

    RunReport report;
    // The report only names a journal; none is written, since the test is about the failed record
    // and its warning.
    report.output_path = exports / "CMDtoSageBilling_03-03-25.csv";
    report.journal_tickets = {ticket("1", "1", "1")};
    EXPECT_NE(record_checked(file, exports / "billing.xlsx", report, true, {})
                  .warning.find("The journal was written, but its tickets could not be recorded"),
              std::string::npos);
}

TEST_F(LedgerTest, LookUpReadsTheExportsNonVoidedTickets) {
    ScratchFolder exports;
    ExportLine kept;
    ExportLine voided;
    voided.ticket = num(100000560);
    voided.order = num(5002);
    voided.status = txt("Void");
    write_sheet(exports / "billing.xlsx", export_sheet({kept, voided}));
    // Both tickets are recorded, so when 100000560 is absent from the result the reason can only
    // be its Void status in the export, not a gap in the ledger.
    ConversionLedger(file).record(
        "a.csv", "e.xlsx", "2025-03-03 09:00:00",
        {ticket("100000555", "5001", "100000555"), ticket("100000560", "5002", "100000560")});
    const LedgerLookup lookup = look_up_export(file, exports / "billing.xlsx");
    EXPECT_EQ(lookup.warning, "");
    EXPECT_EQ(lookup.found.tickets, (std::vector<std::string>{"100000555"}));
}

TEST(ListedTickets, UpToTheLimitThenACount) {
    EXPECT_EQ(listed_tickets({}, 20), "");
    // A list of exactly the limit is written out in full; only a longer one ends in a count of the
    // rest, 4 - 2 = 2 in the next case.
    EXPECT_EQ(listed_tickets({"1", "2"}, 2), "1, 2");
    EXPECT_EQ(listed_tickets({"1", "2", "3", "4"}, 2), "1, 2 and 2 more");
}

}  // namespace
}  // namespace tallyport
