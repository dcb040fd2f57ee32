#pragma once
// Before a conversion: which of the export's tickets the conversion ledger already holds, and
// which orders a run must leave out whole so that none of them is billed twice. After a
// successful run: its tickets recorded. Neither ever stops a conversion: a ledger that cannot
// be used gives a warning instead.
#include <filesystem>
#include <string>
#include <vector>

#include "data/conversion_ledger.h"
#include "engine/run/journal_tickets.h"
#include "engine/run/transform_run.h"

namespace tallyport {

// The export's tickets that one recorded journal holds.
struct JournalHits {
    std::string journal;  // file name
    std::string run_time;
    std::vector<std::string> tickets;
};

struct AlreadyConverted {
    std::vector<std::string> tickets;  // the export's tickets the ledger holds, in export order
    std::vector<SkippedOrder> orders;  // the export's orders holding any of them, with all their tickets
    std::string earliest_run;          // run times of the journals that hold them
    std::string latest_run;
    std::vector<std::string> journals;    // their file names, oldest first, each once
    std::vector<JournalHits> by_journal;  // oldest first

    bool empty() const { return tickets.empty(); }
};

AlreadyConverted find_already_converted(const ConversionLedger& ledger,
                                        const std::vector<JournalTicket>& export_tickets);

struct LedgerLookup {
    AlreadyConverted found;
    size_t export_orders = 0;  // the orders a journal of the whole export would hold
    std::string warning;       // the ledger could not be used, or was damaged and set aside
};

// True when every order of the export holds a ticket converted before: skipping leaves nothing.
inline bool nothing_new(const LedgerLookup& lookup) {
    return !lookup.found.empty() && lookup.found.orders.size() >= lookup.export_orders;
}

// The export read and its non-voided tickets looked up. Never throws.
LedgerLookup look_up_export(const std::filesystem::path& ledger_file,
                            const std::filesystem::path& export_file);
// The same for the export as the action read it already.
LedgerLookup look_up_export(const std::filesystem::path& ledger_file, const DataTable& export_rows);

// The tickets of a successful run recorded, after its journal is in place. Never throws: the
// warning to show, or empty.
std::string record_run(const std::filesystem::path& ledger_file, const std::filesystem::path& export_file,
                       const RunReport& report);

// The first `at_most` tickets joined by ", ", followed by " and {n} more" when there are more.
std::string listed_tickets(const std::vector<std::string>& tickets, size_t at_most);

// "2025-03-03 14:05:09" alone, or "2025-03-03 14:05:09 to 2025-03-04 08:00:00".
std::string run_span_text(const AlreadyConverted& found);

}  // namespace tallyport
