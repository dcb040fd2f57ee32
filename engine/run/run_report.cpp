#include "engine/run/run_report.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/journal/order_tickets.h"
#include "engine/run/dispatch_dates.h"
#include "engine/table/date_parse.h"
#include "engine/table/error.h"
#include "engine/table/number_text.h"
#include "engine/table/row_selection.h"
#include "engine/table/table_ops.h"
#include "engine/table/text_utils.h"

namespace tallyport {
namespace {

// Missing tickets are listed only up to this many; beyond it only their count is shown.
constexpr size_t MAX_LISTED_MISSING = 10;

// Where the columns that a detail reads sit in the export, looked up once; null when missing.
struct ReportColumns {
    const size_t *customer, *project, *location, *po, *address_1, *address_2, *address_3, *city, *state, *zip,
        *total, *ticket;

    explicit ReportColumns(const DataTable& t)
        : customer(t.find_column("Customer")),
          project(t.find_column("Project")),
          location(t.find_column("Location")),
          po(t.find_column("PO #")),
          address_1(t.find_column("Address 1")),
          address_2(t.find_column("Address 2")),
          address_3(t.find_column("Address 3")),
          city(t.find_column("City")),
          state(t.find_column("State")),
          zip(t.find_column("Zip")),
          total(t.find_column("Total")),
          ticket(t.find_column("Ticket")) {}
};

// One order's rows: positions in the export, file order.
struct OrderRows {
    const DataTable& table;
    const ReportColumns& columns;
    std::span<const size_t> rows;

    // The trimmed text form of the first row's cell; empty text for a missing column or cell.
    std::string first_text(const size_t* column) const {
        if (!column || rows.empty()) return {};
        return trim(text_form(table.at(rows.front(), *column)));
    }
    CellValue sum_or_zero(const size_t* column) const {
        return column ? sum_values_at(table, rows, *column) : CellValue::integer(0);
    }
};

std::string or_not_available(const std::string& text) { return text.empty() ? "N/A" : text; }

std::string delivery_address(const OrderRows& rows) {
    std::vector<std::string> parts;
    for (const size_t* column : {rows.columns.address_1, rows.columns.address_2, rows.columns.address_3}) {
        std::string line = rows.first_text(column);
        if (!line.empty()) parts.push_back(std::move(line));
    }
    const std::string city = rows.first_text(rows.columns.city);
    const std::string state = rows.first_text(rows.columns.state);
    const std::string zip = rows.first_text(rows.columns.zip);
    if (!city.empty() || !state.empty() || !zip.empty()) {
        parts.push_back(trim(city + ", " + state + " " + zip));
    }
    return parts.empty() ? "N/A" : join(parts, ", ");
}

// The whole numbers strictly between consecutive sorted tickets, counted gap by gap so that one
// far-off ticket costs no more than any other; listed only while there are few of them.
void count_missing_tickets(const std::vector<int64_t>& sorted, InvoiceDetail& detail) {
    uint64_t count = 0;
    bool saturated = false;
    for (size_t i = 1; i < sorted.size(); ++i) {
        const int64_t low = sorted[i - 1];
        const int64_t high = sorted[i];
        if (high <= low) continue;
        const uint64_t gap = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) - 1;
        if (gap > std::numeric_limits<uint64_t>::max() - count) saturated = true;
        count = saturated ? std::numeric_limits<uint64_t>::max() : count + gap;
        for (int64_t n = low + 1; n < high && detail.ticket_missing.size() <= MAX_LISTED_MISSING; ++n) {
            detail.ticket_missing.push_back(n);
        }
    }
    constexpr auto max_count = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    detail.ticket_missing_count = static_cast<int64_t>(std::min(count, max_count));
    if (detail.ticket_missing.size() > MAX_LISTED_MISSING) detail.ticket_missing.clear();
}

void fill_ticket_fields(const CellValue& order, const OrderRows& rows, InvoiceDetail& detail) {
    std::vector<CellValue> tickets;
    if (const size_t* ticket = rows.columns.ticket)
        tickets = distinct_non_empty_at(rows.table, rows.rows, *ticket);
    detail.ticket_count = static_cast<int64_t>(tickets.size());
    OrderTickets built = order_tickets(order, tickets);
    detail.invoice_num = std::move(built.invoice_number);
    detail.sage_detail = text_form(built.ticket_detail);
    detail.ticket_first = std::move(built.first_ticket);
    detail.ticket_last = std::move(built.last_ticket);
    if (!built.ticket_numbers.empty()) count_missing_tickets(built.ticket_numbers, detail);
}

}  // namespace

std::pair<DateTime, DateTime> dispatch_date_span(const DataTable& export_rows) {
    (void)export_rows.column_index("Dispatch Date");  // without the column, the table's own error
    const std::optional<DateSpan> span = dispatch_dates(export_rows);
    if (!span) {
        throw Error(
            "No valid dates found in 'Dispatch Date' column.\n\n"
            "Make sure your CMD export contains date values.");
    }
    return {span->first, span->last};
}

void fill_report_figures(const DataTable& export_rows, RunReport& report) {
    report.total_invoices = static_cast<int64_t>(count_distinct(export_rows, "Order"));
    report.total_tickets =
        export_rows.has_column("Ticket") ? static_cast<int64_t>(count_distinct(export_rows, "Ticket")) : 0;
    report.total_dollars =
        export_rows.has_column("Total") ? sum_values(export_rows, "Total") : CellValue::integer(0);
    report.customers = static_cast<int64_t>(count_distinct(export_rows, "Customer"));
    report.all_locations.clear();
    if (export_rows.has_column("Location")) {
        for (const CellValue& plant : distinct_values(export_rows, "Location", false)) {
            report.all_locations.push_back(text_form(plant));
        }
    }
}

namespace {

InvoiceDetail invoice_detail(const CellValue& order, const OrderRows& rows) {
    InvoiceDetail detail;
    detail.order = order;
    CellValue customer;
    if (rows.columns.customer && !rows.rows.empty())
        customer = rows.table.at(rows.rows.front(), *rows.columns.customer);
    detail.customer_id = customer.is_empty() ? CellValue::text("N/A") : customer;
    detail.project = or_not_available(rows.first_text(rows.columns.project));
    detail.location = or_not_available(rows.first_text(rows.columns.location));
    detail.customer_po = or_not_available(rows.first_text(rows.columns.po));
    detail.delivery_addr = delivery_address(rows);
    detail.total = rows.sum_or_zero(rows.columns.total);
    fill_ticket_fields(order, rows, detail);
    return detail;
}

}  // namespace

InvoiceDetail build_invoice_detail(const CellValue& order, const DataTable& order_rows) {
    const RowPositions all = all_rows(order_rows);
    const ReportColumns columns(order_rows);
    return invoice_detail(order, OrderRows{order_rows, columns, all});
}

std::vector<InvoiceDetail> build_invoice_details(const DataTable& export_rows) {
    const size_t order[] = {export_rows.column_index("Order")};
    const std::vector<RowPositions> orders = group_positions(export_rows, all_rows(export_rows), order,
                                                             GroupOrder::FirstAppearance, EmptyKeys::Drop);
    const ReportColumns columns(export_rows);
    std::vector<InvoiceDetail> details;
    details.reserve(orders.size());
    for (const RowPositions& rows : orders) {
        details.push_back(
            invoice_detail(export_rows.at(rows.front(), order[0]), OrderRows{export_rows, columns, rows}));
    }
    return details;
}

}  // namespace tallyport
