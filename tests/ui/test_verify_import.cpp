// "🔎 Verify Import…" in the window: where the button is, the dialog with the differences first,
// the journals it compares with, the files it refuses, and the report it saves.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "app_fixture.h"
#include "data/conversion_ledger.h"
#include "data/ledger_location.h"
#include "engine/os/utf8_path.h"
#include "support/sage_export_fixture.h"
#include "ui/dialogs/conversion_ledger_box.h"
#include "ui/dialogs/verify_import_dialog.h"
#include "ui/path_text.h"

namespace tallyport::uitest {
namespace {

namespace fs = std::filesystem;
using fixture::SageExport;

// Drives the import check from the main window, from the conversion ledger's box and by calling
// verify_import directly. A test writes a journal, builds a Sage export from it with chosen
// alterations, scripts the file choices in prompts, then reads the findings table, the total line
// and the recorded prompts. Because the export starts as a match of the journal, each row in the
// table can be traced to one alteration. Files and scripted answers have to be in place before the
// click or call that uses them.
QPushButton* verify_button_in(QWidget* widget) {
    return widget->findChild<QPushButton*>("verify_import_button");
}

// The table's rows as "Finding Invoice".
QStringList rows_of(const VerifyImportDialog& dialog) {
    // Both cells are dereferenced without a null check, so the dialog has to fill columns 0 and 1
    // in each row. Row order is kept, which lets the tests check the order of the findings too.
    QStringList rows;
    const QTableWidget* table = dialog.findings_table();
    for (int r = 0; r < table->rowCount(); ++r)
        rows << table->item(r, 0)->text() + " " + table->item(r, 1)->text();
    return rows;
}

// Tests that use the whole window call make_app() first; the others open the box or the dialog
// alone and need just the scratch folder and prompts.
class VerifyImportTest : public AppTest {
protected:
    QString qt_path(const fs::path& path) const { return qt_text_of_path(path); }
    // Gives the path and creates nothing; a test has to write an export there before choosing it.
    fs::path sales() const { return home.scratch() / "SALES.CSV"; }
};

TEST_F(VerifyImportTest, AfterASuccessfulRunTheResultsPanelChecksTheLedgersJournalsAndSavesTheReport) {
    make_app();
    QPushButton* button = verify_button_in(&app());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "🔎 Verify Import…");
    // isHidden() reads the widget's own hidden state, whereas isVisible() would also be false when
    // a parent window is not shown.
    EXPECT_TRUE(button->isHidden()) << "no run yet, nothing to verify";

    choose_export(write_export(orders(3)));
    wait_for_summary();
    click_and_wait();
    ASSERT_EQ(journals().size(), 1u);
    EXPECT_FALSE(button->isHidden());

    SageExport sage = SageExport::of_journal(journals()[0]);
    const std::vector<std::string> invoices = sage.invoice_numbers();
    // One alteration for each of the three invoices, so each kind of difference has exactly one
    // cause.
    sage.leave_out(invoices[0]).double_invoice(invoices[1]).change_amount(invoices[2], 1, -100);
    sage.add_by_hand("H-1", "ACME01", "3/3/25", 100).write(sales());
    // Dialogs and prompts left by the run are cleared so that the checks below see just what the
    // button brings up.
    close_all_dialogs();
    prompts.clear();
    // Just the export is scripted: the run has put its journal in the ledger, so no journal has to
    // be chosen by hand.
    prompts.chosen_files = {qt_path(sales())};
    button->click();
    settle();
    const auto dialogs = fixture::visible_windows<VerifyImportDialog>();
    ASSERT_EQ(dialogs.size(), 1u) << prompts.last().title.toStdString() << prompts.last().text.toStdString();
    const VerifyImportDialog& dialog = *dialogs.front();
    EXPECT_EQ(rows_of(dialog),
              (QStringList{"Missing " + qt_text(invoices[0]), "Doubled " + qt_text(invoices[1]),
                           "Different " + qt_text(invoices[2]), "Made by hand H-1"}));
    // The 3 counts the journal's invoices. One is missing, one doubled and one changed, so 0
    // verify; H-1 is not in the journal and does not raise the count to 4.
    EXPECT_EQ(dialog.total_line()->text(),
              "0 of 3 invoices verified, $3,166.00 in Sage against $3,165.00 in the journals");

    const fs::path report = home.scratch() / "check.csv";
    prompts.files_to_save = {qt_path(report)};
    dialog.save_button()->click();
    EXPECT_EQ(prompts.last().title, "Report Saved");
    const std::string saved = fixture::lf_line_ends(fixture::read_text(report));
    // rfind with position 0 can match just at the start, so a result of 0 means the report begins
    // with this heading and the missing invoice.
    EXPECT_EQ(
        saved.rfind("Finding,Invoice/CM #,Customer ID,Date,Journal,Detail\nMissing," + invoices[0] + ",", 0),
        0u)
        << saved;
    // Saved again under the same name: replaced only once the user says so.
    prompts.files_to_save = {qt_path(report), qt_path(report)};
    // Marker text replaces the report, so a file left alone can be told from one written again
    // with the same content.
    fixture::write_text(report, "kept");
    prompts.yes_no_answers = {false};
    dialog.save_button()->click();
    EXPECT_EQ(prompts.last().title, "Replace File?");
    EXPECT_EQ(fixture::read_text(report), "kept");
    // The second click uses up the second scripted path; this time the answer lets the marker be
    // overwritten.
    prompts.yes_no_answers = {true};
    dialog.save_button()->click();
    EXPECT_EQ(prompts.last().title, "Report Saved");
    EXPECT_EQ(fixture::lf_line_ends(fixture::read_text(report)), saved);
    // Five commas after Total leave four columns empty and put the sentence in the sixth, Detail.
    // It is quoted because the amounts contain commas.
    EXPECT_NE(saved.find("\nTotal,,,,,\"0 of 3 invoices verified, $3,166.00 in Sage against $3,165.00 in the "
                         "journals\"\n"),
              std::string::npos)
        << saved;
}

TEST_F(VerifyImportTest, BesideTheLedgerBoxTheSamplesJournalIsChosenWhenTheLedgerKnowsNone) {
    const fs::path journal = fixture::write_sample_journal(TALLYPORT_SOURCE_DIR, home.scratch());
    SageExport sage = SageExport::of_journal(journal);
    const std::vector<std::string> invoices = sage.invoice_numbers();
    // A change of 1 on one line is enough to be reported as Different; there is no tolerance that
    // would swallow it.
    sage.leave_out(invoices[0]).double_invoice(invoices[1]).change_amount(invoices[2], 0, 1);
    // Written as Windows-1252 here, so the reader has to cope with that encoding as well as the
    // default one used by the other tests.
    sage.write(sales(), fixture::SageEncoding::Windows1252);

    ConversionLedgerBox box(home.scratch() / "ledger.sqlite");
    QPushButton* button = verify_button_in(&box);
    ASSERT_NE(button, nullptr);
    box.show();
    // Taken in order: the export for the first file choice, the journal for the second. Nothing
    // was recorded in this ledger, so the journal has to be asked for.
    prompts.chosen_files = {qt_path(sales()), qt_path(journal)};
    button->click();
    settle();
    // Three prompts but two scripted files: the middle one is a message shown ahead of the journal
    // choice.
    EXPECT_EQ(prompts.titles(), (QStringList{"Choose Sage's Sales Journal Export (SALES.CSV)",
                                             "Choose the Journals", "Choose the Journals You Imported"}));
    const auto dialogs = fixture::visible_windows<VerifyImportDialog>();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(rows_of(*dialogs.front()),
              (QStringList{"Missing " + qt_text(invoices[0]), "Doubled " + qt_text(invoices[1]),
                           "Different " + qt_text(invoices[2])}));
    EXPECT_TRUE(
        dialogs.front()->findChild<QLabel*>("verify_verdict")->text().contains("3 invoice(s) differ"));
    close_all_dialogs();
}

TEST_F(VerifyImportTest, TheDialogComparesWithOtherJournalsOnRequest) {
    const fs::path journal = fixture::write_sample_journal(TALLYPORT_SOURCE_DIR, home.scratch());
    SageExport::of_journal(journal).write(sales());
    // The ledger knows a journal, but not the one imported.
    const fs::path other = home.scratch() / "other.csv";
    // Copies the journal's first line with its line break, which gives a journal with headings and
    // no invoices.
    fixture::write_text(other,
                        fixture::read_text(journal).substr(0, fixture::read_text(journal).find('\n') + 1));
    const fs::path ledger_file = home.scratch() / "ledger.sqlite";
    // The ledger is a temporary, destroyed at the end of this statement, so it is gone before
    // verify_import opens the same file.
    ConversionLedger(ledger_file).record(path_to_utf8(other), "export.xlsx", "2024-10-18 09:00:00", {});

    prompts.chosen_files = {qt_path(sales())};
    VerifyImportDialog* dialog = verify_import(nullptr, ledger_file);
    ASSERT_NE(dialog, nullptr) << prompts.last().text.toStdString();
    // The recorded journal has no invoices, so what stands in the export has no counterpart and
    // counts as made by hand.
    EXPECT_TRUE(rows_of(*dialog).first().startsWith("Made by hand"));

    // Choosing the journal the export was built from compares again inside the same dialog, and
    // the findings drop to none.
    prompts.chosen_files = {qt_path(journal)};
    dialog->journals_button()->click();
    EXPECT_EQ(dialog->findings_table()->rowCount(), 0);
    EXPECT_TRUE(dialog->findChild<QLabel*>("verify_verdict")->text().contains("✅"));
    // The label has to follow the new result; a total left over from the first comparison would
    // fail here.
    EXPECT_EQ(dialog->total_line()->text().toStdString(), dialog->result().total_line());
    close_all_dialogs();
}

TEST_F(VerifyImportTest, AFileThatIsNoSageExportIsRefusedAndNothingOpens) {
    const fs::path journal = fixture::write_sample_journal(TALLYPORT_SOURCE_DIR, home.scratch());
    const fs::path broken = home.scratch() / "broken.csv";
    fixture::write_text(broken, "Customer ID,Invoice/CM #,Date,Amount\n\"unclosed\n");
    // Headings only: said before the journals are asked for.
    const fs::path headings = home.scratch() / "headings.csv";
    fixture::write_text(headings, "Customer ID,Invoice/CM #,Date,Amount\r\n");
    // starts is a prefix, so the reader's own wording after "Could not read file" may change
    // without breaking the test.
    struct Case {
        fs::path file;
        QString title;
        QString starts;
    };
    for (const Case& c : {Case{journal, "Wrong File Type",
                               "This looks like a ledgerbeam OUTPUT file, not a Sage Sales Journal export."},
                          Case{broken, "Error Reading File", "Could not read file:\n\n"},
                          Case{headings, "Error Reading File", "Could not read file:\n\n"}}) {
        prompts.clear();
        prompts.chosen_files = {qt_path(c.file)};
        EXPECT_EQ(verify_import(nullptr, home.scratch() / "ledger.sqlite"), nullptr);
        // Two prompts are the file choice and the error. A third would mean the journals were
        // asked for before the export was checked.
        EXPECT_EQ(prompts.shown.size(), 2) << "a question came before the refusal";
        EXPECT_EQ(prompts.last().kind, "error");
        EXPECT_EQ(prompts.last().title, c.title);
        EXPECT_TRUE(prompts.last().text.startsWith(c.starts)) << prompts.last().text.toStdString();
        EXPECT_TRUE(fixture::visible_windows<VerifyImportDialog>().isEmpty());
    }
    // Cancelled: no question after it.
    prompts.clear();
    // With no file to hand out, the choice counts as cancelled; the one prompt recorded is the
    // choice itself, with no error after it.
    prompts.file_to_open.clear();
    EXPECT_EQ(verify_import(nullptr, home.scratch() / "ledger.sqlite"), nullptr);
    EXPECT_EQ(prompts.shown.size(), 1);
}

}  // namespace
}  // namespace tallyport::uitest
