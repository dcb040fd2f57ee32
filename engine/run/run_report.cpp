#include "engine/run/run_report.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "engine/journal/order_tickets.h"
#include "engine/journal/void_status.h"
#include "engine/os/executor.h"
#include "engine/run/dispatch_dates.h"
#include "engine/run/journal_tickets.h"
#include "engine/table/cell_numbers.h"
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
        const CellValue& cell = table.at(rows.front(), *column);
        if (cell.is_empty()) return {};
        if (cell.is_text()) return trim(cell.as_text());
        return trim(text_form(cell));
    }
    CellValue sum_or_zero(const size_t* column) const {
        return column ? sum_values_at(table, rows, *column) : CellValue::integer(0);
    }
};

std::string or_not_available(std::string text) { return text.empty() ? "N/A" : std::move(text); }

// The address lines that are not empty, then "city, state zip", joined by ", ".
std::string delivery_address(const OrderRows& rows) {
    std::string address;
    const auto add_part = [&address](std::string_view part) {
        if (part.empty()) return;
        if (!address.empty()) address += ", ";
        address += part;
    };
    for (const size_t* column : {rows.columns.address_1, rows.columns.address_2, rows.columns.address_3})
        add_part(rows.first_text(column));
    const std::string city = rows.first_text(rows.columns.city);
    const std::string state = rows.first_text(rows.columns.state);
    const std::string zip = rows.first_text(rows.columns.zip);
    if (!city.empty() || !state.empty() || !zip.empty()) {
        std::string place;
        place.reserve(city.size() + state.size() + zip.size() + 3);
        place.append(city).append(", ").append(state).append(" ").append(zip);
        add_part(trim(place));
    }
    return address.empty() ? "N/A" : address;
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

// The distinct non-empty cells of the column over the rows, in order of first appearance, as
// distinct_non_empty_at finds them; an order's few tickets are compared in turn, most often with
// the row before.
void distinct_tickets(const OrderRows& rows, size_t column, std::vector<CellValue>& tickets) {
    constexpr size_t FEW = 16;
    tickets.clear();
    for (const size_t r : rows.rows) {
        const CellValue& cell = rows.table.at(r, column);
        if (cell.is_empty()) continue;
        if (!tickets.empty() && values_equal(tickets.back(), cell)) continue;
        bool seen = false;
        for (const CellValue& t : tickets) seen = seen || values_equal(t, cell);
        if (seen) continue;
        if (tickets.size() == FEW) {
            tickets = distinct_non_empty_at(rows.table, rows.rows, column);
            return;
        }
        tickets.push_back(cell);
    }
}

void fill_ticket_fields(const CellValue& order, const OrderRows& rows, InvoiceDetail& detail,
                        std::vector<CellValue>& tickets) {
    tickets.clear();
    if (const size_t* ticket = rows.columns.ticket) distinct_tickets(rows, *ticket, tickets);
    detail.ticket_count = static_cast<int64_t>(tickets.size());
    OrderTickets built = order_tickets(order, tickets);
    detail.invoice_num = std::move(built.invoice_number);
    detail.sage_detail = text_form(built.ticket_detail);
    detail.ticket_first = std::move(built.first_ticket);
    detail.ticket_last = std::move(built.last_ticket);
    if (!built.ticket_numbers.empty()) count_missing_tickets(built.ticket_numbers, detail);
}

// The rows of every order with a non-empty Order, grouped as group_positions groups them, held
// in one list: an order's rows mostly follow one another, and a row equal to the row before
// needs no look-up.
class OrderPositions {
public:
    OrderPositions(const DataTable& table, size_t column) {
        CellNumbers orders;
        std::vector<uint32_t> group_of_row(table.row_count(), NO_GROUP);
        const CellValue* last = nullptr;
        uint32_t last_group = NO_GROUP;
        for (size_t r = 0; r < table.row_count(); ++r) {
            const CellValue& cell = table.at(r, column);
            if (cell.is_empty()) continue;
            if (!last || !values_equal(*last, cell)) {
                last = &cell;
                last_group = uint32_t(orders.number_of(cell));
            }
            group_of_row[r] = last_group;
        }
        starts_.assign(orders.size() + 1, 0);
        for (const uint32_t g : group_of_row)
            if (g != NO_GROUP) ++starts_[g + 1];
        for (size_t g = 1; g < starts_.size(); ++g) starts_[g] += starts_[g - 1];
        rows_.resize(starts_.back());
        std::vector<size_t> next(starts_.begin(), starts_.end() - 1);
        for (size_t r = 0; r < group_of_row.size(); ++r)
            if (group_of_row[r] != NO_GROUP) rows_[next[group_of_row[r]]++] = r;
    }
    size_t count() const { return starts_.size() - 1; }
    std::span<const size_t> rows_of(size_t g) const {
        return {rows_.data() + starts_[g], starts_[g + 1] - starts_[g]};
    }

private:
    static constexpr uint32_t NO_GROUP = UINT32_MAX;
    std::vector<size_t> starts_;
    std::vector<size_t> rows_;
};

// The distinct non-empty values of one column, as count_distinct and distinct_values find them;
// a row equal to the row taken before needs no look-up.
class DistinctCells {
public:
    DistinctCells(const DataTable& table, size_t column) : table_(table), column_(column) {}

    void take(size_t r) {
        const CellValue& cell = table_.at(r, column_);
        if (cell.is_empty() || (last_ && values_equal(*last_, cell))) return;
        last_ = &cell;
        values_.number_of(cell);
    }
    size_t count() const { return values_.size(); }
    // The first cell of each value, in order of first appearance.
    const std::vector<CellValue>& values() const { return values_.values(); }

private:
    const DataTable& table_;
    const size_t column_;
    CellNumbers values_;
    const CellValue* last_ = nullptr;
};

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

namespace {

// The Total of the rows that the journal leaves out as voided.
double voided_total(const DataTable& export_rows) {
    const size_t* status = export_rows.find_column("Status");
    const size_t* total = export_rows.find_column("Total");
    if (!status || !total) return 0;
    RowPositions voided;
    for (size_t r = 0; r < export_rows.row_count(); ++r)
        if (is_void_status(export_rows.at(r, *status))) voided.push_back(r);
    const CellValue sum = sum_values_at(export_rows, voided, *total);
    return sum.is_number() ? sum.as_double() : 0.0;
}

}  // namespace

void fill_report_figures(const DataTable& export_rows, RunReport& report) {
    // The distinct values of each counted column in one pass over the rows.
    std::optional<DistinctCells> orders, tickets, customers, locations;
    orders.emplace(export_rows, export_rows.column_index("Order"));
    const size_t* ticket_column = export_rows.find_column("Ticket");
    if (ticket_column) tickets.emplace(export_rows, *ticket_column);
    const size_t* customer_column = export_rows.find_column("Customer");
    if (customer_column) customers.emplace(export_rows, *customer_column);
    const size_t* location_column = export_rows.find_column("Location");
    if (location_column) locations.emplace(export_rows, *location_column);
    std::vector<DistinctCells*> counted;
    for (std::optional<DistinctCells>* column : {&orders, &tickets, &customers, &locations})
        if (*column) counted.push_back(&**column);
    for (size_t r = 0; r < export_rows.row_count(); ++r)
        for (DistinctCells* column : counted) column->take(r);

    report.total_invoices = static_cast<int64_t>(orders->count());
    report.total_tickets = tickets ? static_cast<int64_t>(tickets->count()) : 0;
    report.total_dollars =
        export_rows.has_column("Total") ? sum_values(export_rows, "Total") : CellValue::integer(0);
    report.voided_dollars = voided_total(export_rows);
    if (!customers) (void)export_rows.column_index("Customer");  // the table's own error
    report.customers = static_cast<int64_t>(customers->count());
    report.all_locations.clear();
    if (locations) {
        report.all_locations.reserve(locations->count());
        for (const CellValue& plant : locations->values()) report.all_locations.push_back(text_form(plant));
    }
}

namespace {

// `tickets` is room for the order's tickets, used again from order to order.
InvoiceDetail invoice_detail(const CellValue& order, const OrderRows& rows, std::vector<CellValue>& tickets) {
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
    fill_ticket_fields(order, rows, detail, tickets);
    return detail;
}

}  // namespace

InvoiceDetail build_invoice_detail(const CellValue& order, const DataTable& order_rows) {
    const RowPositions all = all_rows(order_rows);
    const ReportColumns columns(order_rows);
    std::vector<CellValue> tickets;
    return invoice_detail(order, OrderRows{order_rows, columns, all}, tickets);
}

std::vector<InvoiceDetail> build_invoice_details(const DataTable& export_rows) {
    const size_t order[] = {export_rows.column_index("Order")};
    // The rows of each order one after the other, orders in order of first appearance.
    const OrderPositions orders(export_rows, order[0]);
    const ReportColumns columns(export_rows);
    std::vector<InvoiceDetail> details;
    details.reserve(orders.count());
    std::vector<CellValue> tickets;
    for (size_t g = 0; g < orders.count(); ++g) {
        const std::span<const size_t> rows = orders.rows_of(g);
        details.push_back(invoice_detail(export_rows.at(rows.front(), order[0]),
                                         OrderRows{export_rows, columns, rows}, tickets));
    }
    return details;
}

void fill_report_and_tickets(const DataTable& export_rows, RunReport& report,
                             std::shared_ptr<const std::vector<JournalTicket>> known) {
    // The group's end waits for its tasks, so the table outlives every read of it whatever is
    // thrown here; a failure of the tasks is not heard of then.
    std::vector<InvoiceDetail> details;
    std::vector<JournalTicket> tickets;
    TaskGroup beside(export_rows.row_count() >= ROWS_WORTH_A_THREAD);
    beside.run([&] { details = build_invoice_details(export_rows); });
    if (!known) beside.run([&] { tickets = journal_tickets(export_rows); });
    fill_report_figures(export_rows, report);
    beside.wait();
    report.invoice_details = std::move(details);
    report.journal_tickets = std::move(tickets);
    report.looked_up_tickets = std::move(known);
}

}  // namespace tallyport
