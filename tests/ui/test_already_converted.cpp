// The Already Converted question: asked when an export holds tickets of an earlier journal,
// and what each of its buttons does; a damaged ledger only warns.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "app_fixture.h"
#include "data/already_converted.h"
#include "data/conversion_ledger.h"

namespace tallyport::uitest {
namespace {

using fixture::ExportLine;
using fixture::num;
using fixture::txt;

// Converts an export once so that the ledger knows its tickets, then converts again and checks the
// question that comes up and the effect of each answer. Answers are scripted as button indexes: 0
// skips the converted tickets, 1 converts everything, 2 cancels, and an unscripted question
// cancels too. Each outcome is checked in several places that must agree: the journals on disk,
// the ledger, the history log and the window's texts. The last tests cover a damaged ledger,
// tickets recorded by someone else during the run, and a run that fails.
class AlreadyConvertedTest : public AppTest {
protected:
    // Converts `sheet` once, answering nothing, and closes the success dialog.
    void convert_once(const fixture::Sheet& sheet) {
        // The export stays chosen afterwards, so a test that only clicks again converts the same
        // tickets a second time.
        choose_export(write_export(sheet));
        click_and_wait();
        ASSERT_NE(open_dialog("success_dialog"), nullptr);
        close_all_dialogs();
        settle();
        // This empties only the list of messages shown. Scripted answers and the recorded buttons
        // stay, so a test scripts its answer after this call, where the first run cannot use it
        // up.
        prompts.clear();
    }
    std::vector<std::string> journal_names() const {
        std::vector<std::string> names;
        for (const auto& path : journals()) names.push_back(path.filename().string());
        // Sorted so that the comparisons do not depend on the order of the files. The plain name
        // comes before its _v2, because "." sorts before "_".
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(AlreadyConvertedTest, TheQuestionNamesTicketsRunsAndJournals) {
    make_app();
    convert_once(orders(2));
    click_and_wait();
    ASSERT_EQ(prompts.of_kind("choose").size(), 1u);
    const auto asked = prompts.of_kind("choose")[0];
    EXPECT_EQ(asked.title, "Already Converted");
    // The buttons of the first run would still be listed here, so a size of 1 also shows that the
    // first run asked nothing.
    ASSERT_EQ(prompts.choice_buttons.size(), 1);
    EXPECT_EQ(prompts.choice_buttons[0], (QStringList{"Skip Those Tickets", "Convert All Anyway", "Cancel"}));
    // The time of the first conversion follows "Converted: " and differs from run to run, so the
    // text is compared in pieces around it.
    EXPECT_TRUE(
        asked.text.startsWith("2 ticket(s) in this export were already converted into a Sales Journal.\n\n"
                              "Converted: "))
        << asked.text.toStdString();
    EXPECT_TRUE(
        asked.text.contains("Journal(s):\n  CMDtoSageBilling_03-03-25.csv\n\nTickets: 100000, 100001\n\n"));
    EXPECT_TRUE(asked.text.contains("2 order(s) holding them are left out whole."));
    // Unanswered, the question cancels: no journal, the window idle.
    EXPECT_EQ(app().progress_label()->text(), "Cancelled by user");
    EXPECT_EQ(journal_names(), (std::vector<std::string>{"CMDtoSageBilling_03-03-25.csv"}));
    EXPECT_FALSE(app().transform_running());
    EXPECT_TRUE(app().transform_btn()->isEnabled());
}

TEST_F(AlreadyConvertedTest, ManyTicketsListTwentyAndCountTheRest) {
    make_app();
    // Tickets count up from 100000, so 25 orders end at 100024: the list stops at the twentieth,
    // 100019, and 25 - 20 leaves "5 more".
    convert_once(orders(25));
    click_and_wait();
    ASSERT_EQ(prompts.of_kind("choose").size(), 1u);
    EXPECT_TRUE(prompts.of_kind("choose")[0].text.contains(
        "Tickets: 100000, 100001, 100002, 100003, 100004, 100005, 100006, 100007, 100008, 100009, 100010, "
        "100011, 100012, 100013, 100014, 100015, 100016, 100017, 100018, 100019 and 5 more\n"));
}

TEST_F(AlreadyConvertedTest, ConvertAllAnywayWritesTheNextVersionAndRecordsIt) {
    make_app();
    convert_once(orders(1));
    prompts.choices = {1};
    click_and_wait();
    EXPECT_NE(open_dialog("success_dialog"), nullptr);
    // The earlier journal is not overwritten; the same date gets a second file with _v2.
    EXPECT_EQ(journal_names(), (std::vector<std::string>{"CMDtoSageBilling_03-03-25.csv",
                                                         "CMDtoSageBilling_03-03-25_v2.csv"}));
    // A ledger opened afresh reads what was stored on disk. Both journals are in it although they
    // hold the same ticket.
    EXPECT_EQ(ConversionLedger(default_ledger_path()).journals().size(), 2u);
    EXPECT_FALSE(app().status_text()->toPlainText().contains("ALREADY CONVERTED"));
}

TEST_F(AlreadyConvertedTest, SkipThoseTicketsLeavesTheirOrdersOutWhole) {
    make_app();
    convert_once(orders(1));  // order 5000, ticket 100000
    // One converted ticket is enough to leave out its whole order. Order 5000 holds the converted
    // 100000 and the new 100009, so both are skipped: 2 tickets in 1 order. Order 5001 is the one
    // invoice left.
    std::vector<ExportLine> lines(3);
    lines[0].order = num(5000);
    lines[0].ticket = num(100000);
    lines[1].order = num(5000);
    lines[1].ticket = num(100009);  // the order grew
    lines[2].order = num(5001);
    lines[2].ticket = num(200000);
    // A different file name shows that tickets are recognised by their numbers and not by the
    // export they came from.
    choose_export(write_export(fixture::export_sheet(lines), "tuesday.xlsx"));
    prompts.choices = {0};
    click_and_wait();
    ASSERT_NE(open_dialog("success_dialog"), nullptr);
    const QString results = app().status_text()->toPlainText();
    EXPECT_TRUE(
        results.contains("⏭️ ALREADY CONVERTED, SKIPPED\n2 ticket(s) in 1 order(s) were left out"))
        << results.toStdString();
    EXPECT_TRUE(results.contains("  Order 5000: 100000, 100009 (in CMDtoSageBilling_03-03-25.csv)"));
    EXPECT_TRUE(results.contains("Total Invoices: 1\n"));
    const std::string journal = fixture::read_text(home.scratch() / "CMDtoSageBilling_03-03-25_v2.csv");
    // The new ticket of the skipped order must not appear anywhere in the journal; the next check
    // has commas on both sides, so it matches 200000 only as a whole field.
    EXPECT_EQ(journal.find("100009"), std::string::npos);
    EXPECT_NE(journal.find(",200000,"), std::string::npos);
    EXPECT_NE(history_log().find("  - Skipped (already converted): 2 tickets"), std::string::npos);
}

TEST_F(AlreadyConvertedTest, SkipWithNothingNewWritesNothingAndSaysSo) {
    make_app();
    convert_once(orders(2));
    // Both orders are already converted, so skipping leaves nothing to write. That ends in a
    // message of its own, neither a success nor an error.
    prompts.choices = {0};
    click_and_wait();
    ASSERT_EQ(prompts.of_kind("info").size(), 1u);
    EXPECT_EQ(prompts.of_kind("info")[0].title, "Nothing New to Convert");
    EXPECT_EQ(
        prompts.of_kind("info")[0].text,
        "Every order in this export holds tickets that were converted before.\n\nNo journal was written.");
    EXPECT_EQ(app().progress_label()->text(), "Nothing new to convert");
    EXPECT_EQ(journal_names().size(), 1u);
    EXPECT_EQ(open_dialog("success_dialog"), nullptr);
    // The first run's results are not this one's: its Invoices tab goes, the summary says why.
    EXPECT_FALSE(app().results_tabs()->isTabVisible(1));
    EXPECT_EQ(
        app().status_text()->toPlainText(),
        "Every order in this export holds tickets that were converted before.\n\nNo journal was written.");
}

TEST_F(AlreadyConvertedTest, CancelWritesNothingAndSaysSo) {
    make_app();
    convert_once(orders(1));
    prompts.choices = {2};
    click_and_wait();
    EXPECT_EQ(app().progress_label()->text(), "Cancelled by user");
    // The first run's summary is not this export's.
    EXPECT_EQ(app().status_text()->toPlainText(), "The conversion was cancelled.\n\nNo journal was written.");
    EXPECT_EQ(journal_names().size(), 1u);
    // The inner find gives the first run's success entry and the outer one searches on from one
    // character later, so finding nothing means the cancelled run added no second success.
    EXPECT_EQ(history_log().find("Status: SUCCESS", history_log().find("Status: SUCCESS") + 1),
              std::string::npos);
}

TEST_F(AlreadyConvertedTest, ADamagedLedgerWarnsAndTheConversionGoesOn) {
    make_app();
    std::filesystem::create_directories(home.data_dir());
    // Written before the first conversion, so the run itself is the first to meet a ledger file
    // that is no database.
    fixture::write_text(home.data_dir() / "conversions.sqlite", "garbage, not a ledger");
    choose_export(write_export(orders(1)));
    click_and_wait();
    EXPECT_NE(open_dialog("success_dialog"), nullptr);
    ASSERT_EQ(prompts.of_kind("warning").size(), 1u);
    EXPECT_EQ(prompts.of_kind("warning")[0].title, "Conversion Ledger");
    EXPECT_TRUE(
        prompts.of_kind("warning")[0].text.startsWith("The conversion ledger was damaged. It was kept as "));
    // A fresh ledger has taken the place of the damaged one, and this run's journal is recorded in
    // it.
    EXPECT_EQ(ConversionLedger(default_ledger_path()).journals().size(), 1u);
}

// Another program records a journal of the same tickets while this run converts (it does so
// as the run's record starts, the latest moment before the ledger is looked at again): the
// question comes then, on the fresh finding, and its answer holds.
TEST_F(AlreadyConvertedTest, TicketsRecordedMeanwhileBringTheQuestionAfterAll) {
    struct Case {
        int answer;
        std::vector<std::string> journals_after;
        // Counts the other program's journal as well: 1 means this run recorded nothing, 2 means
        // its own journal was added.
        size_t recorded_after;
    };
    const Case cases[] = {
        {2, {}, 1},                                 // Cancel: the claimed name is let go again
        {1, {"CMDtoSageBilling_03-03-25.csv"}, 2},  // Convert All Anyway
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        make_app();
        choose_export(write_export(orders(2)));
        bool recorded_meanwhile = false;
        set_record_seam_for_testing([&] {
            // The flag lets the other journal be recorded once even if the seam is called again,
            // and shows afterwards that it was called at all.
            if (recorded_meanwhile) return;
            recorded_meanwhile = true;
            // A second ledger object on the same file plays the other program.
            ConversionLedger other(default_ledger_path());
            other.record(
                path_to_utf8(home.scratch() / "elsewhere" / "monday.csv"), "monday.xlsx",
                "2025-03-04 08:00:00",
                {{"100000", "5000", "5000", "2025-03-03"}, {"100001", "5001", "5001", "2025-03-03"}});
        });
        prompts.choices = {c.answer};
        click_and_wait();
        // The function holds references to locals of this loop pass, so it is taken out before
        // they go, and before an ASSERT can leave the test.
        set_record_seam_for_testing({});
        ASSERT_TRUE(recorded_meanwhile);
        // The first look at the ledger found nothing, so the one question must come from the
        // second look; it names monday.csv, which only the other program recorded.
        ASSERT_EQ(prompts.of_kind("choose").size(), 1u);
        const QString asked = prompts.of_kind("choose")[0].text;
        EXPECT_TRUE(asked.startsWith("2 ticket(s) in this export were already converted"))
            << asked.toStdString();
        EXPECT_TRUE(asked.contains("Journal(s):\n  monday.csv\n")) << asked.toStdString();
        EXPECT_EQ(journal_names(), c.journals_after);
        EXPECT_EQ(ConversionLedger(default_ledger_path()).journals().size(), c.recorded_after);
        EXPECT_FALSE(app().transform_running());
        close_all_dialogs();
        settle();
        prompts.clear();
        // The cases share one home folder. Without removing the journals and the ledger, the next
        // case would find its tickets at the first look and its journal name could already be
        // taken.
        for (const auto& journal : journals()) std::filesystem::remove(journal);
        std::filesystem::remove_all(home.data_dir());
    }
}

TEST_F(AlreadyConvertedTest, AFailedRunRecordsNothing) {
    make_app();
    // A dispatch date that is not a date makes the run fail. Its tickets must stay unrecorded, or
    // a corrected export would be taken for already converted.
    choose_export(write_export(orders(1).set_all("Dispatch Date", txt("soon"))));
    click_and_wait();
    ASSERT_NE(open_dialog("error_dialog"), nullptr);
    EXPECT_TRUE(ConversionLedger(default_ledger_path()).journals().empty());
}

}  // namespace
}  // namespace tallyport::uitest
