#pragma once
// The figures and per-order lines of a run's results report. They are taken from every row of
// the billing export, voided rows included, unlike the journal itself.
#include <memory>
#include <utility>
#include <vector>

#include "engine/run/transform_run.h"
#include "engine/table/data_table.h"

namespace tallyport {

// Earliest and latest Dispatch Date that reads as a date; an Error when none does.
std::pair<DateTime, DateTime> dispatch_date_span(const DataTable& export_rows);

// total_invoices, total_tickets, total_dollars, customers and all_locations of `report`.
void fill_report_figures(const DataTable& export_rows, RunReport& report);

// One detail per distinct non-empty Order, in order of first appearance.
std::vector<InvoiceDetail> build_invoice_details(const DataTable& export_rows);

// fill_report_figures, then invoice_details and journal_tickets of `report`, each taken as its
// own function takes it but side by side on threads. The error is that of the first of the
// three to fail, in that order, and `report` is left as the three in turn would leave it.
// `known`, when given, are the journal tickets of `export_rows` taken before: the report shares
// them as looked_up_tickets instead of taking them again.
void fill_report_and_tickets(const DataTable& export_rows, RunReport& report,
                             std::shared_ptr<const std::vector<JournalTicket>> known = nullptr);

// The detail of one order from its rows in file order.
InvoiceDetail build_invoice_detail(const CellValue& order, const DataTable& order_rows);

}  // namespace tallyport
