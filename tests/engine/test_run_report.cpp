// The report's figures and invoice details, made in one pass with shortcuts for rows that repeat
// the row before, agree with the table operations they stand for, failures included.
#include <gtest/gtest.h>

#include "engine/run/journal_tickets.h"
#include "engine/run/run_report.h"
#include "engine/run/run_summary.h"
#include "engine/table/error.h"
#include "engine/table/table_ops.h"

namespace tallyport {
namespace {

CellValue num(int64_t v) { return CellValue::integer(v); }
CellValue real(double v) { return CellValue::real(v); }
CellValue txt(std::string_view v) { return CellValue::text(v); }

// The rows below give their cells by position in this order, eleven to a row, so moving or adding
// a name here means changing each row literal that goes through export_of.
const std::vector<std::string> COLUMNS = {"Order", "Ticket",    "Customer", "Total", "Location", "Project",
                                          "PO #",  "Address 1", "City",     "State", "Zip"};

// Builds an export table from literal rows. The column kinds are settled only after the last row
// is in, because they are taken from the values; the sums then come out in the column's own kind.
DataTable export_of(const std::vector<std::vector<CellValue>>& rows) {
    DataTable t(COLUMNS);
    // The rows are const, so they are handed over as a span to read from instead of being moved
    // in.
    for (const auto& row : rows) t.append_row(std::span<const CellValue>(row));
    t.settle_kinds_from_values();
    return t;
}

// Orders met again after others, 5 and 5.0 as one order, a row without an order, tickets
// repeated far apart, more tickets than an order is compared in turn with, blanks to trim.
DataTable awkward_export() {
    // A default CellValue is the empty cell; it stands for a blank in the export.
    const CellValue none;
    // Orders in order of first appearance are 5, 6, the text "5" and then 7, which is why the
    // tests below find order 7 at index 3. Order 5 comes back as 5.0 on the fourth row and again
    // on the seventh, each time after another order, so a shortcut that looks only at the row
    // before is not enough to find its group.
    std::vector<std::vector<CellValue>> rows = {
        {num(5), num(100), txt("ACME"), real(10.5), txt(" Plant 1 "), txt(" Bridge"), none, txt("1 Main St"),
         txt("Halden"), txt("MN"), txt("55031 ")},
        {num(5), num(100), txt("ACME"), real(1.5), txt("Plant 1"), none, none, none, none, none, none},
        {num(6), txt("T-1"), txt("Birch"), real(2), none, none, num(4471), none, none, txt("WI"), none},
        {real(5.0), num(102), txt("ACME"), real(3), txt("Plant 2"), none, none, none, none, none, none},
        {none, num(900), txt("Nobody"), real(4), txt("Plant 9"), none, none, none, none, none, none},
        {num(6), real(100.0), txt("Birch"), none, txt("Plant 2"), none, none, none, none, none, none},
        {num(5), num(104), txt("ACME"), real(0.25), none, none, none, none, none, none, none},
        {txt("5"), num(1), none, real(1), none, none, none, none, none, none, none},
    };
    // 7 and 30 share no factor, so i = 0 to 29 gives each of 700 to 729 once and out of order
    // (700, 707, 714, 721, 728, 705, …). From i = 30 on, the first fifteen tickets repeat, each 30
    // rows after its first use. Order 7 therefore has 45 rows but 30 tickets.
    for (int i = 0; i < 45; ++i)
        rows.push_back({num(7), num(700 + (i * 7) % 30), txt("Cedar"), real(1), txt("Plant 1"), none, none,
                        none, none, none, none});
    return export_of(rows);
}

// Counts an order's tickets without going through the invoice details, so that a mistake shared by
// both ways of building a detail still shows. The false leaves empty cells out.
std::vector<CellValue> tickets_of(const DataTable& order_rows) {
    return distinct_values(order_rows, "Ticket", false);
}

// Each expected figure comes from its own table operation, while the report takes them together. A
// change to what counts as distinct, or as empty, on one side only makes the two disagree.
TEST(RunReport, FiguresAgreeWithTheTableOperations) {
    const DataTable t = awkward_export();
    RunReport report;
    fill_report_figures(t, report);
    EXPECT_EQ(report.total_invoices, int64_t(count_distinct(t, "Order")));
    EXPECT_EQ(report.total_tickets, int64_t(count_distinct(t, "Ticket")));
    EXPECT_TRUE(values_equal(report.total_dollars, sum_values(t, "Total")));
    EXPECT_EQ(report.customers, int64_t(count_distinct(t, "Customer")));
    // Compared as a list and not as a set, so the order of the locations is held as well as their
    // texts.
    std::vector<std::string> locations;
    for (const CellValue& v : distinct_values(t, "Location", false)) locations.push_back(text_form(v));
    EXPECT_EQ(report.all_locations, locations);
    // A written-out number, since both sides above could go wrong in the same way. The row without
    // an order adds nothing to it.
    EXPECT_EQ(report.total_invoices, 4);  // 5 (with 5.0), 6, 7 and "5"
}

// The fast path over the whole table is held against the slow one: group the rows by order, then
// build one detail from each group's own table. Both lists must run in order of first appearance
// with empty orders dropped, because they are compared index by index.
TEST(RunReport, InvoiceDetailsAgreeWithTheOrdersGroupedWhole) {
    const DataTable t = awkward_export();
    const std::vector<InvoiceDetail> details = build_invoice_details(t);
    const std::vector<RowGroup> groups =
        group_rows(t, {"Order"}, GroupOrder::FirstAppearance, EmptyKeys::Drop);
    // Fatal on purpose: the loop reads details[i] up to groups.size() and would run past the end
    // of a shorter list.
    ASSERT_EQ(details.size(), groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        const InvoiceDetail expected = build_invoice_detail(groups[i].key[0], groups[i].rows);
        const InvoiceDetail& got = details[i];
        SCOPED_TRACE("order " + text_form(expected.order));
        // values_equal takes 5 and 5.0 as the same, so the kind is checked on its own to hold how
        // the order number is spelled.
        EXPECT_EQ(got.order.kind(), expected.order.kind());
        EXPECT_TRUE(values_equal(got.order, expected.order));
        EXPECT_EQ(text_form(got.customer_id), text_form(expected.customer_id));
        EXPECT_EQ(text_form(got.invoice_num), text_form(expected.invoice_num));
        EXPECT_EQ(got.project, expected.project);
        EXPECT_EQ(got.location, expected.location);
        EXPECT_EQ(got.customer_po, expected.customer_po);
        EXPECT_EQ(got.delivery_addr, expected.delivery_addr);
        // Kind and text together tell an integer total from an equal real one.
        EXPECT_EQ(got.total.kind(), expected.total.kind());
        EXPECT_EQ(text_form(got.total), text_form(expected.total));
        EXPECT_EQ(got.ticket_count, int64_t(tickets_of(groups[i].rows).size()));
        EXPECT_EQ(got.ticket_count, expected.ticket_count);
        EXPECT_EQ(got.ticket_first.has_value(), expected.ticket_first.has_value());
        // The check above reports a mismatch but lets the test go on, and reading an empty
        // optional is undefined, so the ticket texts are compared only when both sides have a
        // first ticket.
        if (got.ticket_first && expected.ticket_first) {
            EXPECT_EQ(text_form(*got.ticket_first), text_form(*expected.ticket_first));
            EXPECT_EQ(text_form(*got.ticket_last), text_form(*expected.ticket_last));
        }
        EXPECT_EQ(got.ticket_missing_count, expected.ticket_missing_count);
        EXPECT_EQ(got.ticket_missing, expected.ticket_missing);
        EXPECT_EQ(got.sage_detail, expected.sage_detail);
    }
    // Order 5's cells are " Bridge" and "55031 " in the table, so these two lines hold that outer
    // blanks are trimmed. They are literals because the loop above would pass if both paths
    // stopped trimming.
    EXPECT_EQ(details[0].project, "Bridge");
    EXPECT_EQ(details[0].delivery_addr, "1 Main St, Halden, MN 55031");
    EXPECT_EQ(details[0].ticket_count, 3);  // 100, 102, 104: 5.0 is order 5
    // Order 6 has only a State among its address cells; the separator in front of it stays.
    EXPECT_EQ(details[1].delivery_addr, ", WI");
    // Index 3 is order 7: 45 rows, 30 different tickets.
    EXPECT_EQ(details[3].ticket_count, 30);
}

// Details are built in order of first appearance, so order 2 is summed before order 1 and its
// "five" on the third row must be the text reported. A single pass that threw at the first bad row
// would name "ten" from the second row instead.
TEST(RunReport, TheFirstOrderThatCannotBeSummedIsTheOneNamed) {
    // Order 2 comes first in the file, order 1's text sits on an earlier row than order 2's.
    const CellValue none;
    DataTable t =
        export_of({{num(2), num(1), txt("A"), real(1), none, none, none, none, none, none, none},
                   {num(1), num(2), txt("A"), txt("ten"), none, none, none, none, none, none, none},
                   {num(2), num(3), txt("A"), txt("five"), none, none, none, none, none, none, none}});
    try {
        // A try block and not EXPECT_THROW, because the message has to be looked at. FAIL ends the
        // test if nothing is thrown.
        build_invoice_details(t);
        FAIL() << "summed a text";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"five\""), std::string::npos) << e.what();
    }
    RunReport report;
    // The figures fail on the same table, but only after the invoices are counted: the report is
    // filled step by step and keeps what was set before the error.
    EXPECT_THROW(fill_report_figures(t, report), Error);
    EXPECT_EQ(report.total_invoices, 2);  // set before the sum fails, as ever
}

TEST(RunReport, WithoutACustomerColumnTheFiguresFailAfterTheSum) {
    DataTable t({"Order", "Total"});
    // The kinds are left unsettled here, unlike in export_of, which is why the integer 3 is summed
    // to "3.0" below.
    t.append_row(std::vector<CellValue>{num(1), num(3)});
    RunReport report;
    EXPECT_THROW(fill_report_figures(t, report), Error);
    // Both the count and the sum must be in the report when the missing column throws, so looking
    // up Customer before the sum would break this test.
    EXPECT_EQ(report.total_invoices, 1);
    EXPECT_EQ(text_form(report.total_dollars), "3.0");  // a column of no settled kind sums as a real
}

// The voided rows' Total is taken in the same pass as the other figures: each case is a Status
// and a Total per row, or no Status column at all.
TEST(RunReport, VoidedDollarsAreTheTotalOfTheVoidedRowsOnly) {
    const CellValue none;
    // total is the text form, so it also shows the kind of the sum ("50" for integers, "11.75" for
    // reals), while voided is a plain double whatever the column's kind.
    struct Case {
        const char* name;
        bool with_status;
        std::vector<std::pair<CellValue, CellValue>> rows;  // Status, Total
        double voided;
        const char* total;
    };
    // In the first case "Void" and "VOID" both count: 40 + 2 = 42 of the 50. In the second, the
    // empty Total adds nothing and " void" with its leading blank is not taken as voided, so 2.5
    // is voided while the 8 goes only into 1.25 + 2.5 + 8 = 11.75. A number as Status is never
    // voided, and without the column nothing is.
    const std::vector<Case> cases = {
        {"whole numbers",
         true,
         {{txt("Void"), num(40)}, {txt("Open"), num(7)}, {txt("VOID"), num(2)}, {none, num(1)}},
         42,
         "50"},
        {"reals and an empty Total",
         true,
         {{txt("Open"), real(1.25)}, {txt("void"), real(2.5)}, {txt("void"), none}, {txt(" void"), real(8)}},
         2.5,
         "11.75"},
        {"nothing voided", true, {{txt("Open"), num(3)}, {num(0), num(4)}}, 0, "7"},
        {"no Status column", false, {{txt("Void"), num(3)}}, 0, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // There is no Ticket or Location column here, and the figures must still be filled; a
        // missing Customer throws, as the test above shows.
        std::vector<std::string> columns = {"Order", "Customer", "Total"};
        if (c.with_status) columns.push_back("Status");
        DataTable t(columns);
        int64_t order = 1;
        for (const auto& [status, total] : c.rows) {
            std::vector<CellValue> row = {num(order++), txt("ACME"), total};
            // Status is the last column, so its cell goes in last. In the case without that column
            // the status is dropped, since a row has to match the table's width.
            if (c.with_status) row.push_back(status);
            t.append_row(std::span<const CellValue>(row));
        }
        // Needed for the whole-number cases: left unsettled, the totals would be summed as reals
        // and read "50.0" instead of "50".
        t.settle_kinds_from_values();
        RunReport report;
        fill_report_figures(t, report);
        EXPECT_DOUBLE_EQ(report.voided_dollars, c.voided);
        EXPECT_EQ(text_form(report.total_dollars), c.total);
    }
}

// Both sums meet the text "n/a" on the second row. The error must be the one of the total's sum,
// naming the first text in row order and its column, and not the later text on the open row or a
// separate error for the voided amount.
TEST(RunReport, ATextTotalOnAVoidedRowIsTheSumsError) {
    DataTable t({"Order", "Customer", "Total", "Status"});
    t.append_row(std::vector<CellValue>{num(1), txt("A"), num(5), txt("Void")});
    t.append_row(std::vector<CellValue>{num(2), txt("A"), txt("n/a"), txt("Void")});
    t.append_row(std::vector<CellValue>{num(3), txt("A"), txt("later"), txt("Open")});
    t.settle_kinds_from_values();
    RunReport report;
    try {
        fill_report_figures(t, report);
        FAIL() << "summed a text";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"n/a\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("\"Total\""), std::string::npos) << e.what();
    }
    // All three orders are counted before the sum throws.
    EXPECT_EQ(report.total_invoices, 3);
}

// fill_report_and_tickets fills the figures, the invoice details and the journal tickets in one
// call. Each part is held against the function that makes it alone, so the combined call may
// change how the work is arranged but not the results or their order.
TEST(RunReport, TakenSideBySideTheFiguresAreWhatTheyAreInTurn) {
    const DataTable t = awkward_export();
    RunReport side_by_side;
    fill_report_and_tickets(t, side_by_side);
    RunReport in_turn;
    fill_report_figures(t, in_turn);
    EXPECT_EQ(side_by_side.total_invoices, in_turn.total_invoices);
    EXPECT_EQ(side_by_side.total_tickets, in_turn.total_tickets);
    EXPECT_EQ(text_form(side_by_side.total_dollars), text_form(in_turn.total_dollars));
    EXPECT_EQ(side_by_side.customers, in_turn.customers);
    EXPECT_EQ(side_by_side.all_locations, in_turn.all_locations);
    const std::vector<InvoiceDetail> details = build_invoice_details(t);
    ASSERT_EQ(side_by_side.invoice_details.size(), details.size());
    for (size_t i = 0; i < details.size(); ++i) {
        // Two fields are enough to show that the details are the same ones in the same order; the
        // fields are compared one by one in the test against the grouped orders.
        EXPECT_EQ(side_by_side.invoice_details[i].sage_detail, details[i].sage_detail);
        EXPECT_EQ(side_by_side.invoice_details[i].delivery_addr, details[i].delivery_addr);
    }
    const std::vector<JournalTicket> tickets = journal_tickets(t);
    ASSERT_EQ(side_by_side.journal_tickets.size(), tickets.size());
    for (size_t i = 0; i < tickets.size(); ++i) {
        EXPECT_EQ(side_by_side.journal_tickets[i].ticket, tickets[i].ticket);
        EXPECT_EQ(side_by_side.journal_tickets[i].invoice_number, tickets[i].invoice_number);
    }
}

// Without a Customer column the figures throw, and that error has to reach the caller from the
// combined call. The invoice count set before the failure stays, but neither list may be filled,
// so a caller that catches the error never sees details beside unfinished figures.
TEST(RunReport, WhenTheFiguresFailSideBySideNothingElseIsFilledIn) {
    DataTable t({"Order", "Ticket", "Total"});  // no Customer column
    t.append_row(std::vector<CellValue>{num(1), num(10), num(3)});
    RunReport report;
    try {
        fill_report_and_tickets(t, report);
        FAIL() << "figures without customers";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Customer"), std::string::npos) << e.what();
    }
    EXPECT_EQ(report.total_invoices, 1);
    EXPECT_TRUE(report.invoice_details.empty());
    EXPECT_TRUE(report.journal_tickets.empty());
}

}  // namespace
}  // namespace tallyport

namespace tallyport {
namespace {

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// 100,000 invoices whose Projects are too long for Quote #, a few long addresses, one invoice
// with too many distributions, and 50 orders of 30 tickets converted before.
TEST(RunSummary, LongListsAreGroupedAndCutToTwentyExamples) {
    // The report is filled by hand, without a table, so the test depends only on how the summary
    // is written. Each shortened value is given as invoice, column, length, limit and cut text.
    RunReport report;
    report.filename = "CMDtoSageBilling_03-03-25.csv";
    for (int i = 0; i < 100000; ++i)
        report.sage_shortened.push_back({std::to_string(100000 + i), "Quote #", 22, 13, "Riverside Dev…"});
    for (int i = 0; i < 3; ++i)
        report.sage_shortened.push_back(
            {std::to_string(200 + i), "Ship to Address-Line One", 45, 30, "4500 County Highway Nineteen E…"});
    report.sage_shortened.push_back({"300", std::string(DISTRIBUTIONS_COLUMN), 150, 147, "150"});
    // Order 9000 gets tickets 0 to 29, order 9001 gets 100 to 129 and so on, so no ticket is
    // shared and the total is 50 × 30 = 1500.
    for (int o = 0; o < 50; ++o) {
        SkippedOrder order{std::to_string(9000 + o), {}, {"CMDtoSageBilling_03-02-25.csv"}};
        for (int t = 0; t < 30; ++t) order.tickets.push_back(std::to_string(o * 100 + t));
        report.skipped_orders.push_back(order);
    }
    const std::string summary = success_summary(report, std::nullopt);

    // One line for each Quote # would take 32 bytes, about 3.2 MB for 100,000 invoices. The bound
    // fails if the cut to twenty examples is lost in a long group.
    EXPECT_LT(summary.size(), 50u * 1024);
    EXPECT_NE(
        summary.find("\nQuote #: 100,000 value(s) over 13 characters.\n  Sage uses Quote # only if the "
                     "Quote field is True; the journal writes Quote FALSE, so on a regular invoice Sage "
                     "may not keep the Project at all.\n  Invoice 100000: 22 characters\n"),
        std::string::npos);
    // No promise of what Sage keeps of a Quote #: its examples show no cut value.
    EXPECT_EQ(summary.find("Riverside Dev…"), std::string::npos);
    // Only the Quote # values are 22 characters long, so this counts the examples of that group
    // alone.
    EXPECT_EQ(occurrences(summary, ": 22 characters\n"), 20u);
    // Examples run from 100000 to 100019, and 100,000 − 20 = 99,980 are left to the closing line.
    EXPECT_NE(summary.find("  Invoice 100019: 22 characters\n  … and 99,980 more\n"), std::string::npos);
    // Unlike Quote #, an address shows the cut text.
    EXPECT_NE(summary.find("\nShip to Address-Line One: 3 value(s) over 30 characters.\n"
                           "  Invoice 200: 45 characters: \"4500 County Highway Nineteen E…\"\n"),
              std::string::npos);
    // Too many distributions are refused and not cut, so the wording differs and no shortened
    // value is shown.
    EXPECT_NE(summary.find("\nNumber of Distributions: 1 invoice(s) over 147 distributions: Sage will refuse "
                           "them.\n  Invoice 300: 150 distributions\n"),
              std::string::npos);

    // This count is written without the comma that 100,000 gets above.
    EXPECT_NE(summary.find("1500 ticket(s) in 50 order(s) were left out"), std::string::npos);
    EXPECT_EQ(occurrences(summary, "\n  Order "), 20u);
    // The cut to twenty applies inside an order as well: tickets 0 to 19 are written and 30 − 20 =
    // 10 are only counted.
    EXPECT_NE(
        summary.find("  Order 9000: 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, … "
                     "and 10 more (in CMDtoSageBilling_03-02-25.csv)\n"),
        std::string::npos);
    // 9019 is the twentieth order and the last one written; the other 50 − 20 = 30 are only
    // counted.
    EXPECT_NE(summary.find("  Order 9019: "), std::string::npos);
    EXPECT_EQ(summary.find("  Order 9020: "), std::string::npos);
    EXPECT_NE(summary.find("(in CMDtoSageBilling_03-02-25.csv)\n  … and 30 more\n"), std::string::npos);
}

}  // namespace
}  // namespace tallyport
