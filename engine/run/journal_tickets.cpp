#include "engine/run/journal_tickets.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "engine/journal/order_tickets.h"
#include "engine/journal/void_status.h"
#include "engine/table/date_parse.h"
#include "engine/table/number_text.h"
#include "engine/table/text_utils.h"

namespace tallyport {
namespace {

std::string iso_date(const CellValue& value) {
    const auto date = to_date_time(value);
    if (!date) return "";
    const auto f = date->fields();
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
    return text;
}

struct OrderRows {
    CellValue order;
    CellValue first_dispatch_date;
    std::vector<CellValue> tickets;  // distinct, non-empty, in order of first appearance
};

}  // namespace

std::string ticket_key(const CellValue& ticket) {
    if (ticket.is_number()) {
        if (const auto whole = to_whole_number(ticket)) return std::to_string(*whole);
    }
    return trim(text_form(ticket));
}

std::vector<JournalTicket> journal_tickets(const DataTable& export_rows) {
    const size_t* order_col = export_rows.find_column("Order");
    const size_t* ticket_col = export_rows.find_column("Ticket");
    if (!order_col || !ticket_col) return {};
    const size_t* status_col = export_rows.find_column("Status");
    const size_t* date_col = export_rows.find_column("Dispatch Date");

    std::vector<OrderRows> orders;
    std::unordered_map<std::string, size_t> order_at;
    std::unordered_set<std::string> seen;  // order and ticket key
    for (size_t r = 0; r < export_rows.row_count(); ++r) {
        const CellValue& order = export_rows.at(r, *order_col);
        if (order.is_empty()) continue;
        if (status_col && is_void_status(export_rows.at(r, *status_col))) continue;
        const std::string order_text = text_form(order);
        auto [slot, added] = order_at.try_emplace(order_text, orders.size());
        if (added) orders.push_back({order, date_col ? export_rows.at(r, *date_col) : CellValue(), {}});
        const CellValue& ticket = export_rows.at(r, *ticket_col);
        if (ticket.is_empty()) continue;
        if (seen.insert(order_text + '\n' + ticket_key(ticket)).second)
            orders[slot->second].tickets.push_back(ticket);
    }

    std::vector<JournalTicket> tickets;
    for (const OrderRows& o : orders) {
        if (o.tickets.empty()) continue;
        const std::string invoice = text_form(order_tickets(o.order, o.tickets).invoice_number);
        const std::string order_text = text_form(o.order);
        const std::string date = iso_date(o.first_dispatch_date);
        for (const CellValue& t : o.tickets) tickets.push_back({ticket_key(t), order_text, invoice, date});
    }
    return tickets;
}

size_t journal_order_count(const DataTable& export_rows) {
    const size_t* order_col = export_rows.find_column("Order");
    if (!order_col) return 0;
    const size_t* status_col = export_rows.find_column("Status");
    std::unordered_set<std::string> orders;
    for (size_t r = 0; r < export_rows.row_count(); ++r) {
        const CellValue& order = export_rows.at(r, *order_col);
        if (order.is_empty() || (status_col && is_void_status(export_rows.at(r, *status_col)))) continue;
        orders.insert(text_form(order));
    }
    return orders.size();
}

DataTable without_orders(const DataTable& export_rows, const std::vector<SkippedOrder>& orders) {
    const size_t* order_col = export_rows.find_column("Order");
    if (orders.empty() || !order_col) return export_rows;
    std::unordered_set<std::string> skipped;
    for (const SkippedOrder& o : orders) skipped.insert(o.order);
    DataTable kept = DataTable::with_columns_of(export_rows);
    for (size_t r = 0; r < export_rows.row_count(); ++r) {
        const CellValue& order = export_rows.at(r, *order_col);
        if (order.is_empty() || !skipped.count(text_form(order))) kept.append_row_of(export_rows, r);
    }
    return kept;
}

size_t skipped_ticket_count(const std::vector<SkippedOrder>& orders) {
    size_t count = 0;
    for (const SkippedOrder& o : orders) count += o.tickets.size();
    return count;
}

}  // namespace tallyport
