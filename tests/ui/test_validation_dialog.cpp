// The Validation Check dialog: its tabs, sentence and texts, going back, and proceeding through
// the confirmation into a conversion that remembers the overridden report.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>

#include "app_fixture.h"
#include "ui/dialogs/validation_dialog.h"

namespace tallyport::uitest {
namespace {

using fixture::ExportLine;
using fixture::num;
using fixture::txt;

// Builds exports with a chosen mix of unknown items and takes them as far as the Validation Check
// dialog. The tests then press its buttons and look at the window behind it.
class ValidationDialogTest : public AppTest {
protected:
    // Order 5001 known; 5002 with an unknown customer; 5003 with an unknown product without name;
    // 5004 delivered to an unmapped town.
    fixture::Sheet export_with(bool customer, bool product, bool tax, int extra_orders = 0) {
        // The first line keeps the defaults, which the mapping files know, so the sheet has a
        // valid order even when no flag is set. The other lines get their own order and ticket
        // numbers and so stay separate invoices.
        std::vector<ExportLine> lines(1);
        if (customer) {
            ExportLine l;
            l.order = num(5002);
            l.ticket = num(100000556);
            l.customer = txt("Zed Unknown");
            lines.push_back(l);
        }
        if (product) {
            ExportLine l;
            l.order = num(5003);
            l.ticket = num(100000557);
            l.product_id = txt("MYSTERY");
            // An empty cell, not an empty text, stands for the missing name. The Products tab then
            // shows the ID followed by empty parentheses.
            l.product_name = CellValue();
            lines.push_back(l);
        }
        // Extra orders add volume without adding unknown items; their numbers start at 7000 and
        // 200000 to stay clear of the lines above.
        for (int i = 0; i < extra_orders; ++i) {
            ExportLine l;
            l.order = num(7000 + i);
            l.ticket = num(200000 + i);
            lines.push_back(l);
        }
        fixture::Sheet sheet = fixture::export_sheet(lines);
        if (tax) {
            ExportLine l;
            l.order = num(5004);
            l.ticket = num(100000558);
            fixture::Sheet extra = fixture::export_sheet({l});
            // The town is changed through the sheet's City column, so this line is rendered on its
            // own, appended, and then edited as the last row. The append must come before set(),
            // since size() - 1 has to point at the new row.
            sheet.rows.push_back(extra.rows[0]);
            sheet.set(sheet.rows.size() - 1, "City", txt("Nowhere"));
        }
        return sheet;
    }

    // Works with the ordinary wait because the flow comes to rest when it opens the dialog. The
    // result is null if validation found nothing to ask about, so callers check it before use.
    QDialog* run_to_dialog(const fixture::Sheet& sheet) {
        choose_export(write_export(sheet));
        click_and_wait();
        return open_dialog("validation_dialog");
    }

    static QStringList tab_titles(QDialog* d) {
        QStringList titles;
        auto* tabs = d->findChild<QTabWidget*>();
        // Without a tab widget the list stays empty, and the comparison in the test fails instead
        // of the helper crashing.
        for (int i = 0; tabs && i < tabs->count(); ++i) titles << tabs->tabText(i);
        return titles;
    }
    // Expects the tab to exist and to hold a text box, so check the titles first when adding a
    // test.
    static QString tab_list(QDialog* d, int index) {
        auto* tabs = d->findChild<QTabWidget*>();
        return tabs->widget(index)->findChild<QPlainTextEdit*>()->toPlainText();
    }
    static QString label_named(QDialog* d, const char* name) { return d->findChild<QLabel*>(name)->text(); }
};

TEST_F(ValidationDialogTest, AllThreeKindsMissingGiveThreeTabsInOrder) {
    LedgerbeamApp& w = make_app();
    QDialog* d = run_to_dialog(export_with(true, true, true));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Validation Check");
    EXPECT_TRUE(d->isModal());
    // The dialog is modal but the flow is not busy behind it: the state is Idle and the button is
    // enabled again, with just the progress label telling that a choice is open.
    EXPECT_EQ(w.run_state(), RunState::Idle);  // waiting for the user
    EXPECT_FALSE(w.transform_running());
    EXPECT_TRUE(w.transform_btn()->isEnabled());
    EXPECT_EQ(w.progress_label()->text(), "Waiting for your choice...");
    EXPECT_TRUE(label_texts(d).contains("⚠️ Hold On - Some Items Not Found"));
    EXPECT_EQ(label_named(d, "summary_sentence"),
              "The billing data contains 1 customer(s), 1 product ID(s), 1 delivery location(s) that weren't "
              "found in the mapping files.");
    EXPECT_EQ(d->findChild<QLabel*>("summary_sentence")->font().family(), "Helvetica");
    EXPECT_EQ(tab_titles(d), QStringList({"Customers (1)", "Products (1)", "Tax Locations (1)"}));
    EXPECT_EQ(d->findChild<QTabWidget*>()->currentIndex(), 0);
    EXPECT_EQ(tab_list(d, 0), "  • Zed Unknown\n");
    // The two spaces and the empty parentheses are the layout for an ID whose name cell is empty.
    EXPECT_EQ(tab_list(d, 1), "  • MYSTERY  ()\n");
    EXPECT_EQ(tab_list(d, 2), "  • Nowhere, WI\n");
    EXPECT_TRUE(label_texts(d).contains(
        "These customer names from CMD don't match any customer in Sage:\nAdd them in Sage: Maintain → "
        "Customers/Prospects"));
    EXPECT_TRUE(label_named(d, "recommended_text").contains("Edit Tax Mapping"));
}

TEST_F(ValidationDialogTest, GoBackWritesWhatToFixAndLeavesTheRunIdle) {
    LedgerbeamApp& w = make_app();
    QDialog* d = run_to_dialog(export_with(true, true, true));
    ASSERT_NE(d, nullptr);
    // The double ampersand is Qt's way to write a literal one in a button text, where a single one
    // would mark a shortcut key. The lookup needs the text in that raw form.
    button(d, "Go Back && Fix First (Recommended)")->click();
    settle();
    EXPECT_EQ(open_dialog("validation_dialog"), nullptr);
    EXPECT_EQ(w.status_text()->toPlainText(),
              "VALIDATION STOPPED\n\nFound items in CMD that don't exist in mapping files:\n"
              "  • 1 customer(s) not found\n  • 1 product(s) not found\n  • 1 tax location(s) not mapped\n\n"
              "TO FIX THIS:\n1. Add missing customers in Sage: Maintain > Customers/Prospects\n"
              "2. Add missing products in Sage: Maintain > Inventory Items\n"
              "3. For missing tax locations: 📁 Data > Edit Tax Mapping > Add New Location\n"
              "4. Click 📁 Data to import updated Sage exports\n5. Try the transformation again");
    // Going back rewrites the Results panel but leaves the progress label as it was.
    EXPECT_EQ(w.progress_label()->text(), "Waiting for your choice...");
    EXPECT_TRUE(journals().empty());
}

// Closing the dialog is not the same as going back: the Results panel keeps its starting text and
// gets no list of things to fix.
TEST_F(ValidationDialogTest, ClosingTheDialogChangesNothing) {
    LedgerbeamApp& w = make_app();
    QDialog* d = run_to_dialog(export_with(true, false, false));
    ASSERT_NE(d, nullptr);
    d->close();
    settle();
    EXPECT_TRUE(w.status_text()->toPlainText().startsWith("Transform a file to see the summary here."));
    EXPECT_EQ(w.progress_label()->text(), "Waiting for your choice...");
    EXPECT_TRUE(journals().empty());
}

TEST_F(ValidationDialogTest, ProceedAnywayConfirmsThenConvertsWithTheWarning) {
    LedgerbeamApp& w = make_app();
    // One known order, two with unknown items and 150 extra make 153, well over the 100 that bring
    // up the large-batch question. That makes its absence after proceeding a real check.
    QDialog* d = run_to_dialog(export_with(true, true, false, 150));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(tab_titles(d), QStringList({"Customers (1)", "Products (1)"}));
    EXPECT_TRUE(label_named(d, "recommended_text").contains("refresh the mapping files"));

    button(d, "Proceed Anyway")->click();
    // The confirmation is found right after the click, without waiting, so opening it must not
    // block. The validation dialog stays open beneath it.
    QDialog* confirm = open_dialog("confirm_dialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->windowTitle(), "Confirm");
    // The 2 is the sum of 1 unknown customer and 1 unknown product.
    EXPECT_EQ(label_named(confirm, "confirm_text"),
              "The output file will include 2 item(s) that Sage may not recognize.\n\n"
              "The Sage import might show errors or skip these invoices.");
    EXPECT_EQ(confirm->findChild<QLabel*>("confirm_text")->font().family(), "Helvetica");
    button(confirm, "Never Mind")->click();
    settle();
    EXPECT_EQ(open_dialog("confirm_dialog"), nullptr);
    // Compares with the pointer d, so Never Mind must return to the very same dialog and not to a
    // rebuilt one.
    ASSERT_EQ(open_dialog("validation_dialog"), d);

    button(d, "Proceed Anyway")->click();
    confirm = open_dialog("confirm_dialog");
    ASSERT_NE(confirm, nullptr);
    // Taken again here because the validation that led to the dialog has already counted one
    // return; the wait below is for the conversion's.
    const int before = returns_to_idle;
    button(confirm, "Yes, Proceed Anyway")->click();
    EXPECT_EQ(w.run_state(), RunState::Converting);  // before the worker's first word
    EXPECT_TRUE(w.transform_running());
    EXPECT_FALSE(w.transform_btn()->isEnabled());
    EXPECT_FALSE(w.progress_bar()->isHidden());
    wait_for_idle(before);
    EXPECT_EQ(open_dialog("validation_dialog"), nullptr);
    EXPECT_EQ(open_dialog("confirm_dialog"), nullptr);
    EXPECT_TRUE(prompts.of_kind("yes_no_info").empty());  // no large-batch question after proceeding
    // The window keeps the overridden report after the run; the warning at the end of the results
    // gives the same customer count.
    ASSERT_TRUE(w.skipped_validation().has_value());
    EXPECT_EQ(w.skipped_validation()->missing_customers.size(), 1u);
    const QString results = w.status_text()->toPlainText();
    EXPECT_TRUE(
        results.endsWith("\n⚠️ WARNING: Proceeded with 1 unfamiliar customer(s) and 1 unfamiliar "
                         "product(s)\nSome items may fail when importing to Sage!"))
        << results.toStdString();
    EXPECT_NE(open_dialog("success_dialog"), nullptr);
    EXPECT_EQ(journals().size(), 1u);
}

TEST_F(ValidationDialogTest, OnlyTaxLocationsMissing) {
    LedgerbeamApp& w = make_app();
    QDialog* d = run_to_dialog(export_with(false, false, true));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(label_named(d, "summary_sentence"),
              "The billing data contains 1 delivery location(s) that weren't found in the mapping files.");
    EXPECT_EQ(tab_titles(d), QStringList({"Tax Locations (1)"}));
    EXPECT_EQ(label_named(d, "recommended_text"),
              "Add missing items to Sage, or use 📁 Data > Edit Tax Mapping to add new locations. This is the "
              "recommended option.");
    button(d, "Proceed Anyway")->click();
    QDialog* confirm = open_dialog("confirm_dialog");
    ASSERT_NE(confirm, nullptr);
    // Tax locations are not part of this count, which covers customers and products, so it reads 0
    // although one location is missing.
    EXPECT_TRUE(label_named(confirm, "confirm_text").startsWith("The output file will include 0 item(s)"));
    const int before = returns_to_idle;
    button(confirm, "Yes, Proceed Anyway")->click();
    wait_for_idle(before);
    const QString results = w.status_text()->toPlainText();
    // Neither ending appears: the warning names customers and products, and there are none, while
    // the ready message would hide that a location was left unmapped.
    EXPECT_FALSE(results.contains("WARNING"));
    EXPECT_FALSE(results.contains("Ready to import"));
}

// Needs no window: both functions build their text from a report filled in by hand. Products are
// left empty between customers and taxes to show that an empty kind is dropped, with no "0 product
// ID(s)" and no stray comma.
TEST(ValidationTexts, CountsJoinWithCommasAndStatusLinesFollowTheSameOrder) {
    ValidationReport r;
    r.valid = false;
    r.missing_customers = {CellValue::text("A"), CellValue::text("B")};
    r.missing_taxes = {{CellValue::text("X"), CellValue::text("WI")}};
    EXPECT_EQ(validation_summary_sentence(r),
              "The billing data contains 2 customer(s), 1 delivery location(s) that weren't found in the "
              "mapping files.");
    EXPECT_TRUE(validation_stopped_text(r).contains(
        "mapping files:\n  • 2 customer(s) not found\n  • 1 tax location(s) not mapped\n\nTO FIX THIS:"));
}

}  // namespace
}  // namespace tallyport::uitest
