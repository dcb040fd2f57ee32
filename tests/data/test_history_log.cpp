// The history log's entry forms, appending, and a log that cannot be written.
#include <gtest/gtest.h>

#include "data/history_log.h"
#include "data/temp_home.h"
#include "engine/os/shown_path.h"
#include "engine/run/transform_run.h"

namespace tallyport {
namespace {
namespace fs = std::filesystem;
using fixture::lf_line_ends;
using fixture::num;
using fixture::read_text;
using fixture::real;
using fixture::TempHome;
using fixture::txt;
using fixture::write_text;

// Pins the text of history entries against exact strings, then drives the append path inside a
// temporary home folder. The LogEntry tests touch no file: each builds a RunLogEntry and
// entry_text formats it at the fixed time WHEN. The HistoryLog tests go through log_transform,
// history_logger or a whole run_transform and read logs/transform_history.log back. Expected texts
// are put together from HEAD and RULE, so a change of the entry's frame has to be made there as
// well.
const DateTime WHEN = *DateTime::from_fields(2025, 3, 4, 9, 5, 7);
const std::string RULE(60, '=');
// Spells WHEN out by hand, so the two must change together: the fields 3, 4, 9, 5 and 7 come out
// padded to two digits. The newline in front is what separates an entry from the one before it.
const std::string HEAD = "\n" + RULE + "\nTRANSFORM LOG - 2025-03-04 09:05:07\n" + RULE + "\n";

// An entry as the log holds it, with LF line ends whatever the platform's.
std::string entry_text(const DateTime& when, const RunLogEntry& entry) {
    return lf_line_ends(format_log_entry(when, entry));
}

// Fixes the three counts so that a test varies only the total. The skipped, voided and journal
// figures keep their defaults, and with those no line is written for them.
RunStats stats(CellValue total) {
    RunStats stats;
    stats.total_invoices = 3;
    stats.total_tickets = 12;
    stats.customers = 2;
    stats.total_dollars = std::move(total);
    return stats;
}

TEST(LogEntry, FailedRun) {
    // A failed entry has no summary, and N/A stands in for the output file. Line breaks inside the
    // message stay, and the CRLF is compared after entry_text has brought it to LF.
    EXPECT_EQ(entry_text(WHEN, RunLogEntry::failed("/in/export.xlsx",
                                                   "Missing column: Order\nsecond line\r\nthird line")),
              HEAD +
                  "Status: FAILED\nInput File: /in/export.xlsx\nOutput File: N/A\n"
                  "\nError: Missing column: Order\nsecond line\nthird line\n" +
                  RULE + "\n");
}

TEST(LogEntry, SuccessWithStats) {
    // The total is written as the cell's own text, 1234.5, with no thousands separator and no
    // padding to cents.
    EXPECT_EQ(entry_text(WHEN, RunLogEntry::succeeded("/in/e.xlsx", "/in/out.csv", stats(real(1234.5)),
                                                      std::nullopt)),
              HEAD +
                  "Status: SUCCESS\nInput File: /in/e.xlsx\nOutput File: /in/out.csv\n"
                  "\nSummary:\n  - Invoices: 3\n  - Tickets: 12\n  - Customers: 2\n  - Total $: 1234.5\n" +
                  RULE + "\n");
}

TEST(LogEntry, SkippedTicketsFollowTheTotal) {
    RunStats with_skipped = stats(num(10));
    with_skipped.skipped_converted = 4;
    // The searched fragment runs on into RULE, which proves that the skipped line is the last one
    // of the summary and that nothing follows it.
    EXPECT_NE(entry_text(WHEN, RunLogEntry::succeeded("", "o", with_skipped, std::nullopt))
                  .find("  - Total $: 10\n  - Skipped (already converted): 4 tickets\n" + RULE),
              std::string::npos);
}

TEST(LogEntry, TheJournalsFiguresFollowTheTotalAndTheVoidedOnesOnlyWhenAnyWere) {
    RunStats figures = stats(real(1500.25));
    figures.in_journal = JournalFigures{2, 1234.5};
    // Two number forms meet here: the total stays plain (1500.25), while the journal's 1234.5
    // becomes $1,234.50. RULE directly after the journal line shows that no voided line is written
    // while that count is at its default.
    EXPECT_NE(entry_text(WHEN, RunLogEntry::succeeded("", "o", figures, std::nullopt))
                  .find("  - Total $: 1500.25\n  - In the journal: 2 invoice(s), $1,234.50\n" + RULE),
              std::string::npos);
    figures.voided_tickets = 3;
    figures.voided_dollars = 265.75;
    EXPECT_NE(entry_text(WHEN, RunLogEntry::succeeded("", "o", figures, std::nullopt))
                  .find("  - In the journal: 2 invoice(s), $1,234.50\n"
                        "  - Voided, not billed: 3 ticket(s), $265.75\n" +
                        RULE),
              std::string::npos);
}

TEST(LogEntry, TotalsByTextForm) {
    struct Case {
        CellValue total;
        const char* text;
    };
    // Only the first element names Case. Bare braces carry no type, so without it the list's type
    // could not be deduced.
    for (const Case& c : {Case{num(0), "0"},
                          {real(100.0), "100.0"},
                          {real(0.1 + 0.2), "0.30000000000000004"},
                          {CellValue(), "N/A"}}) {
        const std::string entry =
            entry_text(WHEN, RunLogEntry::succeeded("", "o", stats(c.total), std::nullopt));
        // The line breaks on both sides pin the whole line, so a total of 0 cannot pass by
        // matching the start of a longer number.
        EXPECT_NE(entry.find("\n  - Total $: " + std::string(c.text) + "\n"), std::string::npos) << entry;
    }
}

TEST(LogEntry, OverriddenReport) {
    ValidationReport report;
    report.valid = false;
    report.missing_customers = {txt("Zed Co"), num(42)};
    // The second product has an empty description and still gets its colon and space, "77: ".
    // Codes and names may be numbers as well as text.
    report.missing_products = {{txt("P9"), txt("Slurry")}, {num(77), CellValue()}};
    // Has no counterpart in the expected text below: missing taxes are left out of the entry even
    // when other issues are listed.
    report.missing_taxes = {{txt("Nowhere"), txt("WI")}};
    EXPECT_EQ(entry_text(WHEN, RunLogEntry::succeeded("i", "o", stats(num(0)), report)),
              HEAD +
                  "Status: SUCCESS\nInput File: i\nOutput File: o\n"
                  "\nSummary:\n  - Invoices: 3\n  - Tickets: 12\n  - Customers: 2\n  - Total $: 0\n"
                  "\nValidation Issues (User proceeded anyway):\n"
                  "  Missing Customers (2):\n    - Zed Co\n    - 42\n"
                  "  Missing Products (2):\n    - P9: Slurry\n    - 77: \n" +
                  RULE + "\n");
}

TEST(LogEntry, ReportWithOnlyTaxIssuesWritesNoIssuesBlock) {
    ValidationReport report;
    report.missing_taxes = {{txt("Nowhere"), txt("WI")}};
    const std::string entry = entry_text(WHEN, RunLogEntry::succeeded("i", "o", stats(num(1)), report));
    // Comparing with an entry that has no report at all shows that not even the block's heading is
    // written.
    EXPECT_EQ(entry, entry_text(WHEN, RunLogEntry::succeeded("i", "o", stats(num(1)), std::nullopt)));
}

TEST(LogEntry, OnlyProductsListsNoCustomerHeading) {
    ValidationReport report;
    report.missing_products = {{txt("P9"), txt("Slurry")}};
    // Built with braces to leave the statistics out. With no summary, the issues block follows the
    // output line directly.
    const std::string entry = entry_text(WHEN, RunLogEntry{"i", true, "o", std::nullopt, report, ""});
    EXPECT_NE(
        entry.find("Output File: o\n\nValidation Issues (User proceeded anyway):\n  Missing Products (1):\n"
                   "    - P9: Slurry\n" +
                   RULE),
        std::string::npos)
        << entry;
    EXPECT_EQ(entry.find("Missing Customers"), std::string::npos);
}

TEST(EscapedNames, ControlCharactersBecomeVisibleAndNothingElseChanges) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"C:\\Exports\\Andersén 03.xlsx", "C:\\Exports\\Andersén 03.xlsx"},
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {"red\x1b[31m\x7f\x01", "red\\x1b[31m\\x7f\\x01"},
        {"next\xC2\x85line\xE2\x80\xA8sep\xE2\x80\xA9", "next\\u0085line\\u2028sep\\u2029"},
        {"bad\xFF\xC3", "bad\\xff\\xc3"},
        {"emoji \xF0\x9F\x98\x80", "emoji \xF0\x9F\x98\x80"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(escape_control_characters(text), shown);
    // This variant spares LF and CRLF but still escapes the tab and the escape byte, so a message
    // may span several lines.
    EXPECT_EQ(escape_control_characters_but_line_breaks("one\r\ntwo\x1b\nthree\tx"),
              "one\r\ntwo\\x1b\nthree\\tx");
}

// A file name that holds a line break and a copy of an entry's head: still one entry per run,
// for a run that succeeds and for one whose error message names the file.
TEST(HistoryLog, ANameWithLineBreaksAddsExactlyOneEntry) {
    TempHome home;
    // Carries everything an entry opens with. Written raw, it would put a second line starting
    // with TRANSFORM LOG into the log and break the count of heads below.
    const std::string forged = "/in/x\n" + RULE + "\nTRANSFORM LOG - 2020-01-01 00:00:00\n" + RULE +
                               "\nStatus: SUCCESS\n\x1b[2K.xlsx";
    ValidationReport report;
    report.missing_customers = {txt("Zed\nStatus: SUCCESS")};
    log_transform(RunLogEntry::succeeded(forged, "/in/out\n.csv", stats(num(1)), report));
    log_transform(RunLogEntry::failed(
        forged, "The file \"" + escape_control_characters(forged) + "\" does not exist.\nSecond line\x1b"));
    // The run itself: the reader's message names the missing export, escaped at its source.
    RunInputs inputs;
    inputs.cmd_file = forged;
    inputs.customer_file = "/in/none.CSV";
    inputs.tax_file = "/in/none.xlsx";
    // Adds the third entry: the run fails on the missing export and logs that itself through the
    // logger passed in.
    const RunOutcome outcome = run_transform(inputs, {}, history_logger());
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.error_detail.find('\n'), std::string::npos) << outcome.error_detail;
    const std::string log = lf_line_ends(read_text(home.data_dir() / "logs" / "transform_history.log"));
    size_t heads = 0;
    // Counts heads only where a real line break comes before them. In an escaped name the break is
    // a backslash and an n, so the copied head does not match. Stepping at by one moves the search
    // past the match just found.
    for (size_t at = 0; (at = log.find("\nTRANSFORM LOG - ", at)) != std::string::npos; ++at) ++heads;
    EXPECT_EQ(heads, 3u) << log;
    const std::string shown = "/in/x\\n" + RULE + "\\nTRANSFORM LOG - 2020-01-01 00:00:00\\n" + RULE +
                              "\\nStatus: SUCCESS\\n\\x1b[2K.xlsx";
    EXPECT_NE(log.find("Input File: " + shown + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Output File: /in/out\\n.csv\n"), std::string::npos) << log;
    EXPECT_NE(log.find("    - Zed\\nStatus: SUCCESS\n"), std::string::npos) << log;
    // The name was escaped before it went into the message and comes out with single backslashes,
    // so logging does not escape it twice. The real break before "Second line" survives, while the
    // escape byte after it is made visible.
    EXPECT_NE(log.find("Error: The file \"" + shown + "\" does not exist.\nSecond line\\x1b\n"),
              std::string::npos)
        << log;
}

TEST(HistoryLog, AppendsEntriesSeparatedByOneEmptyLine) {
    TempHome home;
    // Stops the clock at WHEN, so that what the log holds can be compared with entry_text for the
    // same moment.
    set_local_clock_for_testing([] { return WHEN; });
    const RunLogger log = history_logger();
    log(RunLogEntry::failed("a.xlsx", "boom"));
    log_transform(RunLogEntry::succeeded("b.xlsx", "b.csv", stats(num(0)), std::nullopt));
    const std::string text = lf_line_ends(read_text(home.data_dir() / "logs" / "transform_history.log"));
    EXPECT_EQ(text,
              entry_text(WHEN, RunLogEntry::failed("a.xlsx", "boom")) +
                  entry_text(WHEN, RunLogEntry::succeeded("b.xlsx", "b.csv", stats(num(0)), std::nullopt)));
    // An entry ends with RULE and a newline and the next begins with a newline, which makes
    // exactly one empty line between them.
    EXPECT_NE(text.find(RULE + "\n\n" + RULE + "\nTRANSFORM LOG"), std::string::npos);
    EXPECT_EQ(text.rfind("\n\n\n"), std::string::npos);
}

TEST(HistoryLog, UnwritableLogPrintsTheWarningAndReturns) {
    TempHome home;
    // The log file's name is taken by a folder: it cannot be opened for appending.
    fs::create_directories(home.data_dir() / "logs" / "transform_history.log");
    testing::internal::CaptureStdout();
    // A log that cannot be written must not fail the run it describes, so the error becomes a line
    // on standard output.
    EXPECT_NO_THROW(log_transform(RunLogEntry::failed("i", "e")));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.starts_with("Warning: Could not write to log: ")) << out;
    EXPECT_TRUE(out.ends_with("\n")) << out;
    // The one newline is the final one, so the system's error text has not split the warning.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);

    // No logs folder can be made either.
    fs::remove_all(home.data_dir());
    // Puts a plain file where the data folder belongs, so creating the logs folder beneath it
    // fails.
    write_text(home.data_dir(), "x");
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(log_transform(RunLogEntry::failed("i", "e")));
    EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("Warning: Could not write to log: "));
}

TEST(HistoryLog, DiskFullHalfwayLeavesTheLogAsItWas) {
    TempHome home;
    log_transform(RunLogEntry::failed("first.xlsx", "e"));
    const fs::path file = home.data_dir() / "logs" / "transform_history.log";
    const std::string before = read_text(file);

    // Forty is less than the entry's first rule alone, which is 60 characters long, so the second
    // entry cannot be written whole.
    set_log_write_limit_for_testing(40);
    testing::internal::CaptureStdout();
    log_transform(RunLogEntry::succeeded("second.xlsx", "out.csv", stats(num(5)), std::nullopt));
    const std::string out = testing::internal::GetCapturedStdout();
    set_log_write_limit_for_testing(std::nullopt);

    EXPECT_EQ(out, "Warning: Could not write to log: No space left on device: '" + file.string() + "'\n");
    // Part of an entry left behind would run into the next one appended, so the file must be back
    // to its former content exactly.
    EXPECT_EQ(read_text(file), before);
}

}  // namespace
}  // namespace tallyport
