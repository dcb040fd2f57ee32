#pragma once
// The tickets a journal holds, as the conversion ledger records them and looks them up, and
// the orders a run leaves out because their tickets were converted before.
#include <string>
#include <vector>

#include "engine/table/data_table.h"

namespace tallyport {

struct JournalTicket {
    std::string ticket;          // ticket_key of the Ticket cell
    std::string order;           // text form of the Order
    std::string invoice_number;  // the invoice the order becomes
    std::string dispatch_date;   // the order's first dispatch date as 2025-03-03; empty when none
};

// A ticket as one text: numbers as whole numbers (100000555 whether read as 100000555 or
// 100000555.0), anything else by its text form without blanks around it.
std::string ticket_key(const CellValue& ticket);

// The distinct tickets of the export's non-voided rows that have an Order, order by order in
// order of first appearance, each order's tickets in order of first appearance.
std::vector<JournalTicket> journal_tickets(const DataTable& export_rows);

// The number of distinct non-empty Orders among the export's non-voided rows: the invoices a
// journal of the whole export would hold.
size_t journal_order_count(const DataTable& export_rows);

// Both of the above from one pass over the export.
struct JournalTicketList {
    std::vector<JournalTicket> tickets;
    size_t order_count = 0;
};
JournalTicketList journal_ticket_list(const DataTable& export_rows);

// An order left out of a run whole, because some of its tickets were converted before.
struct SkippedOrder {
    std::string order;                  // text form of the Order
    std::vector<std::string> tickets;   // all its tickets (ticket_key), converted or not
    std::vector<std::string> journals;  // file names of the journals that hold its converted tickets
};

// The export without the rows of the given orders (matched by the Order's text form).
DataTable without_orders(const DataTable& export_rows, const std::vector<SkippedOrder>& orders);

size_t skipped_ticket_count(const std::vector<SkippedOrder>& orders);

}  // namespace tallyport
