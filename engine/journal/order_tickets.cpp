#include "engine/journal/order_tickets.h"

#include <algorithm>

#include "engine/journal/conversions.h"
#include "engine/table/number_text.h"
#include "engine/table/table_ops.h"

namespace tallyport {

OrderTickets order_tickets(const CellValue& order_id, const std::vector<CellValue>& tickets) {
    if (tickets.empty()) return {order_id, CellValue::text(text_form(order_id))};

    std::vector<int64_t> ticket_nums;
    ticket_nums.reserve(tickets.size());
    for (const CellValue& t : tickets) {
        const auto n = to_whole_number(t);
        if (!n) break;
        ticket_nums.push_back(*n);
    }

    if (ticket_nums.size() == tickets.size()) {
        std::sort(ticket_nums.begin(), ticket_nums.end());
        const CellValue first = CellValue::integer(ticket_nums.front());
        const std::string invoice =
            ticket_nums.size() == 1 ? text_form(first)
                                    : abbreviate_ticket_range(first, CellValue::integer(ticket_nums.back()));
        return {CellValue::text(invoice), CellValue::text(get_ticket_detail(order_id, ticket_nums))};
    }

    // One ticket that is no number turns the whole order to its tickets' texts.
    std::vector<std::string> texts;
    texts.reserve(tickets.size());
    for (const CellValue& t : tickets) texts.push_back(text_form(t));
    std::sort(texts.begin(), texts.end());  // UTF-8 byte order is code point order
    const std::string invoice = texts.size() == 1 ? texts.front()
                                                  : abbreviate_ticket_range(CellValue::text(texts.front()),
                                                                            CellValue::text(texts.back()));
    return {CellValue::text(invoice),
            CellValue::text(text_form(order_id) + " " + std::to_string(tickets.size()))};
}

}  // namespace tallyport
