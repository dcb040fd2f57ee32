#pragma once
// The conversion ledger's rows of some tickets, found by walking the ticket index beside the
// tickets asked in the index's order.
#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallyport {

struct TicketRows {
    struct Journal {
        int64_t id = 0;
        std::string file, run_time;
    };
    struct Row {
        const Journal* journal;
        std::string order, invoice_number;  // empty unless asked for
    };
    std::unordered_map<int64_t, Journal> journals;  // every journal of the ledger, by id
    std::vector<size_t> same_as;                    // per position asked: the first asked of its key
    // By that first position: the ticket's rows, the first recorded of each journal, oldest
    // journal first (by run time, then id); rows of journals the ledger lacks are left out.
    std::vector<std::vector<Row>> rows_of;
};

// Within the caller's read transaction. `with_texts`: each row's order and invoice number too.
TicketRows look_up_tickets(sqlite3* db, std::span<const std::string_view> tickets, bool with_texts);

}  // namespace tallyport
