// The transform run: journal file names, the results summary line by line, failures that leave
// no journal behind, and the one log entry per run.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/journal/sage_columns.h"
#include "engine/os/atomic_file.h"
#include "engine/run/run_folder.h"
#include "engine/run/run_report.h"
#include "engine/run/transform_run.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Drives run_transform end to end on workbooks written to a scratch folder, then checks the
// outcome, the log entries and the files on disk. A test builds a Sheet from order lines, run()
// writes it to export_file, and run_written() passes the fixture's fields on as RunInputs. The two
// callbacks append to progress and log_calls, which nothing empties between runs, so a test that
// runs twice and counts log entries must clear log_calls itself. Tests set skipped, folder_check
// or export_file before the run they are meant to affect. Failed runs share one helper that checks
// the summary, the log entry and the empty folder together.
class TransformRunTest : public ::testing::Test {
protected:
    ScratchFolder mappings_folder;
    ScratchFolder folder;
    // Members are initialised in the order they are declared, so this must stay below
    // mappings_folder, whose path it needs.
    MappingSet mappings = write_mappings(mappings_folder.path());
    // Tests may point this at another folder or file. The journal is written beside it, but
    // written_files() goes on listing the fixture's own folder.
    fs::path export_file = folder / "billing.xlsx";
    std::vector<RunLogEntry> log_calls;
    std::vector<std::string> progress;
    std::vector<SkippedOrder> skipped;  // handed to every run

    FolderCheck folder_check;  // empty: the real test

    // Overwrites export_file before running. A test that needs the export to be absent calls
    // run_written() directly.
    RunOutcome run(const Sheet& sheet, std::optional<ValidationReport> overridden = std::nullopt) {
        write_sheet(export_file, sheet);
        return run_written(std::move(overridden));
    }

    RunOutcome run_written(std::optional<ValidationReport> overridden = std::nullopt) {
        // Filled by position, so the order here must match the members of RunInputs.
        RunInputs inputs{export_file,           mappings.customers, mappings.tax, mappings.items,
                         std::move(overridden), folder_check,       skipped};
        return run_transform(
            inputs, [this](const std::string& text) { progress.push_back(text); },
            [this](const RunLogEntry& entry) { log_calls.push_back(entry); });
    }

    // The names in the export's folder besides the export itself.
    std::vector<std::string> written_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            // Paths are compared as written, without resolving them. That works because
            // export_file is built from the same folder path that the iterator starts from.
            if (entry.path() != export_file) names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no specified order, so the names are sorted to make comparisons
        // with a fixed list stable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The scratch folder's path is known only at run time, so expected texts carry {dir} and get
    // the real path here, at each place the mark occurs.
    std::string with_folder(std::string text) const {
        const std::string mark = "{dir}";
        for (size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), folder.path().string());
        return text;
    }
};

// Keeps empty lines and the piece after the last line feed, so "a\n\nb" gives three lines and ""
// gives one empty line. Tests that pick a line by its index rely on the empty ones being counted.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The lines of one order's block, from its "▸" line to the line before the next empty one.
std::vector<std::string> invoice_block(const std::string& summary, const std::string& customer_line) {
    auto lines = lines_of(summary);
    // Takes the first match only: when two orders share a customer, the block of the one listed
    // first is returned. With no match the block is empty, and the caller's comparison fails.
    auto it = std::find(lines.begin(), lines.end(), customer_line);
    std::vector<std::string> block;
    for (; it != lines.end() && !it->empty(); ++it) block.push_back(*it);
    return block;
}

// Sets just the order and the ticket. The rest stays at ExportLine's defaults, which the expected
// texts depend on: each such line bills $1,055.00 to Acme Paving, so three of them make $3,165.00.
ExportLine line(int64_t order, const CellValue& ticket) {
    ExportLine l;
    l.order = num(order);
    l.ticket = ticket;
    return l;
}

// The whole summary for four rows of $1,055.00. The top figures cover every row, 4 x 1,055 =
// 4,220, while the journal line leaves out the voided one, 3,165. Order 5001 has tickets 555, 556
// and 559 at the end of their numbers, so the invoice number ends in -9, the gap 557 and 558 is
// listed as excluded, and Sage Data holds the order, the count of 3 and the gap's last three
// digits.
const char* GOLDEN = R"(✓ TRANSFORMATION SUCCESSFUL!

CMD billing data has been transformed and is ready for Sage import.

OUTPUT FILE
-------------------------------------------------
CMDtoSageBilling_03-03-25.csv
Saved to: {dir}

SUMMARY
-------------------------------------------------
Date Range:     March 03, 2025
Total Invoices: 2
Total Tickets:  4
Total Amount:   $4,220.00
In the journal:  1 invoice(s), $3,165.00
Voided, not billed:  1 ticket(s), $1,055.00
Plants:         Halden Plant, Pinecrest Plant

INVOICE DETAILS
-------------------------------------------------

▸ Acme Paving
  Invoice #:    100000555-9  (3 ticket(s))
  Order:        5001
  Total:        $3,165.00
  Project:      Main St Depot
  Location:     Halden Plant
  Customer PO:  PO-77
  Delivery:     12 Quarry Rd, Marlowe Bend, WI 54601
  Tickets:      100000555 to 100000559
  Excluded:     100000557, 100000558 (voided/reassigned)
  Sage Data:    "5001 3 557,558" (stored in Ship to Name)

▸ Birch Builders
  Invoice #:    100000560  (1 ticket(s))
  Order:        5002
  Total:        $1,055.00
  Project:      Main St Depot
  Location:     Pinecrest Plant
  Customer PO:  PO-77
  Delivery:     12 Quarry Rd, Marlowe Bend, WI 54601
  Ticket:       100000560
  Sage Data:    "5002" (stored in Ship to Name)

-------------------------------------------------
⚠️ VOIDED TICKETS SKIPPED
1 voided ticket(s) were excluded from this import:
  100000560

-------------------------------------------------
✓ Ready to import into Sage 50!
  Go to: File > Import/Export > Accounts Receivable > Sales Journal)";

TEST_F(TransformRunTest, SuccessfulRunWritesTheJournalAndTheWholeSummary) {
    ExportLine voided = line(5002, num(100000560));
    voided.customer = txt("Birch Builders");
    voided.location = txt("Pinecrest Plant");
    voided.status = txt("Void");
    // Ticket 559 comes first in the sheet, so the invoice number and the ticket range can only be
    // right if they come from the lowest and highest ticket rather than from row order.
    Sheet sheet = export_sheet(
        {line(5001, num(100000559)), line(5001, num(100000555)), line(5001, num(100000556)), voided});
    RunOutcome outcome = run(sheet);
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    EXPECT_EQ(outcome.summary, with_folder(GOLDEN));
    ASSERT_TRUE(outcome.report);
    EXPECT_EQ(outcome.report->output_path, folder / "CMDtoSageBilling_03-03-25.csv");
    // The exact list also proves that no temporary file stays behind after the write.
    EXPECT_EQ(written_files(), (std::vector<std::string>{"CMDtoSageBilling_03-03-25.csv"}));
    const std::string journal = read_text(outcome.report->output_path);
    // A match at position 0 means the journal starts with its header row.
    EXPECT_EQ(journal.rfind("Customer ID,", 0), 0u);
    // The report's Sage Data is what the journal stores in Ship to Name.
    EXPECT_NE(journal.find(",\"5001 3 557,558\","), std::string::npos);
    // Order 5002 is all voided: the journal's own sum leaves it out, the figures over every row do not.
    EXPECT_NE(outcome.summary.find("\n" + fixture::journal_line_of_file(outcome.report->output_path) + "\n"),
              std::string::npos);

    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "Transforming data...");
    EXPECT_EQ(progress.back(), "Writing journal...");  // after the last order, before the write
    ASSERT_EQ(log_calls.size(), 1u);
    const RunLogEntry& log = log_calls[0];
    EXPECT_TRUE(log.success);
    EXPECT_EQ(log.input_file, export_file.string());
    EXPECT_EQ(log.output_file, outcome.report->output_path.string());
    // The optional must be checked with ASSERT: the lines below read through it, and EXPECT would
    // let them run on an empty one.
    ASSERT_TRUE(log.stats);
    EXPECT_EQ(log.stats->total_invoices, 2);
    EXPECT_EQ(log.stats->total_tickets, 4);
    EXPECT_EQ(log.stats->customers, 2);
    EXPECT_EQ(text_form(log.stats->total_dollars), "4220");  // whole amounts read as integers
    ASSERT_TRUE(log.stats->in_journal);
    EXPECT_EQ(log.stats->in_journal->invoices, 1);
    EXPECT_DOUBLE_EQ(log.stats->in_journal->total, 3165.0);
    EXPECT_EQ(log.stats->voided_tickets, 1);
    EXPECT_DOUBLE_EQ(log.stats->voided_dollars, 1055.0);
    EXPECT_FALSE(log.overridden_report);
    EXPECT_EQ(log.error_msg, "");
}

// first and last are the dispatch dates of the sheet's first and second row, not the earliest and
// latest: the second case puts January 9 ahead of January 5 and still expects 01-05_to_01-09. A
// range shows one year, that of its later date, so December 29, 2025 to January 2, 2026 ends in
// -26.
struct DateCase {
    CellValue first, last;
    std::string filename, range;
};

TEST_F(TransformRunTest, FileNameAndDateRangeFollowTheDispatchDates) {
    const std::vector<DateCase> cases = {
        {date(2025, 3, 3), date(2025, 3, 3), "CMDtoSageBilling_03-03-25.csv", "March 03, 2025"},
        {date(2025, 1, 9), date(2025, 1, 5), "CMDtoSageBilling_01-05_to_01-09-25.csv",
         "January 05 to January 09, 2025"},
        {date(2025, 12, 29), date(2026, 1, 2), "CMDtoSageBilling_12-29_to_01-02-26.csv",
         "December 29 to January 02, 2026"},
        // A date written as text counts; a text that is no date is passed over.
        {txt("2025-03-04"), txt("someday"), "CMDtoSageBilling_03-04-25.csv", "March 04, 2025"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.filename);
        ExportLine a = line(1, num(10)), b = line(1, num(11));
        a.dispatch_date = c.first;
        b.dispatch_date = c.last;
        // A new folder for each case, so that the file found at the end can only come from this
        // run.
        ScratchFolder own;
        export_file = own / "billing.xlsx";
        RunOutcome outcome = run(export_sheet({a, b}));
        ASSERT_TRUE(outcome.success) << outcome.error_detail;
        EXPECT_EQ(outcome.report->filename, c.filename);
        EXPECT_EQ(outcome.report->date_range_str, c.range);
        EXPECT_TRUE(fs::exists(own / c.filename));
    }
}

// The plain name counts as version one. With it and _v2 taken, the journal becomes _v3, and the
// final count of three is the two older files plus the new one.
TEST_F(TransformRunTest, TakenNamesGetTheNextVersionNumber) {
    write_text(folder / "CMDtoSageBilling_03-03-25.csv", "first");
    write_text(folder / "CMDtoSageBilling_03-03-25_v2.csv", "second");
    RunOutcome outcome = run(export_sheet({line(1, num(10))}));
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    EXPECT_EQ(outcome.report->filename, "CMDtoSageBilling_03-03-25_v3.csv");
    EXPECT_EQ(read_text(folder / "CMDtoSageBilling_03-03-25.csv"), "first");
    EXPECT_EQ(written_files().size(), 3u);
}

// Another run in the same folder claims names while this one writes: the journal takes the
// next free name, replaces nothing, and the summary and the log name the file really written.
TEST_F(TransformRunTest, NamesTakenWhileWritingAreNeverReplaced) {
    struct Case {
        // The last character of a name says what to create: '/' a folder, '@' a dangling link,
        // anything else a file holding "meanwhile".
        std::vector<std::string> there_before, taken_meanwhile;
        std::string written;
    };
    const std::vector<Case> cases{
        {{}, {"CMDtoSageBilling_03-03-25.csv"}, "CMDtoSageBilling_03-03-25_v2.csv"},
        {{"CMDtoSageBilling_03-03-25.csv"},
         {"CMDtoSageBilling_03-03-25_v2.csv", "CMDtoSageBilling_03-03-25_v3.csv"},
         "CMDtoSageBilling_03-03-25_v4.csv"},
#ifdef _WIN32
        // A folder under the name holds it as firmly as a file (Windows lets only administrators
        // make links).
        {{}, {"CMDtoSageBilling_03-03-25.csv/"}, "CMDtoSageBilling_03-03-25_v2.csv"},
#else
        // A folder or a dangling link under the name holds it as firmly as a file.
        {{},
         {"CMDtoSageBilling_03-03-25.csv/", "CMDtoSageBilling_03-03-25_v2.csv@"},
         "CMDtoSageBilling_03-03-25_v3.csv"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // Empties the folder for the next case, the export included; run() writes that again. The
        // mapping files survive because they live in mappings_folder.
        for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
        log_calls.clear();
        for (const std::string& name : c.there_before) write_text(folder / name, "before");
        // Lets the names be claimed on the first commit only. The writer commits again under its
        // next candidate name, and creating the same folder or link a second time would fail or
        // disturb the case.
        bool claimed = false;
        // The hook is used for its timing, not to cause a fault: it returns nullopt on every path.
        // Acting at the Commit step places the rival names after the journal's name was picked and
        // just before it is claimed.
        set_write_fault_for_testing([&](const fs::path&, WriteStep step, size_t) -> std::optional<int> {
            if (step != WriteStep::Commit || claimed) return std::nullopt;
            claimed = true;
            for (const std::string& name : c.taken_meanwhile) {
                if (name.ends_with('/')) {
                    fs::create_directory(folder / name.substr(0, name.size() - 1));
                } else if (name.ends_with('@')) {
                    // The target does not exist, so a check that follows links would report the
                    // name as free although an entry already holds it.
                    fs::create_symlink(folder / "nowhere", folder / name.substr(0, name.size() - 1));
                } else {
                    write_text(folder / name, "meanwhile");
                }
            }
            return std::nullopt;
        });
        RunOutcome outcome = run(export_sheet({line(1, num(10))}));
        // Must come before the assertions. The hook captures claimed and c by reference, and a
        // failing ASSERT returns from the test at once, which would leave the hook installed with
        // dangling references.
        set_write_fault_for_testing({});
        ASSERT_TRUE(outcome.success) << outcome.error_detail;
        EXPECT_EQ(outcome.report->filename, c.written);
        EXPECT_EQ(outcome.report->output_path, folder / c.written);
        // Index 6 is the file name: the title, an empty line, the intro, an empty line, OUTPUT
        // FILE and the rule come before it.
        EXPECT_EQ(lines_of(outcome.summary).at(6), c.written);
        ASSERT_EQ(log_calls.size(), 1u);
        EXPECT_EQ(log_calls[0].output_file, (folder / c.written).string());
        EXPECT_TRUE(read_text(folder / c.written).starts_with(std::string(SAGE_COLUMNS[0]) + ","));
        // Files that held a name before or during the write must keep their contents, which shows
        // that nothing was overwritten on the way to the free name.
        for (const std::string& name : c.there_before) EXPECT_EQ(read_text(folder / name), "before");
        for (const std::string& name : c.taken_meanwhile) {
            if (!name.ends_with('/') && !name.ends_with('@')) {
                EXPECT_EQ(read_text(folder / name), "meanwhile");
            }
        }
        for (const std::string& name : written_files())
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
}

// Order 1 lacks two tickets between 1001 and 1005, so they are listed. Order 2 lacks 2013 - 2000 -
// 1 = 12, more than ten, so only the number is shown.
TEST_F(TransformRunTest, MissingTicketsAreListedUpToTenThenCounted) {
    Sheet sheet = export_sheet({line(1, num(1001)), line(1, num(1002)), line(1, num(1005)),
                                line(2, num(2000)), line(2, num(2013)),
                                // One mistyped ticket far off: counted from the gap, not enumerated.
                                line(3, num(3000)), line(3, num(3000000000000000000LL))});
    RunOutcome outcome = run(sheet);
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    const auto& d = outcome.report->invoice_details;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].ticket_missing, (std::vector<int64_t>{1003, 1004}));
    const std::string s = outcome.summary;
    EXPECT_NE(s.find("  Tickets:      1001 to 1005\n  Excluded:     1003, 1004 (voided/reassigned)\n"),
              std::string::npos);
    EXPECT_NE(s.find("  Tickets:      2000 to 2013\n  Excluded:     12 tickets (voided/reassigned)\n"),
              std::string::npos);
    // Two tickets alone in an order leave last - first - 1 numbers between them. The list stays
    // empty at this size, since filling it would take some 3 x 10^18 entries.
    EXPECT_EQ(d[2].ticket_missing_count, 3000000000000000000LL - 3000 - 1);
    EXPECT_TRUE(d[2].ticket_missing.empty());
}

// Text tickets have no numeric gaps, so no Excluded line appears, yet T-100 still leads the
// invoice number although T-103 comes first in the sheet. Their Sage Data carries the count even
// for one ticket, "8 1", where a single numeric ticket leaves the order number alone.
TEST_F(TransformRunTest, TextTicketsKeepTheirTextsAndCountInSageData) {
    Sheet sheet = export_sheet({line(7, txt("T-103")), line(7, txt("T-100")), line(8, txt("T-100"))});
    RunOutcome outcome = run(sheet);
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    EXPECT_EQ(
        invoice_block(outcome.summary, "▸ Acme Paving"),
        (std::vector<std::string>{
            "▸ Acme Paving", "  Invoice #:    T-100-3  (2 ticket(s))", "  Order:        7",
            "  Total:        $2,110.00", "  Project:      Main St Depot", "  Location:     Halden Plant",
            "  Customer PO:  PO-77", "  Delivery:     12 Quarry Rd, Marlowe Bend, WI 54601",
            "  Tickets:      T-100 to T-103", "  Sage Data:    \"7 2\" (stored in Ship to Name)"}));
    // Order 8 also belongs to Acme Paving, and invoice_block returns only the first such block, so
    // this one is searched for directly.
    EXPECT_NE(outcome.summary.find("  Ticket:       T-100\n  Sage Data:    \"8 1\" (stored in Ship to Name)"),
              std::string::npos);
}

TEST_F(TransformRunTest, EmptyCellsShowNotAvailable) {
    ExportLine l = line(9, num(10));
    l.customer = CellValue();
    l.location = CellValue();
    // The address column is missing altogether while the other fields are present but empty; both
    // must come out as N/A.
    Sheet sheet = export_sheet({l}).without("Address 1");
    sheet.set_all("Project", CellValue())
        .set_all("PO #", CellValue())
        .set_all("City", CellValue())
        .set_all("State", CellValue())
        .set_all("Zip", CellValue());
    RunOutcome outcome = run(sheet);
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    EXPECT_EQ(
        invoice_block(outcome.summary, "▸ N/A"),
        (std::vector<std::string>{"▸ N/A", "  Invoice #:    10  (1 ticket(s))", "  Order:        9",
                                  "  Total:        $1,055.00", "  Project:      N/A", "  Location:     N/A",
                                  "  Customer PO:  N/A", "  Delivery:     N/A", "  Ticket:       10",
                                  "  Sage Data:    \"9\" (stored in Ship to Name)"}));
    EXPECT_NE(outcome.summary.find("Plants:         N/A\n"), std::string::npos);
}

// With the street, state and zip still there, an empty city leaves its place between the commas.
// Only when every part is empty does the address turn into N/A.
TEST_F(TransformRunTest, DeliveryKeepsTheCommaOfAnEmptyCity) {
    Sheet sheet = export_sheet({line(9, num(10))}).set_all("City", CellValue());
    RunOutcome outcome = run(sheet);
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    EXPECT_EQ(outcome.report->invoice_details.at(0).delivery_addr, "12 Quarry Rd, , WI 54601");
}

// With no tickets to number the invoice by, the order number 41 takes that role, and the block
// ends at the delivery address: neither a ticket line nor Sage Data follows.
TEST_F(TransformRunTest, WithoutTotalOrTicketColumnsTheFiguresAreZero) {
    Sheet sheet = export_sheet({line(41, num(10)), line(41, num(11))}).without("Total").without("Ticket");
    RunOutcome outcome = run(sheet);
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    const std::string& s = outcome.summary;
    EXPECT_NE(s.find("Total Tickets:  0\nTotal Amount:   $0.00\n"), std::string::npos);
    EXPECT_EQ(invoice_block(s, "▸ Acme Paving"),
              (std::vector<std::string>{
                  "▸ Acme Paving", "  Invoice #:    41  (0 ticket(s))", "  Order:        41",
                  "  Total:        $0.00", "  Project:      Main St Depot", "  Location:     Halden Plant",
                  "  Customer PO:  PO-77", "  Delivery:     12 Quarry Rd, Marlowe Bend, WI 54601"}));
    // The sum over a missing column is the integer 0, not the real 0.0, which text_form would
    // print as "0.0".
    EXPECT_TRUE(outcome.report->total_dollars.is_integer());
}

TEST_F(TransformRunTest, ManyVoidedTicketsShowTheFirstTenAndAnEllipsis) {
    std::vector<ExportLine> lines = {line(1, num(500))};
    for (int i = 0; i < 12; ++i) {
        ExportLine v = line(2, num(100 + i));
        // Lower case here and "Void" in the golden run: both spellings mark a ticket as voided.
        v.status = txt("void");
        lines.push_back(v);
    }
    RunOutcome outcome = run(export_sheet(lines));
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    EXPECT_NE(outcome.summary.find(
                  "⚠️ VOIDED TICKETS SKIPPED\n12 voided ticket(s) were excluded from this import:\n"
                  "  100, 101, 102, 103, 104, 105, 106, 107, 108, 109...\n"),
              std::string::npos);
}

// The address has 45 characters against a limit of 30. The summary quotes the first 30, up to the
// E of East, and adds an ellipsis, while the journal must keep all 45.
TEST_F(TransformRunTest, LongValuesAreListedAfterTheVoidedBlockAndWrittenWhole) {
    const std::string address = "4500 County Highway Nineteen East Service Rd.";  // 45 characters
    ASSERT_EQ(address.size(), 45u);
    ExportLine voided = line(5002, num(100000560));
    voided.status = txt("void");
    Sheet sheet = export_sheet({line(5001, num(100000555)), line(5002, num(100000561)), voided});
    // Changes row 0 only, so exactly one value is too long and the block names invoice 100000555.
    sheet.set(0, "Address 1", txt(address));
    RunOutcome outcome = run(sheet);
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    ASSERT_TRUE(outcome.report);
    ASSERT_EQ(outcome.report->sage_shortened.size(), 1u);
    EXPECT_NE(outcome.summary.find("  100000560\n"
                                   "\n"
                                   "-------------------------------------------------\n"
                                   "⚠️ SAGE WILL SHORTEN THESE FIELDS\n"
                                   "1 value(s) are longer than Sage 50 takes; the journal holds them whole:\n"
                                   "Ship to Address-Line One: 1 value(s) over 30 characters.\n"
                                   "  Invoice 100000555: 45 characters: \"4500 County Highway Nineteen E…\"\n"
                                   "\n"
                                   "-------------------------------------------------\n"
                                   "✓ Ready to import into Sage 50!"),
              std::string::npos)
        << outcome.summary;
    // The commas on both sides show that the field holds the address and nothing else, neither cut
    // nor extended.
    EXPECT_NE(read_text(outcome.report->output_path).find("," + address + ","), std::string::npos);
}

TEST_F(TransformRunTest, NoLongValuesNoSageBlock) {
    RunOutcome outcome = run(export_sheet({line(5001, num(100000555))}));
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    EXPECT_EQ(outcome.summary.find("SAGE WILL SHORTEN"), std::string::npos);
}

// One SkippedOrder holds the order, its tickets and the earlier journals they are in. Both rows of
// order 5001 must vanish from the journal, the details and the totals, and be named only in the
// block of skipped orders.
TEST_F(TransformRunTest, SkippedOrdersAreLeftOutWholeAndListed) {
    ExportLine other = line(5002, num(100000600));
    other.customer = txt("Birch Builders");
    skipped = {{"5001", {"100000555", "100000556"}, {"CMDtoSageBilling_03-02-25.csv"}}};
    RunOutcome outcome = run(export_sheet({line(5001, num(100000555)), line(5001, num(100000556)), other}));
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    const std::string journal = read_text(outcome.report->output_path);
    EXPECT_EQ(journal.find("100000555"), std::string::npos);
    EXPECT_NE(journal.find("BIRCH01,100000600,"), std::string::npos);
    EXPECT_EQ(outcome.report->total_invoices, 1);
    EXPECT_EQ(outcome.report->invoice_details.size(), 1u);
    ASSERT_EQ(outcome.report->journal_tickets.size(), 1u);
    EXPECT_EQ(outcome.report->journal_tickets[0].ticket, "100000600");
    EXPECT_NE(outcome.summary.find("\n\n-------------------------------------------------\n"
                                   "⏭️ ALREADY CONVERTED, SKIPPED\n"
                                   "2 ticket(s) in 1 order(s) were left out: tickets of theirs are in "
                                   "earlier journals.\n"
                                   "  Order 5001: 100000555, 100000556 (in CMDtoSageBilling_03-02-25.csv)\n"),
              std::string::npos)
        << outcome.summary;
    ASSERT_EQ(log_calls.size(), 1u);
    ASSERT_TRUE(log_calls[0].stats);
    // Counts tickets, not orders: one skipped order with two tickets gives 2, and those two are
    // not part of total_tickets.
    EXPECT_EQ(log_calls[0].stats->skipped_converted, 2);
    EXPECT_EQ(log_calls[0].stats->total_tickets, 1);
}

// Four rows give three entries, because the voided ticket is not in the journal. The ticket given
// as the real 100000556.0 must come back as "100000556", without the ".0", and the dispatch date
// as a plain date without a time.
TEST_F(TransformRunTest, TheJournalsTicketsAreHandedBackForTheLedger) {
    ExportLine voided = line(5001, num(100000557));
    voided.status = txt("void");
    RunOutcome outcome = run(export_sheet(
        {line(5001, num(100000555)), line(5001, real(100000556.0)), voided, line(5003, txt("T-1"))}));
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    const auto& tickets = outcome.report->journal_tickets;
    ASSERT_EQ(tickets.size(), 3u);
    EXPECT_EQ(tickets[0].ticket, "100000555");
    EXPECT_EQ(tickets[0].order, "5001");
    EXPECT_EQ(tickets[0].invoice_number, "100000555-6");  // the voided ticket is not on the invoice
    EXPECT_EQ(tickets[0].dispatch_date, "2025-03-03");
    EXPECT_EQ(tickets[1].ticket, "100000556");
    EXPECT_EQ(tickets[2].ticket, "T-1");
    EXPECT_EQ(tickets[2].invoice_number, "T-1");
    EXPECT_EQ(outcome.summary.find("ALREADY CONVERTED"), std::string::npos);
}

// Only the lengths of the lists matter to the warning. The missing products are all the same pair,
// and two of them are still reported as 2.
ValidationReport report_with(size_t customers, size_t products, size_t taxes) {
    ValidationReport report;
    report.valid = false;
    for (size_t i = 0; i < customers; ++i) report.missing_customers.push_back(txt("C" + std::to_string(i)));
    for (size_t i = 0; i < products; ++i) report.missing_products.emplace_back(txt("P"), txt("p"));
    for (size_t i = 0; i < taxes; ++i) report.missing_taxes.emplace_back(txt("Town"), txt("WI"));
    return report;
}

struct ClosingCase {
    std::optional<ValidationReport> overridden;
    std::string ending;
};

// Missing customers and products replace the ready message with a warning, and a kind with a count
// of zero is not mentioned. Missing taxes never show in the text: with taxes alone, the summary
// stops after the last invoice, with neither warning nor ready message.
TEST_F(TransformRunTest, ClosingBlockFollowsTheOverriddenReport) {
    const std::string last_invoice_line = "  Sage Data:    \"1\" (stored in Ship to Name)";
    const std::vector<ClosingCase> cases = {
        {std::nullopt, last_invoice_line +
                           "\n\n-------------------------------------------------\n"
                           "✓ Ready to import into Sage 50!\n"
                           "  Go to: File > Import/Export > Accounts Receivable > Sales Journal"},
        {report_with(1, 2, 1), last_invoice_line +
                                   "\n\n⚠️ WARNING: Proceeded with 1 unfamiliar customer(s) and "
                                   "2 unfamiliar product(s)\nSome items may fail when importing to Sage!"},
        {report_with(0, 3, 0), last_invoice_line +
                                   "\n\n⚠️ WARNING: Proceeded with 3 unfamiliar product(s)\n"
                                   "Some items may fail when importing to Sage!"},
        {report_with(0, 0, 2), last_invoice_line},
    };
    for (const ClosingCase& c : cases) {
        SCOPED_TRACE(c.ending);
        ScratchFolder own;
        export_file = own / "billing.xlsx";
        // The log is emptied so that the count of one below refers to this case, not to all cases
        // so far.
        log_calls.clear();
        RunOutcome outcome = run(export_sheet({line(1, num(10))}), c.overridden);
        ASSERT_TRUE(outcome.success) << outcome.error_detail;
        // Guards the next line: if the summary were shorter than the ending, the unsigned
        // subtraction would wrap and substr would throw.
        ASSERT_GE(outcome.summary.size(), c.ending.size());
        EXPECT_EQ(outcome.summary.substr(outcome.summary.size() - c.ending.size()), c.ending);
        ASSERT_EQ(log_calls.size(), 1u);
        EXPECT_EQ(log_calls[0].overridden_report.has_value(), c.overridden.has_value());
    }
}

// Starts with a line feed, as the raw string opens right before its first line break. That ends
// the last line of the error detail, and the input's name is appended straight after the closing
// line feed.
const char* FAILURE_TAIL = R"(

WHAT TO DO
-------------------------------------------------
1. Check that you selected a valid CMD billing export file (.xlsx)
2. Make sure the file isn't open in another program
3. Try clicking 📁 Data to re-import the Sage mapping files
4. If the problem persists, contact Corvin with the error details above

INPUT FILE
------------------------------------------------------
)";

std::string expected_failure(const std::string& detail, const std::string& input) {
    return "✗ TRANSFORMATION FAILED\n\nSomething went wrong while processing the billing data.\n\n"
           "ERROR DETAILS\n-------------------------------------------------\n" +
           detail + FAILURE_TAIL + input;
}

// The detail goes in unchanged, line breaks included, and an empty path is replaced by "No file
// selected".
TEST_F(TransformRunTest, FailureSummaryNamesTheInputOrNoFile) {
    EXPECT_EQ(failure_summary("Boom\nsecond line", "/x/billing.xlsx"),
              expected_failure("Boom\nsecond line", "/x/billing.xlsx"));
    EXPECT_EQ(failure_summary("Boom", ""), expected_failure("Boom", "No file selected"));
}

// Every failed run: the failure summary, one failed log entry with "N/A", and no journal.
void expect_failed_run(const RunOutcome& outcome, const std::vector<RunLogEntry>& log_calls,
                       const std::vector<std::string>& files, const std::string& export_path,
                       const std::string& detail) {
    EXPECT_FALSE(outcome.success);
    EXPECT_FALSE(outcome.report);
    EXPECT_EQ(outcome.error_detail, detail);
    EXPECT_EQ(outcome.summary, expected_failure(detail, export_path));
    // A failing ASSERT leaves only this helper, which protects the reads of log_calls[0] below;
    // the calling test carries on.
    ASSERT_EQ(log_calls.size(), 1u);
    EXPECT_FALSE(log_calls[0].success);
    EXPECT_EQ(log_calls[0].output_file, "");
    EXPECT_EQ(log_calls[0].error_msg, detail);
    EXPECT_FALSE(log_calls[0].stats);
    EXPECT_FALSE(log_calls[0].overridden_report);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(files.empty()) << "left behind: " << files.front();
}

// No row has a usable date here. One dated row would be enough, as the case with "someday" shows.
TEST_F(TransformRunTest, NoDispatchDateFailsBeforeWriting) {
    Sheet sheet = export_sheet({line(1, num(10))}).set_all("Dispatch Date", txt("soon"));
    RunOutcome outcome = run(sheet);
    expect_failed_run(outcome, log_calls, written_files(), export_file.string(),
                      "No valid dates found in 'Dispatch Date' column.\n\n"
                      "Make sure your CMD export contains date values.");
}

TEST_F(TransformRunTest, UnwritableFolderFailsWithItsMessage) {
    std::vector<fs::path> asked;
    // Stands in for the real folder test, so no permissions need changing. It records each folder
    // it is asked about and refuses them all, for the second run below as well.
    folder_check = [&asked](const fs::path& dir) {
        asked.push_back(dir);
        return false;
    };
    RunOutcome outcome = run(export_sheet({line(1, num(10))}));
    expect_failed_run(outcome, log_calls, written_files(), export_file.string(),
                      "Cannot write to folder:\n" + folder.path().string() +
                          "\n\nTry saving the CMD file to a different location (like your Desktop).");
    // Asked exactly once, about the folder that holds the export.
    EXPECT_EQ(asked, (std::vector<fs::path>{folder.path()}));

    // The folder is checked before the figures: a Total that cannot be summed does not hide it.
    log_calls.clear();
    Sheet bad_total = export_sheet({line(1, num(10)), line(1, num(11))});
    bad_total.set(1, "Total", txt("see note"));
    RunOutcome both = run(bad_total);
    EXPECT_FALSE(both.success);
    EXPECT_EQ(both.error_detail.rfind("Cannot write to folder:\n", 0), 0u) << both.error_detail;
}

TEST_F(TransformRunTest, AFigureThatFailsLeavesNoJournalBehind) {
    // The journal itself converts fine; only the report's Total sum fails.
    Sheet sheet = export_sheet({line(1, num(10)), line(1, num(11))});
    sheet.set(1, "Total", txt("see note"));
    RunOutcome outcome = run(sheet);
    ASSERT_FALSE(outcome.success);
    // The outcome's own message is passed as the expected one, so the helper checks that the
    // summary and the log repeat it and that the folder holds no journal. What the message says is
    // checked on the next line.
    expect_failed_run(outcome, log_calls, written_files(), export_file.string(), outcome.error_detail);
    EXPECT_NE(outcome.error_detail.find("Total"), std::string::npos) << outcome.error_detail;
}

TEST_F(TransformRunTest, ConversionErrorsAreFailedRuns) {
    // Without the Customer column the run must fail with the conversion's message, which names the
    // missing column, and go through the same failure path as the other errors.
    RunOutcome outcome = run(export_sheet({line(1, num(10))}).without("Customer"));
    expect_failed_run(outcome, log_calls, written_files(), export_file.string(),
                      "CMD file is missing required columns: Customer\n\n"
                      "This doesn't look like a valid CMD billing export.");
    log_calls.clear();
    export_file = folder / "absent.xlsx";
    // expect_failed_run does not fit here: export_file now names the absent workbook, so
    // written_files() would list the billing.xlsx of the first run as left behind.
    RunOutcome missing = run_written();
    EXPECT_FALSE(missing.success);
    EXPECT_FALSE(missing.error_detail.empty());
    EXPECT_EQ(log_calls.size(), 1u);
}

// The journal is already written when the log fails, so the run still counts as a success and the
// problem comes back in log_warning, for the caller to show.
TEST_F(TransformRunTest, AThrowingLoggerDoesNotChangeTheOutcome) {
    write_sheet(export_file, export_sheet({line(1, num(10))}));
    // Calls the engine directly because run_written() has no way to pass in another logger. The
    // folder test and the skipped orders are left at their defaults.
    RunInputs inputs{export_file, mappings.customers, mappings.tax, mappings.items, std::nullopt};
    testing::internal::CaptureStdout();
    RunOutcome outcome =
        run_transform(inputs, {}, [](const RunLogEntry&) { throw std::runtime_error("disk full"); });
    // Ends the capture before the first check, so that stdout is restored even when an assertion
    // fails.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(outcome.success) << outcome.error_detail;
    EXPECT_EQ(outcome.log_warning, "Warning: Could not write to log: disk full");
    EXPECT_EQ(printed, "") << "the engine prints nothing itself";
}

}  // namespace
}  // namespace tallyport
