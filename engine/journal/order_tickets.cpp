/*
 * Derives an invoice number from an order's tickets, by number when every ticket reads as a whole
 * number and by text otherwise. The two public functions choose between these in the same way and
 * share the helpers below, so a change to the rule in one must be made in the other.
 */
#include "engine/journal/order_tickets.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/journal/conversions.h"
#include "engine/table/number_text.h"
#include "engine/table/table_ops.h"

namespace tallyport {
namespace {

// A single ticket is shown as it is; two or more are shortened to a range from first to last.
CellValue invoice_number_of(size_t ticket_count, const CellValue& first, const CellValue& last) {
    return CellValue::text(ticket_count == 1 ? text_form(first) : abbreviate_ticket_range(first, last));
}

// The lowest and highest ticket by text form, in UTF-8 byte order: one ticket that is no
// number turns the whole order to its tickets' texts.
std::pair<CellValue, CellValue> lowest_and_highest_text(const std::vector<CellValue>& tickets) {
    // Text order is not number order: of 9, 10 and A1 the lowest is "10" and the highest "A1". The
    // list must not be empty, since both results are dereferenced; the callers return early
    // without tickets.
    std::vector<std::string> texts;
    texts.reserve(tickets.size());
    for (const CellValue& t : tickets) texts.push_back(text_form(t));
    const auto [lowest, highest] = std::minmax_element(texts.begin(), texts.end());
    return {CellValue::text(*lowest), CellValue::text(*highest)};
}

}  // namespace

CellValue order_invoice_number(const CellValue& order_id, const std::vector<CellValue>& tickets) {
    if (tickets.empty()) return order_id;
    int64_t lowest = 0, highest = 0;
    for (size_t i = 0; i < tickets.size(); ++i) {
        const auto n = tickets[i].is_integer() ? tickets[i].as_integer() : to_whole_number(tickets[i]);
        // One such ticket discards the numeric bounds found so far and starts over with all the
        // tickets as text.
        if (!n) {
            const auto [first, last] = lowest_and_highest_text(tickets);
            return invoice_number_of(tickets.size(), first, last);
        }
        // The first ticket sets both bounds, so their starting 0 never counts as a ticket: 12, 9,
        // 15 give 12 to 12, then 9 to 12, then 9 to 15.
        if (i == 0 || *n < lowest) lowest = *n;
        if (i == 0 || *n > highest) highest = *n;
    }
    return invoice_number_of(tickets.size(), CellValue::integer(lowest), CellValue::integer(highest));
}

OrderTickets order_tickets(const CellValue& order_id, const std::vector<CellValue>& tickets) {
    OrderTickets result;
    if (tickets.empty()) {
        result.invoice_number = order_id;
        result.ticket_detail = CellValue::text(text_form(order_id));
        return result;
    }

    std::vector<int64_t> ticket_nums;
    ticket_nums.reserve(tickets.size());
    for (const CellValue& t : tickets) {
        const auto n = to_whole_number(t);
        // Stopping early leaves the list shorter than the tickets, which is how the test below
        // knows to use text.
        if (!n) break;
        ticket_nums.push_back(*n);
    }

    if (ticket_nums.size() == tickets.size()) {
        // Sorted first, because the ends are read as lowest and highest and the numbers are handed
        // on in ascending order.
        std::sort(ticket_nums.begin(), ticket_nums.end());
        result.first_ticket = CellValue::integer(ticket_nums.front());
        result.last_ticket = CellValue::integer(ticket_nums.back());
        result.invoice_number = invoice_number_of(tickets.size(), *result.first_ticket, *result.last_ticket);
        result.ticket_detail = CellValue::text(get_ticket_detail(order_id, ticket_nums));
        // Moved last, after the detail has been made from the numbers.
        result.ticket_numbers = std::move(ticket_nums);
        return result;
    }

    auto [lowest, highest] = lowest_and_highest_text(tickets);
    result.first_ticket = std::move(lowest);
    result.last_ticket = std::move(highest);
    result.invoice_number = invoice_number_of(tickets.size(), *result.first_ticket, *result.last_ticket);
    // Without usable numbers the detail is the order and its ticket count: order 500 with 3
    // tickets gives "500 3".
    result.ticket_detail = CellValue::text(text_form(order_id) + " " + std::to_string(tickets.size()));
    return result;
}

}  // namespace tallyport
