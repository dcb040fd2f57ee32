// The Invoices tab of the Results panel: hidden until a journal is written, then one line per
// invoice that opens to its rows, with the values Sage would shorten marked; a failed run hides it.
#include <QAccessible>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>

#include "app_fixture.h"
#include "ui/dialogs/validation_dialog.h"
#include "ui/widgets/invoices_view.h"

namespace tallyport::uitest {
namespace {

using fixture::ExportLine;
using fixture::num;
using fixture::txt;

// Drives whole conversions through the window and then reads the widgets back. The one helper
// leaves the app with the Invoices tab current and its tree fully expanded, the state the tests
// that measure columns or walk the lines start from; the other tests call the same steps
// themselves, to stop between them.
class InvoicesTabTest : public AppTest {
protected:
    // Converts the export and opens the Invoices tab with every invoice expanded.
    void convert_and_open_invoices(LedgerbeamApp& w, const std::filesystem::path& export_file) {
        choose_export(export_file);
        click_and_wait();
        // A fatal assertion here returns from this helper alone and not from the test, so callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE to stop there as well.
        ASSERT_NE(open_dialog("success_dialog"), nullptr);
        close_all_dialogs();
        w.results_tabs()->setCurrentIndex(1);
        // Walking the list with itemBelow or the Down key passes over the children of a collapsed
        // invoice, so the rows have to be open before a test steps through them.
        w.invoices_view()->expandAll();
        settle();
    }
};

// Gives one string for each column the item holds, empty cells included, so a position in the
// result is also the column number.
QStringList texts_of(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int c = 0; c < item->columnCount(); ++c) texts << item->text(c);
    return texts;
}

// Reads the cell's own background brush. A cell that was given none returns a default brush, whose
// colour is black, and so counts as unmarked.
bool marked(const QTreeWidgetItem* item, int column) {
    return item->background(column).color() == QColor(SHORTENED_COLOUR);
}

TEST_F(InvoicesTabTest, HiddenUntilAJournalIsWrittenThenListsItsInvoices) {
    LedgerbeamApp& w = make_app();
    QTabWidget* tabs = w.results_tabs();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), "Summary");
    EXPECT_EQ(tabs->tabText(1), "Invoices");
    // The tab exists from the start at index 1 and only its visibility changes, which is why its
    // title can be read before any run.
    EXPECT_FALSE(tabs->isTabVisible(1));

    std::vector<ExportLine> lines(3);
    lines[0].ticket = num(100000555);
    lines[1].ticket = num(100000556);
    // One character over the limit of 160, the smallest excess that has to be reported.
    lines[1].product_name = txt(std::string(161, 'd'));
    lines[2].order = num(5002);
    lines[2].ticket = num(100000600);
    lines[2].customer = txt("Birch Builders");
    fixture::Sheet sheet = fixture::export_sheet(lines);
    // Sheet rows count from 0, so row 2 is the Birch Builders line. The address has 45 characters
    // against a limit of 30, which puts the warning on the second invoice and leaves the first
    // with its description warning alone.
    sheet.set(2, "Address 1", txt("4500 County Highway Nineteen East Service Rd."));
    choose_export(write_export(sheet));
    click_and_wait();
    ASSERT_NE(open_dialog("success_dialog"), nullptr);
    EXPECT_TRUE(tabs->isTabVisible(1));

    InvoicesView* view = w.invoices_view();
    QStringList headings;
    for (int c = 0; c < view->columnCount(); ++c) headings << view->headerItem()->text(c);
    EXPECT_EQ(headings,
              (QStringList{"Invoice #", "Customer", "Date", "Lines", "Total", "Tax Code", "Warnings"}));
    // Fatal, because the lines below dereference items 0 and 1.
    ASSERT_EQ(view->topLevelItemCount(), 2);
    const QTreeWidgetItem* first = view->topLevelItem(0);
    // The "4" under Lines counts the journal's rows, tax rows included: two tax rows and two
    // product lines. The tree shows five children for them, as the headings take the first place.
    EXPECT_EQ(texts_of(first).mid(0, 5), (QStringList{"100000555-6", "ACME01", "3/3/25", "4", "$2,110.00"}));
    EXPECT_EQ(first->text(6), "Description (161 > 160)");
    EXPECT_TRUE(marked(first, 6));
    EXPECT_FALSE(marked(first, 0));

    // Opened: the rows' headings, then the tax rows and the product lines.
    ASSERT_EQ(first->childCount(), 5);
    EXPECT_EQ(texts_of(first->child(0)), (QStringList{"Item", "Description", "Quantity", "Unit Price",
                                                      "Amount", "G/L Account", "Tax Agency"}));
    EXPECT_EQ(first->child(3)->text(0), "CONC4000");
    EXPECT_EQ(first->child(3)->text(1), "4000 PSI Mix");
    // Both products belong to the invoice with the warning, but the mark goes to the one row whose
    // text is too long: child 3 stays plain and child 4 is coloured.
    EXPECT_FALSE(marked(first->child(3), 1));
    EXPECT_TRUE(marked(first->child(4), 1));
    EXPECT_EQ(first->child(4)->text(1), QString(161, 'd'));  // the whole value, as the journal holds it

    // Opened or not, no quantity, price or amount is cut: the columns were measured over every row.
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* invoice = view->topLevelItem(i);
        // Starts at 1 to pass over the headings in child 0, which are words and not amounts.
        for (int k = 1; k < invoice->childCount(); ++k) {
            for (int c : {2, 3, 4}) {
                EXPECT_GT(view->columnWidth(c),
                          view->fontMetrics().horizontalAdvance(invoice->child(k)->text(c)))
                    << invoice->child(k)->text(c).toStdString();
            }
        }
    }
    EXPECT_EQ(first->toolTip(6), "Description (161 > 160)");  // a cut Warnings cell tells it whole

    const QTreeWidgetItem* second = view->topLevelItem(1);
    EXPECT_EQ(second->text(0), "100000600");
    EXPECT_EQ(second->text(6), "Ship to Address-Line One (45 > 30)");
    EXPECT_TRUE(marked(second, 6));
}

TEST_F(InvoicesTabTest, AtTheDefaultWindowSizeEveryNumberIsWholeAndInViewAndTheTextsAreCut) {
    LedgerbeamApp& w = make_app();
    // The sizes checked below depend on this width, so it is set before the window is shown and
    // before the list is filled.
    w.resize(1000, 757);
    w.show();
    // Wide numbers and long texts, more than the tab holds side by side.
    std::vector<ExportLine> lines(2);
    // At 63 characters this is well inside the 160 allowed for a description, yet wider than its
    // column, so it is cut on screen without being a value that Sage would shorten.
    lines[0].product_name = txt("High Early Strength 5000 PSI Air Entrained Fibre Reinforced Mix");
    lines[1].order = num(5002);
    lines[1].ticket = num(100000600);
    fixture::Sheet sheet = fixture::export_sheet(lines);
    sheet.set(0, "Quantity", fixture::real(12345.25));
    sheet.set(0, "Unit Price", fixture::real(1234.5678));
    sheet.set(0, "Subtotal", fixture::real(15240961.73));
    sheet.set(1, "Address 1", txt("4500 County Highway Nineteen East Service Rd."));
    ASSERT_NO_FATAL_FAILURE(convert_and_open_invoices(w, write_export(sheet)));
    InvoicesView* view = w.invoices_view();
    ASSERT_GE(view->topLevelItemCount(), 1);

    const QRect viewport = view->viewport()->rect();
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    // A hidden scroll bar could be the result of its policy alone; a maximum of 0 shows that the
    // columns together really fit the viewport.
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    // The headings inside an invoice are measured in bold and the values in the plain font, since
    // the same text needs more room in bold.
    QFont bold = view->font();
    bold.setBold(true);
    const QFontMetrics plain(view->font());
    const QFontMetrics heading(bold);
    struct NumberColumn {
        int column;
        const char* invoice_heading;
        const char* row_heading;
    };
    // Each of these columns serves two kinds of line. Column 2, for example, holds the date on an
    // invoice's line and the quantity on its rows, so its width must suit both, and both headings
    // as well.
    const NumberColumn numbers[] = {
        {2, "Date", "Quantity"}, {3, "Lines", "Unit Price"}, {4, "Total", "Amount"}};
    for (const NumberColumn& n : numbers) {
        SCOPED_TRACE(n.row_heading);
        const int left = view->columnViewportPosition(n.column);
        EXPECT_GE(left, viewport.left());
        // QRect::right() is the last pixel inside, one less than left plus width. In a viewport
        // 900 wide from 0 it is 899, while a column that ends at 900 still fits.
        EXPECT_LE(left + view->columnWidth(n.column), viewport.right() + 1);
        EXPECT_EQ(view->headerItem()->text(n.column), n.invoice_heading);
        int widest = view->header()->fontMetrics().horizontalAdvance(n.invoice_heading);
        QString widest_text = n.invoice_heading;
        // Keeps the widest text seen so far together with its width, so that a failure can name
        // the value that did not fit.
        const auto take = [&](const QFontMetrics& metrics, const QString& text) {
            if (metrics.horizontalAdvance(text) > widest) {
                widest = metrics.horizontalAdvance(text);
                widest_text = text;
            }
        };
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* invoice = view->topLevelItem(i);
            take(plain, invoice->text(n.column));
            // The headings and at least one row; with fewer, the loop over the rows would check
            // nothing.
            ASSERT_GE(invoice->childCount(), 2);
            EXPECT_EQ(invoice->child(0)->text(n.column), n.row_heading);
            take(heading, invoice->child(0)->text(n.column));
            for (int k = 1; k < invoice->childCount(); ++k) take(plain, invoice->child(k)->text(n.column));
        }
        // The item delegate keeps a margin either side of the text; less room than that elides it.
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        // Text width alone is not enough. With a focus margin of 2, for example, the delegate
        // needs 2 * (2 + 1) = 6 pixels more than the widest text before it stops eliding.
        EXPECT_GE(view->columnWidth(n.column), widest + margins) << widest_text.toStdString();
    }
    // The warnings stand in view too; the long texts are the ones cut, told whole in their tips.
    const int warnings_left = view->columnViewportPosition(6);
    EXPECT_GE(warnings_left, viewport.left());
    EXPECT_LE(warnings_left + view->columnWidth(6), viewport.right() + 1);
    const QTreeWidgetItem* first = view->topLevelItem(0);
    EXPECT_EQ(first->toolTip(1), first->text(1));
    // Product lines come after the tax rows, so the last child is a product whatever the number of
    // tax rows.
    const QTreeWidgetItem* product = first->child(first->childCount() - 1);
    EXPECT_EQ(product->text(1), "High Early Strength 5000 PSI Air Entrained Fibre Reinforced Mix");
    // Checks that the description really is cut here. If it fitted, the tooltip check that follows
    // would say nothing about cut texts.
    EXPECT_LT(view->columnWidth(1), plain.horizontalAdvance(product->text(1)));
    EXPECT_EQ(product->toolTip(1), product->text(1));
}

// Lines made away from the list (as a run makes them on its worker) and shown later: every date,
// quantity, price and amount fits its column in the list's own font, whichever font they were
// measured in, and the list shown last is the only one left.
TEST(PreparedInvoicesTest, LinesMadeBeforehandFitTheListsOwnFont) {
    qt_app();
    // Builds a preview by hand, without a conversion. The wide quantity and the given amount go on
    // the last row only: with 5 rows, rows 0 to 3 hold "1" and "-1", and row 4 holds "12345.25"
    // and the amount. Widths taken from the first rows alone would come out too small.
    const auto invoice = [](const std::string& number, const std::string& amount, int rows) {
        InvoicePreview preview;
        preview.invoice_number = number;
        preview.customer_id = "BIRCH";
        preview.date = "03/03/25";
        preview.total = 15240961.73;
        preview.tax_code = "WI-DANE";
        for (int k = 0; k < rows; ++k) {
            PreviewRow row;
            row.item = "CONC4000";
            row.description = "4000 PSI Mix";
            row.quantity = k == rows - 1 ? "12345.25" : "1";
            row.unit_price = "1234.5678";
            row.amount = k == rows - 1 ? amount : "-1";
            row.gl_account = "40000";
            preview.rows.push_back(row);
        }
        return preview;
    };
    struct Case {
        const char* name;
        int made_in_points;  // 0: the list's own font
    } cases[] = {{"in the list's font", 0}, {"in a smaller font", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoicesView view;
        // The list is set to 14 points while the second case prepares its lines in 6. Widths
        // measured at 6 points and used unchanged would be far too narrow, so that case fails
        // unless they are adapted to the list's font.
        QFont list_font = view.font();
        list_font.setPointSize(14);
        view.setFont(list_font);
        QFont made_in = view.font();
        if (c.made_in_points) made_in.setPointSize(c.made_in_points);
        PreparedInvoices earlier({invoice("100000001", "-1", 2)}, made_in);
        // Shown first so that the next call has something to replace. If the lines were added
        // instead, the count below would be 3 and not 2.
        view.show_prepared(earlier);
        // The widest values only on a line under an invoice that was never opened.
        PreparedInvoices prepared({invoice("100000555", "-1", 3), invoice("100000600", "-15240961.73", 5)},
                                  made_in);
        view.show_prepared(prepared);

        ASSERT_EQ(view.topLevelItemCount(), 2);
        EXPECT_EQ(view.topLevelItem(0)->text(0), "100000555");
        // Showing a new list also moves the current line to its first invoice, so the selection
        // does not depend on the list before it.
        EXPECT_EQ(view.currentItem(), view.topLevelItem(0));
        QFont bold = view.font();
        bold.setBold(true);
        const QFontMetrics plain(view.font());
        const QFontMetrics heading(bold);
        const int margins = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
        for (int column : {2, 3, 4}) {
            for (int i = 0; i < view.topLevelItemCount(); ++i) {
                const QTreeWidgetItem* line = view.topLevelItem(i);
                // The invoices are still closed, so the widths checked here have to allow for rows
                // that have never been drawn.
                EXPECT_FALSE(line->isExpanded());
                EXPECT_GE(view.columnWidth(column), plain.horizontalAdvance(line->text(column)) + margins);
                for (int k = 0; k < line->childCount(); ++k) {
                    // Child 0 holds the headings and is measured in bold; the rows after it are in
                    // the plain font.
                    const QFontMetrics& metrics = k == 0 ? heading : plain;
                    EXPECT_GE(view.columnWidth(column),
                              metrics.horizontalAdvance(line->child(k)->text(column)) + margins)
                        << line->child(k)->text(column).toStdString();
                }
            }
        }
    }
}

// A journal of more invoices than one thread makes lines for: each line stays with its invoice.
TEST(PreparedInvoicesTest, ALargeJournalsLinesKeepTheirInvoicesOrder) {
    qt_app();
    std::vector<InvoicePreview> invoices(1300);
    for (size_t i = 0; i < invoices.size(); ++i) {
        invoices[i].invoice_number = std::to_string(100000 + i);
        // Row counts repeat as 1, 2, 3 and the item text carries the index, so a line that lands
        // under the wrong invoice shows up. Invoice 5, for example, has number 100005, three rows
        // of "ITEM5" and four children with the headings.
        invoices[i].rows.resize(1 + i % 3);
        for (PreviewRow& row : invoices[i].rows) row.item = "ITEM" + std::to_string(i);
    }
    InvoicesView view;
    PreparedInvoices prepared(invoices, view.font());
    view.show_prepared(prepared);
    ASSERT_EQ(view.topLevelItemCount(), int(invoices.size()));
    for (int i = 0; i < view.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* line = view.topLevelItem(i);
        const QString number = QString::number(100000 + i);
        ASSERT_EQ(line->text(0), number);
        ASSERT_EQ(line->childCount(), 2 + i % 3);  // the rows' headings, then the rows
        ASSERT_EQ(line->child(1)->text(0), "ITEM" + QString::number(i));
        // The details are looked up from the tree item, so this also checks that child 1 leads
        // back to row 1 of its own invoice and not to the headings.
        ASSERT_TRUE(view.details_of(line->child(1)).startsWith("Invoice #: " + number + ", row 1 of "));
    }
}

TEST_F(InvoicesTabTest, AtTheDefaultSizeTheCurrentLineIsReadWholeUnderTheList) {
    // The bundled sample with the shipped mapping files: its invoice numbers and descriptions are
    // wider than their columns at this size.
    const std::filesystem::path source(TALLYPORT_SOURCE_DIR);
    const auto sample = home.scratch() / "CMD_Billing_Export_Sample.xlsx";
    std::filesystem::copy_file(source / "resources/samples/CMD_Billing_Export_Sample.xlsx", sample);
    LedgerbeamApp& w = make_app();
    const auto shipped = source / "resources/mapping";
    // Set before the conversion starts, as the run has to look up the sample's customers, taxes
    // and items in these files.
    w.mapping_files() = MappingFiles{shipped / "sage_CustomerList.CSV", false, shipped / "TaxID_Mapping.xlsx",
                                     shipped / "sage_all_InventoryItemList.CSV", false};
    w.resize(1000, 757);
    w.show();
    ASSERT_NO_FATAL_FAILURE(convert_and_open_invoices(w, sample));
    InvoicesView* view = w.invoices_view();
    // The click at the end needs a second invoice to move to.
    ASSERT_GE(view->topLevelItemCount(), 2);

    QPlainTextEdit* details = w.invoice_details();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    EXPECT_TRUE(details->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(details->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(details);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->text(QAccessible::Name), "Selected line");
    // Under the list, inside the tab, at the window's default size.
    const QRect page(details->parentWidget()->mapTo(&w, QPoint()), details->parentWidget()->size());
    // Both rectangles are mapped to the window's coordinates, since positions relative to
    // different parents could not be compared.
    const QRect pane(details->mapTo(&w, QPoint()), details->size());
    EXPECT_TRUE(page.contains(pane));
    // The point at y = height() is the first one below the list, so a pane starting exactly there
    // touches the list without covering it.
    EXPECT_GE(pane.top(), view->mapTo(&w, QPoint(0, view->height())).y());

    // The first invoice is current from the start; Down walks every line, each shown whole.
    EXPECT_EQ(view->currentItem(), view->topLevelItem(0));
    view->setFocus();
    const QFontMetrics metrics(view->font());
    bool some_text_cut = false;
    int lines = 0;
    // Two walks run side by side: itemBelow gives the line expected next, and the Down key moves
    // the current line. The assertion at the top of the loop stops the test as soon as they part.
    for (QTreeWidgetItem* line = view->currentItem(); line; line = view->itemBelow(line)) {
        ASSERT_EQ(view->currentItem(), line);
        const QString shown = details->toPlainText();
        QTreeWidgetItem* invoice = line->parent() ? line->parent() : line;
        const bool headings = line->parent() && line->parent()->indexOfChild(line) == 0;
        SCOPED_TRACE(line->text(0).toStdString() + " / " + shown.toStdString());
        EXPECT_TRUE(shown.startsWith("Invoice #: " + invoice->text(0)));
        // A headings line has no values of its own, so while it is current the pane is expected to
        // show the fields of its invoice.
        const QTreeWidgetItem* fields = headings ? invoice : line;
        for (int c = 0; c < view->columnCount(); ++c) {
            // A cell with several warnings joins them with "; ". Each part is looked for by
            // itself, so the pane is free to lay them out differently.
            for (const QString& part : fields->text(c).split("; ", Qt::SkipEmptyParts))
                EXPECT_TRUE(shown.contains(part)) << part.toStdString();
            some_text_cut |= metrics.horizontalAdvance(fields->text(c)) > view->columnWidth(c);
        }
        // The whole line in view without scrolling the pane.
        EXPECT_EQ(details->verticalScrollBar()->maximum(), 0);
        ++lines;
        QTest::keyClick(view, Qt::Key_Down);
        // Down on the last line leaves the current item where it is, which ends the walk.
        if (view->currentItem() == line) break;  // the last line
    }
    // More lines than invoices means that the walk went into the rows and did not just step from
    // invoice to invoice.
    EXPECT_GT(lines, view->topLevelItemCount());
    // Without at least one value wider than its column, the walk would not show that the pane is
    // of use for cut texts.
    EXPECT_TRUE(some_text_cut);

    // A click on a line shows that line.
    QTreeWidgetItem* second = view->topLevelItem(1);
    // visualItemRect is in viewport coordinates and lies outside the viewport for a line scrolled
    // away, so the line is brought into view before the click.
    view->scrollToItem(second);
    const QPoint at = view->visualItemRect(second).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(view->currentItem(), second);
    // The line break after the number makes the match exact: without it, "100000555" would also
    // match a pane that shows "100000555-6".
    EXPECT_TRUE(details->toPlainText().startsWith("Invoice #: " + second->text(0) + "\n"));
}

TEST_F(InvoicesTabTest, ACheckThatFailsHidesTheTabOfTheRunBefore) {
    LedgerbeamApp& w = make_app();
    const auto path = write_export(orders(1));
    choose_export(path);
    click_and_wait();
    ASSERT_TRUE(w.results_tabs()->isTabVisible(1));
    // The tab is made current so that hiding it must also move the window back to the summary,
    // which the check for index 0 looks at.
    w.results_tabs()->setCurrentIndex(1);
    close_all_dialogs();
    std::filesystem::remove(path);  // gone before Transform: the check fails, nothing is written
    click_and_wait();
    ASSERT_EQ(prompts.of_kind("error").size(), 1u);
    EXPECT_FALSE(w.results_tabs()->isTabVisible(1));
    EXPECT_EQ(w.results_tabs()->currentIndex(), 0);
    EXPECT_EQ(w.invoices_view()->topLevelItemCount(), 0);
    EXPECT_TRUE(w.status_text()->toPlainText().startsWith("ERROR: "));
    EXPECT_TRUE(w.status_text()->toPlainText().endsWith("\n\nNo journal was written."));
}

TEST_F(InvoicesTabTest, AnAttemptLeftUnconvertedHidesTheTabOfTheRunBefore) {
    // Each attempt follows a run that wrote a journal and ends without writing one.
    enum class Attempt { LargeBatchNo, AlreadyConvertedCancel, ValidationGoBack, ValidationClosed };
    // The start of the summary tells two outcomes apart: an attempt that replaces the summary with
    // its own message, and one that leaves the earlier text untouched.
    struct Case {
        const char* name;
        Attempt attempt;
        const char* summary_start;  // empty: the summary of the run before stays, as no run happened
    } cases[] = {
        {"large batch, No", Attempt::LargeBatchNo, ""},
        {"already converted, Cancel", Attempt::AlreadyConvertedCancel,
         "The conversion was cancelled.\n\nNo journal was written."},
        {"validation, Go Back", Attempt::ValidationGoBack, "VALIDATION STOPPED\n"},
        {"validation, closed", Attempt::ValidationClosed, ""},
    };
    int ticket = 900000;  // each case's tickets new to the ledger
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerbeamApp& w = make_app();
        // Prompts recorded in an earlier case would spoil the counts of exactly one below.
        prompts.clear();
        choose_export(write_export(orders(1).set_all("Ticket", num(++ticket)), "first.xlsx"));
        click_and_wait();
        ASSERT_TRUE(w.results_tabs()->isTabVisible(1));
        w.results_tabs()->setCurrentIndex(1);
        close_all_dialogs();
        settle();
        const QString summary_before = w.status_text()->toPlainText();
        // Journals from earlier cases may still be there, so the check afterwards compares with
        // this count and not with a fixed number.
        const size_t journals_before = journals().size();

        switch (c.attempt) {
            case Attempt::LargeBatchNo:
                choose_export(write_export(orders(100), "large.xlsx"));
                prompts.yes_no_answers = {false};
                click_and_wait();
                ASSERT_EQ(prompts.of_kind("yes_no_info").size(), 1u);
                break;
            case Attempt::AlreadyConvertedCancel:
                // No new export is chosen, so Transform meets the file it has just converted and
                // asks what to do. Answer 2 is the one that cancels.
                prompts.choices = {2};
                click_and_wait();
                ASSERT_EQ(prompts.of_kind("choose").size(), 1u);
                break;
            case Attempt::ValidationGoBack:
            case Attempt::ValidationClosed: {
                std::vector<ExportLine> lines(1);
                // A fresh number keeps this export clear of the already converted question, so the
                // unknown customer is what stops it.
                lines[0].ticket = num(++ticket);
                lines[0].customer = txt("Zed Unknown");
                choose_export(write_export(fixture::export_sheet(lines), "unknown.xlsx"));
                click_and_wait();
                auto* dialog = qobject_cast<ValidationDialog*>(open_dialog("validation_dialog"));
                ASSERT_NE(dialog, nullptr);
                // Both ways leave the dialog without a journal but differ in the summary: going
                // back writes "VALIDATION STOPPED", while closing keeps the text of the run
                // before.
                if (c.attempt == Attempt::ValidationGoBack)
                    dialog->go_back();
                else
                    dialog->close();
                settle();
                break;
            }
        }
        EXPECT_EQ(journals().size(), journals_before);
        EXPECT_FALSE(w.results_tabs()->isTabVisible(1));
        EXPECT_EQ(w.results_tabs()->currentIndex(), 0);
        EXPECT_EQ(w.invoices_view()->topLevelItemCount(), 0);
        EXPECT_EQ(w.invoices_total()->text(), "");
        EXPECT_EQ(w.invoice_details()->toPlainText(), "");
        const QString summary = w.status_text()->toPlainText();
        // Tests the first character, so an empty string selects the comparison with the summary
        // saved before the attempt.
        if (*c.summary_start)
            EXPECT_TRUE(summary.startsWith(QString::fromUtf8(c.summary_start))) << summary.toStdString();
        else
            EXPECT_EQ(summary, summary_before);
        EXPECT_TRUE(w.transform_btn()->isEnabled());

        close_all_dialogs();
        // The next case makes its own window, so this one is taken down first.
        destroy_app();
        settle();
    }
}

TEST_F(InvoicesTabTest, ItsFootShowsTheJournalsOwnTotalAsTheSummaryDoes) {
    LedgerbeamApp& w = make_app();
    // Three orders, the last all voided: the journal holds two invoices, not three.
    std::vector<ExportLine> lines(4);
    lines[0].ticket = num(1001);
    lines[1].ticket = num(1002);
    lines[2].order = num(5002);
    lines[2].ticket = num(2001);
    lines[3].order = num(5003);
    lines[3].ticket = num(3001);
    lines[3].status = txt("Void");
    fixture::Sheet sheet = fixture::export_sheet(lines);
    sheet.set(1, "Subtotal", fixture::real(1234.56));
    choose_export(write_export(sheet));
    click_and_wait();
    ASSERT_EQ(journals().size(), 1u);
    // The expected text is worked out from the journal on disk, so the foot of the tab and the
    // summary are both held against what was written and not just against each other.
    const QString from_file = QString::fromStdString(fixture::journal_line_of_file(journals()[0]));
    EXPECT_TRUE(from_file.startsWith("In the journal:  2 invoice(s), $")) << from_file.toStdString();
    EXPECT_EQ(w.invoices_total()->text(), from_file);
    EXPECT_TRUE(
        w.status_text()->toPlainText().contains("\n" + from_file + "\nVoided, not billed:  1 ticket(s), $"));

    // A failed run leaves no total of the journal before it.
    close_all_dialogs();
    choose_export(write_export(orders(1).without("Unit Price"), "broken.xlsx"));
    click_and_wait();
    EXPECT_EQ(w.invoices_total()->text(), "");
}

TEST_F(InvoicesTabTest, AFailedRunHidesTheTabOfTheRunBefore) {
    LedgerbeamApp& w = make_app();
    choose_export(write_export(orders(1)));
    click_and_wait();
    ASSERT_TRUE(w.results_tabs()->isTabVisible(1));
    w.results_tabs()->setCurrentIndex(1);
    close_all_dialogs();
    // The new ticket number avoids the question about tickets already converted, so the run gets
    // as far as the missing Unit Price column and fails there.
    choose_export(write_export(orders(1).set_all("Ticket", num(777)).without("Unit Price"), "broken.xlsx"));
    click_and_wait();
    // This failure opens the error dialog, unlike a failed check before the run, which answers
    // with an error prompt.
    ASSERT_NE(open_dialog("error_dialog"), nullptr);
    EXPECT_FALSE(w.results_tabs()->isTabVisible(1));
    EXPECT_EQ(w.results_tabs()->currentIndex(), 0);
    EXPECT_EQ(w.invoices_view()->topLevelItemCount(), 0);
    EXPECT_TRUE(w.status_text()->toPlainText().startsWith("✗ TRANSFORMATION FAILED"));
}

}  // namespace
}  // namespace tallyport::uitest
