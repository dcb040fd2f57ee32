#pragma once
// The invoice number and "Ship to Name" of an invoice from its ticket numbers.
#include <vector>

#include "engine/table/cell_value.h"

namespace tallyport {

struct OrderTickets {
    CellValue invoice_number;  // the Order value itself when there are no tickets
    CellValue ticket_detail;   // a text
};

// `tickets` are the order's distinct non-empty tickets in order of first appearance.
OrderTickets order_tickets(const CellValue& order_id, const std::vector<CellValue>& tickets);

}  // namespace tallyport
