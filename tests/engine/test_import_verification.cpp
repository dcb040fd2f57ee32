// What Sage holds after an import, set against the journals: a journal read back as Sage would
// export it verifies clean, and each fault an import can leave (an invoice missing, doubled, a
// cent off, a line lost, a field cut or changed, an invoice keyed in by hand) is named once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/csv/write_csv.h"
#include "engine/journal/transform.h"
#include "engine/verify/cents.h"
#include "engine/verify/import_verification.h"
#include "engine/verify/sage_sales_export.h"
#include "engine/verify/verification_report.h"
#include "support/run_fixture.h"
#include "support/sage_export_fixture.h"

namespace tallyport {
namespace {

using fixture::SageEncoding;
using fixture::SageExport;
using Kind = VerifyFinding::Kind;

// A finding reduced to what the tests compare: its kind and its invoice number. The wording of the
// detail is checked apart, so a reworded detail does not break the table of cases.
struct Found {
    Kind kind;
    std::string invoice;
    // The vectors in found_of's comparisons are compared element by element with this, so a list
    // with the same findings in another order is unequal.
    bool operator==(const Found&) const = default;
};

// googletest finds this overload through the type's own namespace and prints a failing list as
// finding names and invoice numbers instead of raw bytes.
void PrintTo(const Found& f, std::ostream* out) { *out << finding_name(f.kind) << " " << f.invoice; }

// Keeps the order in which the verification gave its findings, because the tests fix that order as
// well as the content.
std::vector<Found> found_of(const ImportVerification& result) {
    std::vector<Found> found;
    for (const VerifyFinding& f : result.findings) found.push_back({f.kind, f.invoice_number});
    return found;
}

// Three one-line orders of $1,055.00 each (sales 1,000, taxes 50 and 5), on 3/3, 3/4 and 3/5/25;
// the last with a project longer than Sage's Quote # takes, the second with an accented one.
class SmallJournal : public ::testing::Test {
protected:
    // Runs before each test and takes the real path: mapping files and a workbook are written,
    // converted to a journal, and the journal is turned into the export Sage would give for it.
    // The faults are then put into that export, never into the journal.
    void SetUp() override {
        const fixture::MappingSet mapping = fixture::write_mappings(folder_.path());
        fixture::ExportLine first, second, third;
        // The first order keeps the defaults of ExportLine. The other two get their own order,
        // ticket and date, so that the conversion yields three separate invoices on three days.
        second.order = fixture::num(5002);
        second.ticket = fixture::num(100000556);
        second.dispatch_date = fixture::date(2025, 3, 4);
        second.customer = fixture::txt("Birch Builders");
        third.order = fixture::num(5003);
        third.ticket = fixture::num(100000557);
        third.dispatch_date = fixture::date(2025, 3, 5);
        fixture::Sheet sheet = fixture::export_sheet({first, second, third});
        // Rows count from 0, so row 1 is the second order. The é is one byte in Windows-1252 and
        // two in UTF-8, which gives the two encodings something to differ on.
        sheet.set(1, "Project", fixture::txt("Café Row"));
        // 23 characters. The cases cut it to "Main St Depot" (13), which counts as shortened, and
        // to "Main St" (7), which counts as changed.
        sheet.set(2, "Project", fixture::txt("Main St Depot North Lot"));
        const auto cmd = folder_ / "billing.xlsx";
        fixture::write_sheet(cmd, sheet);
        write_csv_table(transform_cmd_to_sage(cmd, mapping.customers, mapping.tax, mapping.items).journal,
                        journal_);
        sage_ = SageExport::of_journal(journal_);
        // The cases name invoices by their index in this list, so index 0 is the order of 3/3, 1
        // that of 3/4 and 2 that of 3/5.
        invoices_ = sage_.invoice_numbers();
        // A fatal failure in SetUp keeps the test body from running, so no case indexes a list
        // shorter than three.
        ASSERT_EQ(invoices_.size(), 3u);
    }

    // Writes the export under one fixed name in the scratch folder and checks it against the
    // single journal. A second call in the same test writes to the same file, so a result belongs
    // to the export last passed in.
    ImportVerification verify(const SageExport& sage, SageEncoding encoding = SageEncoding::Utf8) {
        const auto file = folder_ / "SALES.CSV";
        sage.write(file, encoding);
        return verify_import_files(file, {journal_});
    }

    // Must be declared before journal_, whose initializer builds its path from this folder:
    // members are initialized in the order of their declaration.
    fixture::ScratchFolder folder_;
    const std::filesystem::path journal_ = folder_ / "CMDtoSageBilling_March.csv";
    SageExport sage_;
    std::vector<std::string> invoices_;
};

// One row of the table below: a change to a clean export and what the verification must then say.
struct VerifyCase {
    // Also becomes the end of the test's name, so it has to be unique and made of letters, digits
    // and underscores, as googletest demands.
    const char* name;
    // Changes the Sage export; the invoices are the journal's three, in order.
    std::function<void(SageExport&, const std::vector<std::string>&)> change;
    // The findings, each with the index of its journal invoice (or -1: `by_hand`).
    std::vector<std::pair<Kind, int>> found;
    // Not the same as having no findings: a shortened field or an invoice made by hand is reported
    // and still leaves this true.
    bool all_match;
    const char* total_line;
    // Last and with a default, so that a row can leave it out.
    SageEncoding encoding = SageEncoding::Utf8;
};

// Shows a failing case by its name; the function object in it has no readable form.
void PrintTo(const VerifyCase& c, std::ostream* out) { *out << c.name; }

// Amounts are in cents and invoice lines are negative in the export, so a change of -1 raises the
// Sage total by a cent. A doubled invoice counts twice there: $3,165.00 + $1,055.00 = $4,220.00,
// also when the copy has another number. The $250.00 made by hand stays out of the total. A
// shortened invoice still counts as verified; a missing, doubled or different one does not.
const VerifyCase VERIFY_CASES[] = {
    {"ReadBackAsItWasWritten",
     [](SageExport&, const auto&) {},
     {},
     true,
     "3 of 3 invoices verified, $3,165.00 in Sage against $3,165.00 in the journals"},
    {"WrittenInWindows1252",
     [](SageExport&, const auto&) {},
     {},
     true,
     "3 of 3 invoices verified, $3,165.00 in Sage against $3,165.00 in the journals",
     SageEncoding::Windows1252},
    {"OptionalColumnsLeftOut",
     [](SageExport& s, const auto&) {
         // The export then has nothing to set against the journal's project and ship-to name, and
         // their absence must not be reported as a difference.
         s.drop_column("Ship to Name").drop_column("Quote #").drop_column("Number of Distributions");
     },
     {},
     true,
     "3 of 3 invoices verified, $3,165.00 in Sage against $3,165.00 in the journals"},
    // The same days written with the whole year: the same invoices.
    {"DatesWithTheWholeYear",
     [](SageExport& s, const auto& inv) {
         // Mixes padded and unpadded months and days with the four-digit year, so dates have to be
         // compared as days and not as text.
         s.set_field(inv[0], "Date", "03/03/2025").set_field(inv[1], "Date", "3/4/2025");
         s.set_field(inv[2], "Date", "3/05/2025");
     },
     {},
     true,
     "3 of 3 invoices verified, $3,165.00 in Sage against $3,165.00 in the journals"},
    {"OneMissing",
     [](SageExport& s, const auto& inv) { s.leave_out(inv[1]); },
     {{Kind::Missing, 1}},
     false,
     "2 of 3 invoices verified, $2,110.00 in Sage against $3,165.00 in the journals"},
    {"OneImportedTwice",
     [](SageExport& s, const auto& inv) { s.double_invoice(inv[0]); },
     {{Kind::Doubled, 0}},
     false,
     "2 of 3 invoices verified, $4,220.00 in Sage against $3,165.00 in the journals"},
    // The last invoice's copy follows it: only the distributions count tells the two apart.
    {"OneImportedTwiceInARow",
     [](SageExport& s, const auto& inv) { s.double_invoice(inv[2]); },
     {{Kind::Doubled, 2}},
     false,
     "2 of 3 invoices verified, $4,220.00 in Sage against $3,165.00 in the journals"},
    {"OneCentOff",
     [](SageExport& s, const auto& inv) { s.change_amount(inv[2], 0, -1); },
     {{Kind::Different, 2}},
     false,
     "2 of 3 invoices verified, $3,165.01 in Sage against $3,165.00 in the journals"},
    {"OneLineLost",
     [](SageExport& s, const auto& inv) { s.leave_out_line(inv[1], 1); },
     {{Kind::Different, 1}},
     false,
     "2 of 3 invoices verified, $3,160.00 in Sage against $3,165.00 in the journals"},
    {"QuoteCutToWhatSageTakes",
     [](SageExport& s, const auto& inv) { s.set_field(inv[2], "Quote #", "Main St Depot"); },
     {{Kind::Shortened, 2}},
     true,
     "3 of 3 invoices verified, $3,165.00 in Sage against $3,165.00 in the journals"},
    {"QuoteChanged",
     [](SageExport& s, const auto& inv) { s.set_field(inv[2], "Quote #", "Main St"); },
     {{Kind::Different, 2}},
     false,
     "2 of 3 invoices verified, $3,165.00 in Sage against $3,165.00 in the journals"},
    {"ShipToNameChanged",
     [](SageExport& s, const auto& inv) { s.set_field(inv[0], "Ship to Name", "Someone"); },
     {{Kind::Different, 0}},
     false,
     "2 of 3 invoices verified, $3,165.00 in Sage against $3,165.00 in the journals"},
    {"CustomerChanged",
     [](SageExport& s, const auto& inv) { s.set_field(inv[0], "Customer ID", "BIRCH01"); },
     {{Kind::Different, 0}},
     false,
     "2 of 3 invoices verified, $3,165.00 in Sage against $3,165.00 in the journals"},
    {"DateChangedWithinTheDays",
     [](SageExport& s, const auto& inv) { s.set_field(inv[1], "Date", "3/5/25"); },
     {{Kind::Different, 1}},
     false,
     "2 of 3 invoices verified, $3,165.00 in Sage against $3,165.00 in the journals"},
    {"MadeByHand",
     [](SageExport& s, const auto&) { s.add_by_hand("H-1", "ACME01", "3/4/25", 25000); },
     {{Kind::MadeByHand, -1}},
     true,
     "3 of 3 invoices verified, $3,165.00 in Sage against $3,165.00 in the journals"},
    {"ImportedTwiceUnderAnotherNumber",
     [](SageExport& s, const auto& inv) { s.double_invoice_as(inv[1], "H-2"); },
     {{Kind::Doubled, -1}},
     false,
     "3 of 3 invoices verified, $4,220.00 in Sage against $3,165.00 in the journals"},
    // The export covers 3/3 to 3/4 only: the invoice of 3/5 is not looked for.
    {"ExportOfFewerDays",
     [](SageExport& s, const auto& inv) { s.leave_out(inv[2]); },
     {},
     true,
     "2 of 2 invoices verified, $2,110.00 in Sage against $2,110.00 in the journals"},
    {"EveryFaultAtOnceDifferencesFirst",
     [](SageExport& s, const auto& inv) {
         // Sage's total: the doubled invoice gives $2,110.00, the one changed by 5 cents $1,054.95
         // and the shortened one $1,055.00, together $4,219.95. The invoice made by hand adds
         // nothing. It is put in first here yet expected last, so the findings do not follow the
         // order of the changes.
         s.add_by_hand("H-1", "ACME01", "3/4/25", 100)
             .set_field(inv[2], "Quote #", "Main St Depot")
             .change_amount(inv[1], 2, 5)
             .double_invoice(inv[0]);
     },
     {{Kind::Doubled, 0}, {Kind::Different, 1}, {Kind::Shortened, 2}, {Kind::MadeByHand, -1}},
     false,
     "1 of 3 invoices verified, $4,219.95 in Sage against $3,165.00 in the journals"},
};

// SmallJournal is already a googletest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class VerifyCases : public SmallJournal, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyCases, FindsExactlyWhatDiffers) {
    const VerifyCase& c = GetParam();
    SageExport sage = sage_;
    c.change(sage, invoices_);
    const ImportVerification result = verify(sage, c.encoding);

    std::vector<Found> expected;
    // Turns the indexes into invoice numbers, which are known only once the journal has been made.
    for (const auto& [kind, index] : c.found) {
        std::string number = index >= 0 ? invoices_[size_t(index)] : std::string();
        // The two numbers that no journal holds are fixed here. A new row with index -1 has to use
        // "H-1" for an invoice made by hand and "H-2" for any other kind.
        if (index < 0) number = kind == Kind::MadeByHand ? "H-1" : "H-2";
        expected.push_back({kind, number});
    }
    // Compares whole lists, so an extra finding, or the same one given twice, fails as surely as a
    // lost one.
    EXPECT_EQ(found_of(result), expected);
    EXPECT_EQ(result.all_match(), c.all_match);
    EXPECT_EQ(result.total_line(), c.total_line);
    for (const VerifyFinding& f : result.findings) {
        EXPECT_FALSE(f.detail.empty()) << f.invoice_number;
        // The journal's name is empty exactly for an invoice made by hand. A copy under another
        // number still names the journal of the invoice it repeats.
        EXPECT_EQ(f.journal.empty(), f.kind == Kind::MadeByHand) << f.invoice_number;
    }
}

// Names each test after its row instead of its position, so that adding a row in the middle
// renames no other test.
INSTANTIATE_TEST_SUITE_P(SageExports, VerifyCases, ::testing::ValuesIn(VERIFY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmallJournal, DetailsSayWhatDiffersAndWhatSageOnlyCut) {
    SageExport sage = sage_;
    // "Café Ro" is the start of "Café Row", yet it must be reported as changed: being a shorter
    // beginning is not enough to pass as a cut by Sage. The amount is changed first but expected
    // second, after the finding of the earlier invoice.
    sage.change_amount(invoices_[2], 0, -1).set_field(invoices_[1], "Quote #", "Café Ro");
    ImportVerification result = verify(sage);
    ASSERT_EQ(result.findings.size(), 2u);
    EXPECT_EQ(result.findings[0].detail, "Quote #: \"Café Ro\" in Sage, \"Café Row\" in the journal");
    EXPECT_EQ(result.findings[1].detail, "Total: $1,055.01 in Sage, $1,055.00 in the journal");

    // Starts again from the clean export; otherwise the two faults above would still be in it and
    // the single finding expected below would be three.
    sage = sage_;
    sage.set_field(invoices_[2], "Quote #", "Main St Depot");
    result = verify(sage);
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_EQ(
        result.findings[0].detail,
        "Quote # shortened by Sage to \"Main St Depot\" (13 characters) from \"Main St Depot North Lot\"");
}

// A copy of the journal holds the same three invoices. Counted per journal they would come to 6
// invoices and $6,330.00, or look as if Sage lacked half of them.
TEST_F(SmallJournal, AnInvoiceOfTwoJournalsCountsOnce) {
    const auto again = folder_ / "CMDtoSageBilling_March_v2.csv";
    std::filesystem::copy_file(journal_, again);
    const auto file = folder_ / "SALES.CSV";
    sage_.write(file);
    const ImportVerification result = verify_import_files(file, {journal_, again});
    EXPECT_TRUE(result.findings.empty());
    EXPECT_EQ(result.total_line(),
              "3 of 3 invoices verified, $3,165.00 in Sage against $3,165.00 in the journals");
}

// The messages are compared in full where the user has to act on them, so a change of wording must
// be made here too. FAIL leaves the test at once, and the later refusals then go unchecked.
TEST_F(SmallJournal, ExportsThatCannotBeCheckedAreRefusedInTheUsersWords) {
    const auto file = folder_ / "SALES.CSV";
    // The journal itself, chosen in place of Sage's export.
    try {
        verify_import_files(journal_, {journal_});
        FAIL() << "the journal was taken for an export";
    } catch (const WrongFileType& e) {
        EXPECT_EQ(std::string(e.what()),
                  "This looks like a ledgerbeam OUTPUT file, not a Sage Sales Journal export.\n\n"
                  "Please export the Sales Journal from Sage:\n"
                  "File → Select Import/Export → Accounts Receivable → Sales Journal → Export\n"
                  "(check \"Include Headings\")");
    }
    // The customer list.
    fixture::write_text(file, "Customer ID,Customer Name,Balance\nACME01,Acme Paving,0\n");
    // Customer ID is in this file, so the message must list just the other three required columns
    // as missing.
    try {
        verify_import_files(file, {journal_});
        FAIL() << "a customer list was taken for an export";
    } catch (const WrongFileType& e) {
        EXPECT_EQ(std::string(e.what()),
                  "This doesn't look like a Sage Sales Journal export.\n\n"
                  "Missing required columns: Invoice/CM #, Date, Amount\n\n"
                  "Expected columns: Customer ID, Invoice/CM #, Date, Amount\n\n"
                  "Columns in file: Customer ID, Customer Name, Balance...");
    }
    // Headings only: nothing exported.
    fixture::write_text(file, "Customer ID,Invoice/CM #,Date,Amount\r\n");
    // With all the required columns there but no rows, the check must stop with an error and not
    // report the three invoices as missing.
    EXPECT_THROW(verify_import_files(file, {journal_}), Error);
    // An amount that is no amount names its line.
    fixture::write_text(
        file, "Customer ID,Invoice/CM #,Date,Amount\r\nACME01,1,3/3/25,-5.00\r\nACME01,1,3/3/25,ten\r\n");
    try {
        verify_import_files(file, {journal_});
        FAIL() << "an amount of words was read";
    } catch (const WrongFileType&) {
        // Handlers are tried in order, so this one stands before the one for Error. The columns
        // are right here, and the user must be told about the bad amount and not sent to look for
        // another file.
        FAIL() << "a readable export was refused as another kind of file";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"ten\" on line 3"), std::string::npos) << e.what();
    }
}

TEST_F(SmallJournal, TheReportListsTheFindingsThenTheTotalLineAndNeverReplacesAFileThatAppeared) {
    SageExport sage = sage_;
    // One finding with a journal and one without, so that the report shows both a filled and an
    // empty Journal column.
    sage.leave_out(invoices_[1]).add_by_hand("H-1", "ACME01", "3/4/25", 100);
    const ImportVerification result = verify(sage);
    const auto report = folder_ / "report.csv";
    save_verification_report(result, report, false);
    // Line ends are made alike before comparing. The details hold commas, as in $1,055.00, and so
    // must come out in quotes to stay one column. The three lines of the missing invoice are its
    // sale and two taxes.
    EXPECT_EQ(
        fixture::lf_line_ends(fixture::read_text(report)),
        "Finding,Invoice/CM #,Customer ID,Date,Journal,Detail\n"
        "Missing," +
            invoices_[1] +
            ",BIRCH01,3/4/25,CMDtoSageBilling_March.csv,\"Not in Sage: $1,055.00, 3 line(s) in the "
            "journal\"\n"
            "Made by hand,H-1,ACME01,3/4/25,,\"No journal holds it: $1.00, 1 line(s)\"\n"
            "Total,,,,,\"2 of 3 invoices verified, $2,110.00 in Sage against $3,165.00 in the journals\"\n");

    // A file under the name chosen for a new report, there before the report: kept as it was.
    fixture::write_text(report, "mine");
    // The last argument says whether an existing file may be replaced. With false the save must
    // throw, and the next check proves that nothing was written before it did.
    EXPECT_THROW(save_verification_report(result, report, false), Error);
    EXPECT_EQ(fixture::read_text(report), "mine");
    // The user chose to replace it.
    save_verification_report(result, report, true);
    EXPECT_NE(fixture::read_text(report), "mine");
}

// The bundled sample, converted with the shipped mapping files.
class SampleJournal : public ::testing::Test {
protected:
    // The same steps as for the small journal, on real-sized data whose invoice numbers and
    // amounts are not written here. The tests therefore compare with invoices_ and not with fixed
    // figures.
    void SetUp() override {
        journal_ = fixture::write_sample_journal(TALLYPORT_SOURCE_DIR, folder_.path());
        sage_ = SageExport::of_journal(journal_);
        invoices_ = sage_.invoice_numbers();
        // The fault test below needs three different invoices, one for each fault.
        ASSERT_GE(invoices_.size(), 3u);
    }
    ImportVerification verify(const SageExport& sage) {
        const auto file = folder_ / "SALES.CSV";
        sage.write(file, SageEncoding::Windows1252);
        return verify_import_files(file, {journal_});
    }

    fixture::ScratchFolder folder_;
    std::filesystem::path journal_;
    SageExport sage_;
    std::vector<std::string> invoices_;
};

TEST_F(SampleJournal, VerifiesCleanAsSageWouldExportIt) {
    const ImportVerification result = verify(sage_);
    // The message after << is evaluated only when the expectation fails, that is when there is a
    // finding, so front() is not called on an empty list.
    EXPECT_TRUE(result.findings.empty()) << result.findings.front().detail;
    EXPECT_EQ(result.verified, invoices_.size());
    EXPECT_EQ(result.expected, invoices_.size());
    EXPECT_EQ(result.sage_cents, result.journal_cents);
    EXPECT_TRUE(result.all_match());
}

TEST_F(SampleJournal, OneLeftOutOneDoubledOneChangedAreTheThreeFindings) {
    SageExport sage = sage_;
    // Each fault goes to an invoice of its own. Two on one invoice could merge into one finding
    // and upset the count of three below.
    sage.leave_out(invoices_[0]).double_invoice(invoices_[1]).change_amount(invoices_[2], 0, 100);
    const ImportVerification result = verify(sage);
    EXPECT_EQ(found_of(result), (std::vector<Found>{{Kind::Missing, invoices_[0]},
                                                    {Kind::Doubled, invoices_[1]},
                                                    {Kind::Different, invoices_[2]}}));
    EXPECT_EQ(result.verified, invoices_.size() - 3);
    EXPECT_FALSE(result.all_match());
}

// An empty optional stands for text that must be refused as no amount.
struct CentsCase {
    const char* text;
    std::optional<int64_t> cents;
};

// 2.675 shows why the digits are read as written: the nearest double is slightly below it and
// would round to 267, not 268. Halves go away from zero on both sides, so -1055.005 gives -105501.
// The twenty nines do not fit in 64 bits and must be refused, not wrapped round.
TEST(Cents, ReadOnTheWrittenDigitsHalfAwayFromZero) {
    const CentsCase cases[] = {
        {"-1055.0", -105500},  {"1055", 105500},        {"0.005", 1},
        {"-0.005", -1},        {"0.0049", 0},           {"-1055.005", -105501},
        {"1,234.5", 123450},   {"$12", 1200},           {"$-0.05", -5},
        {"-$0.05", -5},        {" 7.10 ", 710},         {"1e2", 10000},
        {"-0.0", 0},           {"2.675", 268},          {"", std::nullopt},
        {"ten", std::nullopt}, {"1.2.3", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const CentsCase& c : cases) EXPECT_EQ(cents_of(c.text), c.cents) << c.text;
}

TEST(Cents, WrittenAsDollarsWithGroupedThousands) {
    EXPECT_EQ(dollars_of_cents(0), "$0.00");
    EXPECT_EQ(dollars_of_cents(105501), "$1,055.01");
    EXPECT_EQ(dollars_of_cents(123456789012), "$1,234,567,890.12");
    // The minus stands after the dollar sign, a form that cents_of reads back as -5 in the test
    // above.
    EXPECT_EQ(dollars_of_cents(-5), "$-0.05");
}

}  // namespace
}  // namespace tallyport
