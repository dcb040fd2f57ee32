#pragma once
// The invoice number and "Ship to Name" of an invoice from its ticket numbers: one rule for the
// journal and the results report, which must agree.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/table/cell_value.h"

namespace tallyport {

struct OrderTickets {
    CellValue invoice_number;  // the Order value itself when there are no tickets
    CellValue ticket_detail;   // a text
    // The lowest and highest ticket (by number, or else by text); none without tickets.
    std::optional<CellValue> first_ticket, last_ticket;
    // Ascending, when every ticket reads as a whole number; empty otherwise.
    std::vector<int64_t> ticket_numbers;
};

// `tickets` are the order's distinct non-empty tickets in order of first appearance.
OrderTickets order_tickets(const CellValue& order_id, const std::vector<CellValue>& tickets);

// The invoice number of order_tickets alone, without sorting the tickets or making the detail.
CellValue order_invoice_number(const CellValue& order_id, const std::vector<CellValue>& tickets);

}  // namespace tallyport
