// The transform flow driven through the main window: input checks, a full run to the success
// dialog, failures in validation and in the conversion, the large-batch question, one run at a time.
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>

#include "app_fixture.h"
#include "ui/platform/folder_opener.h"
#include "ui/widgets/drop_zone.h"

namespace tallyport::uitest {
namespace {

using fixture::ExportLine;
using fixture::num;
using fixture::txt;

// Sends billing exports through whole runs and checks what is left behind: button and progress
// state, prompts, dialogs, the Results text, journals and the history log. The usual path is
// write_export(), choose_export() and a click on Transform; validation comes first, a question may
// follow, and the conversion then writes the journal. The work is done on a worker that posts its
// results to the window, so a test waits before it looks. returns_to_idle has to be read before
// the click, because wait_for_idle() takes that earlier value.
class TransformFlowTest : public AppTest {};

TEST_F(TransformFlowTest, EachEmptyInputPathStopsTheClickWithItsMessage) {
    // Which inputs are present, and the message expected for them. With all three missing, the
    // export is the one reported.
    struct Case {
        bool export_chosen, customers, tax;
        const char* message;
    } cases[] = {
        {false, true, true, "Please select a CMD billing file"},
        {true, false, true, "Please select a Sage customer list"},
        {true, true, false, "Please select a tax mapping file"},
        {false, false, false, "Please select a CMD billing file"},  // only the first is shown
    };
    const auto path = write_export(orders(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LedgerbeamApp& w = make_app();
        // The cases share one prompt record, so it is emptied here; otherwise the count of one
        // below would fail from the second case on.
        prompts.shown.clear();
        if (c.export_chosen) choose_export(path);
        // Without an entry in the case, the path the window holds is emptied after it was made, as
        // if no file had been chosen.
        if (!c.customers) w.mapping_files().customer_file.clear();
        if (!c.tax) w.mapping_files().tax_file.clear();
        w.transform_btn()->click();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].kind, "error");
        EXPECT_EQ(prompts.shown[0].title, "Error");
        EXPECT_EQ(prompts.shown[0].text, c.message);
        // A refused click must leave the window idle: no run, the button usable and no progress
        // bar.
        EXPECT_FALSE(w.transform_running());
        EXPECT_TRUE(w.transform_btn()->isEnabled());
        EXPECT_TRUE(w.progress_bar()->isHidden());
    }
}

// The refused first click must not leave the button disabled or a run marked as going on, or the
// second click would do nothing.
TEST_F(TransformFlowTest, AfterAnEmptyPathClickChoosingTheExportStartsARun) {
    LedgerbeamApp& w = make_app();
    w.transform_btn()->click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    choose_export(write_export(orders(1)));
    click_and_wait();
    EXPECT_NE(open_dialog("success_dialog"), nullptr);
}

TEST_F(TransformFlowTest, ARunShowsItsBusyStateThenSucceeds) {
    LedgerbeamApp& w = make_app();
    std::vector<ExportLine> lines(3);
    lines[0].ticket = num(1001);
    lines[1].ticket = num(1002);
    // The third line gets an order of its own, so the export has two invoices: the shared order of
    // the first two tickets, and this one, which is voided as a whole.
    lines[2].order = num(5002);
    lines[2].ticket = num(2001);
    lines[2].status = txt("Void");
    // Just the export's total is raised, not what the journal bills. The dialog adds up the
    // export: 1,055.00 + 1,234,567.50 + 1,055.00 = 1,236,677.50, while the journal's figure stays
    // at 2 * 1,055.00 = 2,110.00.
    lines[1].total = fixture::real(1234567.5);
    const auto path = write_export(fixture::export_sheet(lines));
    choose_export(path);

    const int before = returns_to_idle;
    w.transform_btn()->click();
    // The click enters the validating state at once.
    EXPECT_EQ(w.run_state(), RunState::Validating);
    // No events are processed between the click and these checks, so what the worker posts cannot
    // have changed the window yet.
    EXPECT_TRUE(w.transform_running());
    EXPECT_FALSE(w.transform_btn()->isEnabled());
    EXPECT_FALSE(w.progress_bar()->isHidden());
    EXPECT_EQ(w.progress_label()->text(), "Validating data...");
    wait_for_idle(before);

    EXPECT_EQ(w.run_state(), RunState::Done);
    EXPECT_FALSE(w.transform_running());
    EXPECT_TRUE(w.transform_btn()->isEnabled());
    EXPECT_TRUE(w.progress_bar()->isHidden());
    EXPECT_EQ(w.progress_label()->text(), "Complete!");
    EXPECT_TRUE(w.status_text()->toPlainText().startsWith("✓ TRANSFORMATION SUCCESSFUL!\n"));
    ASSERT_EQ(journals().size(), 1u);
    EXPECT_EQ(journals()[0].filename(), "CMDtoSageBilling_03-03-25.csv");

    QDialog* success = open_dialog("success_dialog");
    ASSERT_NE(success, nullptr);
    EXPECT_TRUE(success->isModal());
    const QStringList texts = label_texts(success);
    EXPECT_TRUE(texts.contains("✓ Success!"));
    EXPECT_TRUE(
        texts.contains("CMD billing data has been transformed and is ready for Sage.\n\n"
                       "📄 File: CMDtoSageBilling_03-03-25.csv\n📅 Dates: March 03, 2025\n📋 Invoices: 2\n"
                       "💰 Total: $1,236,677.50\nIn the journal:  1 invoice(s), $2,110.00\n"
                       "Voided, not billed:  1 ticket(s), $1,055.00\n\nSee the Results panel for detailed "
                       "invoice breakdown."))
        << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("⚠️ 1 voided ticket(s) were skipped"));
    std::vector<std::filesystem::path> opened;
    // The opener is replaced by one that notes the folder, so no file manager starts during the
    // test. It refers to a local vector and therefore has to be taken out again before the test
    // ends.
    set_folder_opener_for_testing(
        [&opened](const std::filesystem::path& folder) { opened.push_back(folder); });
    ASSERT_NE(button(success, "Open Output Folder"), nullptr);
    button(success, "Open Output Folder")->click();
    settle();
    set_folder_opener_for_testing({});
    // The button opens the folder and closes the dialog as well.
    EXPECT_EQ(open_dialog("success_dialog"), nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], journals()[0].parent_path());
    EXPECT_NE(history_log().find("Status: SUCCESS"), std::string::npos);
}

// A run's summary is laid out on its worker and handed over: it must read and draw its text as
// the same text set in a window does, from its first line, however far the one before was
// scrolled.
TEST_F(TransformFlowTest, ARunsSummaryDrawsAsItsTextSetInAWindow) {
    // The summary's font in a size of its own, whichever fonts the machine has.
    const auto open = [](LedgerbeamApp& window) {
        QFont own = window.status_text()->font();
        own.setPointSize(13);
        window.status_text()->setFont(own);
        window.resize(1000, 757);
        window.show();
    };
    LedgerbeamApp& w = make_app();
    open(w);
    // Enough lines to overflow the panel, so that the scroll bar has somewhere to go.
    QString long_text;
    for (int i = 0; i < 300; ++i)
        long_text += QString("Line %1 of a summary that wraps in its panel, as long ones do\n").arg(i);
    w.update_status(long_text);
    settle();
    QScrollBar* scroll = w.status_text()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    // If the panel could not scroll, the check that a run goes back to the top would pass without
    // showing anything.
    ASSERT_GT(scroll->value(), 0);
    for (int run = 0; run < 2; ++run) {  // the second replaces a summary handed over
        SCOPED_TRACE(run);
        std::vector<ExportLine> lines(2);
        // The ticket numbers differ between the runs: 1001 and 1002 first, then 1011 and 1012.
        lines[0].ticket = num(1001 + 10 * run);
        lines[1].ticket = num(1002 + 10 * run);
        lines[0].product_name = txt(std::string(200, 'w'));  // a line that wraps
        choose_export(write_export(fixture::export_sheet(lines), "export" + std::to_string(run) + ".xlsx"));
        click_and_wait();
        close_all_dialogs();
        settle();
        const QString shown = w.status_text()->toPlainText();
        EXPECT_TRUE(shown.startsWith("✓ TRANSFORMATION SUCCESSFUL!\n"));
        EXPECT_EQ(scroll->value(), 0);
        // After the first run the panel is scrolled down again, so the second summary also has to
        // return to the top by itself. After the second run it stays at the top for the picture.
        if (run == 0) scroll->setValue(scroll->maximum());
    }
    // The last summary, which replaced one handed over, against the same text set in its place:
    // the same panel, so that fonts and the column's width are the same.
    const QImage handed_over = w.status_text()->viewport()->grab().toImage();
    // The same text now goes in the ordinary way, through update_status(), to be compared with the
    // picture of the one handed over.
    w.update_status(w.status_text()->toPlainText());
    settle();
    // Both pictures have to be taken from the same scroll position, or they would differ for that
    // reason alone.
    scroll->setValue(0);
    EXPECT_EQ(w.status_text()->viewport()->grab().toImage(), handed_over);
}

TEST_F(TransformFlowTest, WithoutVoidedTicketsTheSuccessDialogHasNoVoidLine) {
    make_app();
    choose_export(write_export(orders(2)));
    click_and_wait();
    QDialog* success = open_dialog("success_dialog");
    ASSERT_NE(success, nullptr);
    // The warning lines are left out altogether when there is nothing to report, not shown with a
    // count of 0.
    for (const QString& t : label_texts(success)) {
        EXPECT_FALSE(t.contains("voided"));
        EXPECT_FALSE(t.contains("Sage will shorten"));
    }
    button(success, "Done")->click();
    settle();
    EXPECT_EQ(open_dialog("success_dialog"), nullptr);
}

TEST_F(TransformFlowTest, TheSuccessDialogCountsTheValuesSageWillShorten) {
    LedgerbeamApp& w = make_app();
    fixture::Sheet sheet = orders(2);
    // Two rows get an address that is too long, and the texts differ in their first number. Both
    // the dialog and the panel have to count 2.
    sheet.set(0, "Address 1", txt("4500 County Highway Nineteen East Service Rd."));
    sheet.set(1, "Address 1", txt("4501 County Highway Nineteen East Service Rd."));
    choose_export(write_export(sheet));
    click_and_wait();
    QDialog* success = open_dialog("success_dialog");
    ASSERT_NE(success, nullptr);
    EXPECT_TRUE(label_texts(success).contains("⚠️ Sage will shorten 2 value(s): see the Results panel"))
        << label_texts(success).join("|").toStdString();
    EXPECT_TRUE(w.status_text()->toPlainText().contains("⚠️ SAGE WILL SHORTEN THESE FIELDS\n2 value(s)"));
}

TEST_F(TransformFlowTest, AConversionFailureShowsTheFailureDialogSummaryAndLogEntry) {
    LedgerbeamApp& w = make_app();
    // A missing "Unit Price" gets past validation and stops the conversion. A missing "Order" is
    // caught earlier, by validation, and ends without the failure dialog and without a log entry.
    const auto path = write_export(orders(1).without("Unit Price"));
    choose_export(path);
    click_and_wait();
    EXPECT_EQ(w.progress_label()->text(), "Error occurred");
    const QString results = w.status_text()->toPlainText();
    EXPECT_TRUE(results.startsWith("✗ TRANSFORMATION FAILED\n")) << results.toStdString();
    EXPECT_TRUE(results.contains("CMD file is missing required columns: Unit Price"));
    // The summary ends with the path of the export, so the user can see which file failed.
    EXPECT_TRUE(results.endsWith(QString::fromStdString(path.string())));
    QDialog* failure = open_dialog("error_dialog");
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(label_texts(failure).contains("✗ Something Went Wrong"));
    auto* detail = failure->findChild<QPlainTextEdit*>("error_detail");
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->toPlainText().startsWith("CMD file is missing required columns: Unit Price"));
    EXPECT_TRUE(detail->isReadOnly());
    EXPECT_NE(history_log().find("Status: FAILED"), std::string::npos);
    // A failed conversion must leave no journal behind.
    EXPECT_TRUE(journals().empty());
    EXPECT_TRUE(w.transform_btn()->isEnabled());
    EXPECT_FALSE(w.transform_running());
}

TEST_F(TransformFlowTest, AFolderThatTakesNoJournalIsSaidBeforeAnyQuestion) {
    LedgerbeamApp& w = make_app();
    // 120 orders, one customer unknown: the Validation Check and the large batch would both ask.
    fixture::Sheet sheet = orders(120);
    sheet.set(0, "Customer", fixture::txt("Nobody Known"));
    const auto path = write_export(sheet);
    choose_export(path);
    std::vector<std::filesystem::path> asked;
    // This check turns down any folder and notes which ones were asked about. The real disk is
    // left alone, so the test does not depend on the rights of the account it runs under.
    set_folder_check_for_testing([&asked](const std::filesystem::path& folder) {
        asked.push_back(folder);
        return false;
    });
    click_and_wait();
    set_folder_check_for_testing({});
    // One prompt in total: the folder is tested before the user is asked anything, so nobody
    // answers questions for a run that cannot write its result.
    ASSERT_EQ(prompts.shown.size(), 1) << prompts.titles().join("|").toStdString();
    EXPECT_EQ(prompts.last().kind, "error");
    EXPECT_TRUE(prompts.last().text.startsWith("Cannot write to folder:\n"))
        << prompts.last().text.toStdString();
    EXPECT_EQ(open_dialog("validation_dialog"), nullptr);
    ASSERT_FALSE(asked.empty());
    // The folder of the export comes first, which is where the journal would be written.
    EXPECT_EQ(asked.front(), path.parent_path());
    EXPECT_TRUE(journals().empty());
    EXPECT_TRUE(w.status_text()->toPlainText().endsWith("\n\nNo journal was written."));
}

TEST_F(TransformFlowTest, AValidationFailureShowsTheErrorAndLogsNothing) {
    LedgerbeamApp& w = make_app();
    choose_export(write_export(orders(1).without("Order")));
    click_and_wait();
    const QString message =
        "CMD file is missing required columns: Order\n\nThis doesn't look like a valid CMD billing export.";
    // The panel shows the same message as the box, with "ERROR: " in front and a line at the end
    // saying that no journal exists.
    EXPECT_EQ(w.status_text()->toPlainText(), "ERROR: " + message + "\n\nNo journal was written.");
    EXPECT_EQ(w.progress_label()->text(), "Error occurred");
    ASSERT_EQ(prompts.of_kind("error").size(), 1u);
    EXPECT_EQ(prompts.of_kind("error")[0].title, "Error");
    EXPECT_EQ(prompts.of_kind("error")[0].text, message);
    // The history records conversions, failed ones included; a file turned down in validation
    // leaves no entry.
    EXPECT_EQ(history_log(), "");
    EXPECT_TRUE(w.transform_btn()->isEnabled());
    EXPECT_FALSE(w.transform_running());
}

TEST_F(TransformFlowTest, HundredOrdersAskAboutTheLargeBatchAndNoCancels) {
    LedgerbeamApp& w = make_app();
    // 100 orders is the smallest batch that asks; with 99 the run goes straight on.
    choose_export(write_export(orders(100)));
    prompts.yes_no_answers = {false};
    // The starting text can't be mistaken for a real label, so the check below also fails if the
    // question does not appear.
    QString progress_under_question = "(not asked)";
    // Runs while the question is up, the one moment at which the label under it can be read.
    prompts.on_shown = [&](const FakePrompts::Shown&) {
        progress_under_question = w.progress_label()->text();
    };
    click_and_wait();
    EXPECT_EQ(progress_under_question, "");  // not "Validating data..." once the check is done
    const auto asked = prompts.of_kind("yes_no_info");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Large Batch Detected");
    EXPECT_EQ(asked[0].text,
              "This file contains 100 invoices.\n\nProcessing large batches may take a minute or two.\n\n"
              "Do you want to continue?");
    EXPECT_EQ(w.progress_label()->text(), "Cancelled by user");
    // A cancelled run leaves the Results panel with its starting text; it is neither a success nor
    // an error.
    EXPECT_TRUE(w.status_text()->toPlainText().startsWith("Transform a file to see the summary here."));
    EXPECT_TRUE(w.transform_btn()->isEnabled());
    EXPECT_TRUE(journals().empty());
}

TEST_F(TransformFlowTest, YesToTheLargeBatchConverts) {
    LedgerbeamApp& w = make_app();
    choose_export(write_export(orders(100)));
    prompts.yes_no_answers = {true};
    const int before = returns_to_idle;
    w.transform_btn()->click();
    // Two returns to idle are awaited here, where a run without the question makes one. Stopping
    // at the first could mean looking before the conversion has written its journal.
    ASSERT_TRUE(wait_until([&] { return returns_to_idle >= before + 2; }));
    // The worker is waited for first and the events are processed after it, so that what it posted
    // last has arrived before the dialog is looked for.
    w.flow().wait_for_worker();
    settle();
    EXPECT_NE(open_dialog("success_dialog"), nullptr);
    EXPECT_EQ(journals().size(), 1u);
}

TEST_F(TransformFlowTest, NinetyNineOrdersConvertWithoutTheQuestion) {
    make_app();
    choose_export(write_export(orders(99)));
    click_and_wait();
    EXPECT_TRUE(prompts.of_kind("yes_no_info").empty());
    EXPECT_NE(open_dialog("success_dialog"), nullptr);
}

TEST_F(TransformFlowTest, ADoubleClickStartsOneRun) {
    LedgerbeamApp& w = make_app();
    choose_export(write_export(orders(3)));
    const int before = returns_to_idle;
    w.transform_btn()->click();
    w.transform_btn()->click();
    w.transform();  // even a call past the disabled button is refused
    wait_for_idle(before);
    // Gives a wrongly started second run the chance to show itself; the count below has to be
    // exactly one.
    settle();
    EXPECT_EQ(returns_to_idle, before + 1);
    EXPECT_EQ(journals().size(), 1u);
}

TEST_F(TransformFlowTest, ClosingTheWindowDuringARunEndsTheProgramAndDropsWhatTheRunPostsAfter) {
    LedgerbeamApp& w = make_app();
    choose_export(write_export(orders(3)));
    // The drop zone's own reading of the export has to be over, so that the run is the only thing
    // in progress when the window closes.
    wait_for_summary();
    // The window has to be visible, because closing the last visible window is what ends Qt's
    // event loop.
    w.show();
    // Runs as soon as the event loop starts. Click and close are in one handler, so nothing the
    // worker posts can be delivered between them.
    QTimer::singleShot(0, [&] {
        w.transform_btn()->click();
        w.close();
    });
    QTimer guard;
    guard.setSingleShot(true);
    // If the close does not end the loop, this ends it after 20 seconds with 1, and the test fails
    // instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);  // the close ended the event loop, as for the program
    guard.stop();

    w.flow().wait_for_worker();  // what main() does next, through the window's destructor
    settle();
    ASSERT_EQ(journals().size(), 1u);  // the run finished writing its journal
    EXPECT_FALSE(fixture::read_text(journals()[0]).empty());
    // Nothing the run posted after the close appeared: no dialog, no box, no new Results text.
    EXPECT_EQ(open_dialog("success_dialog"), nullptr);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(w.status_text()->toPlainText().startsWith("Transform a file to see the summary here."));
    EXPECT_NE(history_log().find("CMDtoSageBilling_"), std::string::npos);
}

TEST_F(TransformFlowTest, ADropDuringARunCountsForTheNextRunOnly) {
    LedgerbeamApp& w = make_app();
    const auto first = write_export(orders(2), "first.xlsx");
    std::vector<ExportLine> april(1);
    // The month tells the two exports apart: the journal is named after the dispatch date, so its
    // name shows which file was converted.
    april[0].dispatch_date = fixture::date(2025, 4, 7);
    const auto second = write_export(fixture::export_sheet(april), "second.xlsx");
    choose_export(first);
    const int before = returns_to_idle;
    w.transform_btn()->click();
    // The new choice arrives while the run is going on. The run has to keep the path it started
    // with, while the drop zone already shows the new one.
    choose_export(second);
    wait_for_summary();
    EXPECT_TRUE(w.drop_zone()->text().startsWith("✓ second.xlsx"));
    wait_for_idle(before);
    ASSERT_EQ(journals().size(), 1u);
    // The March date in the name belongs to first.xlsx; a run that had picked up the second file
    // would have written 04-07-25.
    EXPECT_EQ(journals()[0].filename(), "CMDtoSageBilling_03-03-25.csv");
}

// The drop zone's summary read the export; the Transform takes that reading only while the file
// is unchanged. One exported again in between (other dates) is read again.
TEST_F(TransformFlowTest, AnExportChangedAfterTheDropIsReadAgainByTheTransform) {
    LedgerbeamApp& w = make_app();
    const auto path = write_export(orders(2));
    choose_export(path);
    wait_for_summary();
    // Makes sure that the March reading is really there before the file changes, since a run
    // without an earlier reading would read the file afresh anyway.
    EXPECT_TRUE(w.drop_zone()->text().contains("📅 03/03/25")) << w.drop_zone()->text().toStdString();
    std::vector<ExportLine> april(3);
    for (size_t i = 0; i < april.size(); ++i) {
        // Each line gets its own order, 7000 to 7002, which makes the three invoices counted at
        // the end. The first version had two.
        april[i].order = num(7000 + int64_t(i));
        april[i].ticket = num(300000 + int64_t(i));
        april[i].dispatch_date = fixture::date(2025, 4, 7);
    }
    write_export(fixture::export_sheet(april));  // no events in between: the summary stays as it was
    click_and_wait();
    ASSERT_EQ(journals().size(), 1u);
    EXPECT_EQ(journals()[0].filename(), "CMDtoSageBilling_04-07-25.csv");
    EXPECT_TRUE(w.status_text()->toPlainText().contains("Total Invoices: 3"));
}

TEST_F(TransformFlowTest, ClosingTheWindowDuringARunLetsItFinishWriting) {
    LedgerbeamApp& w = make_app();
    // 40 orders keep the worker busy for a while and stay below the 100 at which the large-batch
    // question would hold up the run.
    choose_export(write_export(orders(40)));
    w.transform_btn()->click();
    // The reference w is dead from here on, so the checks below look at files and open dialogs,
    // not at the window.
    destroy_app();  // waits for the worker; what it posted is dropped with the window
    settle();
    EXPECT_EQ(journals().size(), 1u);
    EXPECT_NE(history_log().find("Status: SUCCESS"), std::string::npos);
    EXPECT_EQ(open_dialog("success_dialog"), nullptr);
}

}  // namespace
}  // namespace tallyport::uitest
