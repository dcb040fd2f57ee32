#pragma once
// Before a conversion: which of the export's tickets the conversion ledger already holds, and
// which orders a run must leave out whole so that none of them is billed twice. After a
// successful run: its tickets recorded. Neither ever stops a conversion: a ledger that cannot
// be used gives a warning instead.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/conversion_ledger.h"
#include "data/pending_tickets.h"
#include "engine/run/journal_tickets.h"
#include "engine/run/transform_run.h"

namespace tallyport {

// The export's tickets that one recorded journal holds.
struct JournalHits {
    std::string journal;       // file name
    std::string journal_file;  // full path as recorded
    std::string run_time;
    std::vector<std::string> tickets;
    // Recorded, but no file or an empty one stands under its name: a run that ended between
    // its record and its journal's placing, or a journal deleted since.
    bool missing = false;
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
// The same from the hits of the export's tickets, in their order.
AlreadyConverted already_converted_of(const LedgerHits& hits,
                                      const std::vector<JournalTicket>& export_tickets);

// The hits of the pending journals added to those of the ledger, as journals after its own.
void add_pending_hits(LedgerHits& hits, std::span<const std::string_view> tickets,
                      const std::vector<PendingJournal>& pending);

// "recorded, but the journal {name} is missing: forget it if it was never imported", one line
// per such journal of the finding; empty when there is none.
std::vector<std::string> missing_journal_notes(const AlreadyConverted& found);

struct LedgerLookup {
    AlreadyConverted found;
    size_t export_orders = 0;  // the orders a journal of the whole export would hold
    std::string warning;       // the ledger could not be used, or was damaged and set aside
    // The journal tickets of the table looked up (journal_tickets of it); none when it had none
    // or they could not be taken.
    std::shared_ptr<const std::vector<JournalTicket>> tickets;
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
// The same for the journal tickets of such an export, as journal_ticket_list took them; none
// when they could not be taken.
LedgerLookup look_up_export_tickets(const std::filesystem::path& ledger_file,
                                    std::optional<JournalTicketList> export_tickets);

struct CheckedRecord {
    bool withdrawn = false;  // another run recorded some of the tickets meanwhile: nothing recorded
    std::string warning;     // to show, or empty
    // Left open, to be closed once the journal stands under its name (the record is in the
    // ledger file already, so closing writes nothing).
    std::shared_ptr<ConversionLedger> ledger;
};

// Immediately before the journal takes its name (report.output_path, claimed): the check and
// the record as one step under the ledger's write lock. With `check`, the journal's tickets are
// looked up again, and when a journal other than those of `accepted` (what the run's look-up
// found and the user let it convert again) holds any, nothing is recorded and the run is to be
// withdrawn. A ledger that cannot be written keeps the tickets in a pending file beside it, and
// the warning says so. Never throws.
CheckedRecord record_checked(const std::filesystem::path& ledger_file,
                             const std::filesystem::path& export_file, const RunReport& report, bool check,
                             const AlreadyConverted& accepted);

// record_checked in two steps, so that the record is made while the journal is still being
// written and its placing waits only for the commit. Constructed beside the writing, with
// report.output_path the name the journal is to take: the check and the record are made under
// the ledger's write lock, which is held until finish. finish, immediately before the journal
// takes its name (report.output_path, claimed; the tickets as at the start), commits the
// record under that name. Neither throws. Unfinished, the record is rolled back.
class CheckedRecording {
public:
    CheckedRecording(const std::filesystem::path& ledger_file, const std::filesystem::path& export_file,
                     const RunReport& report, bool check, const AlreadyConverted& accepted);
    CheckedRecord finish(const RunReport& report);

private:
    std::filesystem::path ledger_file_;
    std::string export_name_;
    std::string run_time_;
    std::vector<PendingJournal> pending_;
    std::shared_ptr<ConversionLedger> ledger_;
    std::string warning_;
    bool started_ = false;                // the record is made, to be committed
    std::optional<std::string> failure_;  // what stopped the record
};

// Tests: `seam` is called as a run's record starts, before the ledger is opened for it; empty
// removes it.
void set_record_seam_for_testing(std::function<void()> seam);

// The first `at_most` tickets joined by ", ", followed by " and {n} more" when there are more.
std::string listed_tickets(const std::vector<std::string>& tickets, size_t at_most);

// "2025-03-03 14:05:09" alone, or "2025-03-03 14:05:09 to 2025-03-04 08:00:00".
std::string run_span_text(const AlreadyConverted& found);

}  // namespace tallyport
