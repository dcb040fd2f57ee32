#pragma once
// Before a conversion: which of the export's tickets the conversion ledger already holds, and
// which orders a run must leave out whole so that none of them is billed twice. After a
// successful run: its tickets recorded. Neither ever stops a conversion: a ledger that cannot
// be used gives a warning instead.
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/conversion_ledger.h"
#include "data/pending_record.h"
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

// A run's tickets recorded while its journal is written, committed once the journal is in
// place: record_run with its wait taken off the run's end. Never throws.
class RecordAhead {
public:
    // Begins the record. `tickets` must stay where they are until the constructor returns.
    RecordAhead(const std::filesystem::path& ledger_file, const std::filesystem::path& export_file,
                std::span<const JournalTicket> tickets);
    // Nothing is recorded unless committed: the run failed. Closes the ledger, which after a
    // commit copies its write-ahead log into the file: the slow part.
    ~RecordAhead();
    RecordAhead(const RecordAhead&) = delete;
    RecordAhead& operator=(const RecordAhead&) = delete;

    // The journal is in place at `journal_file`: the record committed. The warning to show, as
    // record_run gives it, or empty.
    std::string commit(const std::filesystem::path& journal_file);
    // The run failed: nothing is recorded. The warning to show when the ledger was found damaged
    // and set aside meanwhile, or empty.
    std::string drop();

private:
    std::unique_ptr<PendingRecord> pending_;
    std::string warning_;  // the ledger was damaged and set aside
    std::string failure_;  // the record could not be begun
};

// The first `at_most` tickets joined by ", ", followed by " and {n} more" when there are more.
std::string listed_tickets(const std::vector<std::string>& tickets, size_t at_most);

// "2025-03-03 14:05:09" alone, or "2025-03-03 14:05:09 to 2025-03-04 08:00:00".
std::string run_span_text(const AlreadyConverted& found);

}  // namespace tallyport
