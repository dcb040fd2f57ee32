// The Invoices tab's reading of a written journal: one entry per invoice with its rows, the
// amount owed, and the values Sage would shorten, read back from the file itself.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/journal/journal_preview.h"
#include "engine/run/transform_run.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;

TEST(JournalPreview, ReadsBackTheWrittenJournalInvoiceByInvoice) {
    ScratchFolder maps_folder, folder;
    const MappingSet maps = write_mappings(maps_folder.path());
    ExportLine first;  // order 5001, ticket 100000555
    ExportLine second = first;
    second.ticket = num(100000556);
    second.product_id = txt("Cement");
    second.product_name = txt(std::string(170, 'c'));  // a description Sage cuts at 160
    ExportLine other;
    other.order = num(5002);
    other.ticket = num(100000600);
    other.customer = txt("Birch Builders");
    Sheet sheet = export_sheet({first, second, other});
    sheet.set(2, "Address 1", txt("4500 County Highway Nineteen East Service Rd."));
    write_sheet(folder / "billing.xlsx", sheet);
    const RunOutcome outcome =
        run_transform({folder / "billing.xlsx", maps.customers, maps.tax, maps.items, std::nullopt}, {}, {});
    ASSERT_TRUE(outcome.success) << outcome.error_detail;

    const auto invoices = read_journal_preview(outcome.report->output_path);
    ASSERT_EQ(invoices.size(), 2u);
    const InvoicePreview& a = invoices[0];
    EXPECT_EQ(a.invoice_number, "100000555-6");
    EXPECT_EQ(a.customer_id, "ACME01");
    EXPECT_EQ(a.date, "3/3/25");
    ASSERT_EQ(a.rows.size(), 4u);  // two tax rows, two product lines
    EXPECT_EQ(a.rows[0].item, "");
    EXPECT_FALSE(a.rows[0].tax_agency.empty());
    EXPECT_EQ(a.rows[2].item, "CONC4000");
    EXPECT_EQ(a.rows[2].description, "4000 PSI Mix");
    EXPECT_EQ(a.rows[2].quantity, "10");  // the reader's text form of 10.0
    EXPECT_EQ(a.rows[2].amount, "-1000");
    EXPECT_EQ(a.rows[2].tax_agency, "");
    EXPECT_EQ(a.rows[3].shortened, (std::vector<std::string>{"Description"}));
    // Two lines of 1000, state tax 50 and county tax 5 on each ticket: what the customer owes.
    EXPECT_DOUBLE_EQ(a.total, 2110.0);
    EXPECT_EQ(a.warnings, (std::vector<std::string>{"Description (170 > 160)"}));
    EXPECT_TRUE(a.shortened.empty());

    const InvoicePreview& b = invoices[1];
    EXPECT_EQ(b.invoice_number, "100000600");
    EXPECT_EQ(b.customer_id, "BIRCH01");
    EXPECT_EQ(b.shortened, (std::vector<std::string>{"Ship to Address-Line One"}));
    EXPECT_EQ(b.warnings, (std::vector<std::string>{"Ship to Address-Line One (45 > 30)"}));
    EXPECT_EQ(b.rows.size(), 3u);
}

TEST(JournalPreview, InvoicesWithTheSameNumberAreToldApartByTransaction) {
    DataTable journal({"Invoice/CM #", "Transaction Number", "Amount", "Customer ID"});
    journal.append_row(std::vector<CellValue>{CellValue::text("7"), CellValue::integer(1),
                                              CellValue::real(-5.0), CellValue::text("A")});
    journal.append_row(std::vector<CellValue>{CellValue::text("7"), CellValue::integer(2),
                                              CellValue::real(-0.0), CellValue::text("B")});
    const auto invoices = journal_preview(journal);
    ASSERT_EQ(invoices.size(), 2u);
    EXPECT_DOUBLE_EQ(invoices[0].total, 5.0);
    EXPECT_FALSE(std::signbit(invoices[1].total));  // never shown as $-0.00
}

TEST(JournalPreview, AnUnreadableJournalIsAnError) {
    ScratchFolder folder;
    EXPECT_THROW(read_journal_preview(folder / "missing.csv"), std::exception);
}

}  // namespace
}  // namespace tallyport
