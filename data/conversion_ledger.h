#pragma once
// The conversion ledger, conversions.sqlite in the data folder (or one an office shares): every
// ticket that a successful run put into a journal, so that the next export that covers the same
// days again is caught before its tickets are billed twice. SQLite in WAL mode (the rollback
// journal in a network folder) with a busy timeout, so that two programs converting at once
// both record.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/pending_tickets.h"
#include "engine/os/file_identity.h"
#include "engine/run/journal_tickets.h"
#include "engine/table/error.h"

struct sqlite3;

namespace tallyport {

// The ledger file is no database, or a damaged one.
class LedgerDamaged : public Error {
public:
    using Error::Error;
    // The file as it was when found damaged, when known: it is set aside only while it is
    // still that file, never a new ledger that another program started in its place.
    std::optional<FileIdentity> found;
};

// One recorded journal.
struct LedgerJournal {
    int64_t id = 0;
    std::string journal_file;  // full path as written
    std::string export_file;
    std::string run_time;  // local time, "2025-03-03 14:05:09"
    int64_t invoices = 0;
    int64_t tickets = 0;
};

// A ticket found in the ledger, with the journal that holds it.
struct RecordedTicket {
    std::string ticket;
    std::string order;
    std::string invoice_number;
    int64_t journal_id = 0;
    std::string journal_file;
    std::string run_time;
};

// Which recorded journals hold which of the tickets asked.
struct LedgerHits {
    struct Journal {
        int64_t id = 0;
        std::string journal_file;
        std::string run_time;
    };
    std::vector<Journal> journals;  // those holding any of them, oldest first (by run time, then id)
    // The journals holding the ticket asked at position i, oldest first, as numbers into
    // `journals`: journal_of[starts[i]] up to journal_of[starts[i + 1]].
    std::vector<size_t> starts;
    std::vector<uint32_t> journal_of;
};

struct LedgerTotals {
    int64_t tickets = 0;
    int64_t journals = 0;
    std::string since;  // run time of the earliest journal; empty when there is none
};

struct TicketsHeldElsewhere {
    int64_t of_journal = 0;  // distinct tickets of the journal asked about
    int64_t tickets = 0;     // those of them that other journals hold
    // The other journals holding any, oldest first; each one's `tickets` counts those of the
    // journal asked about that it holds.
    std::vector<LedgerJournal> journals;
};

class ConversionLedger {
public:
    // Whether a missing ledger file is made: always (the user chose it), or unless it is the
    // shared ledger of the settings, which is then out of reach.
    enum class Missing { MakeUnlessShared, Make };

    // Opens the ledger, creating it (and its folder) when missing as `missing` says. LedgerDamaged
    // when the file is not a sound ledger, an Error when it cannot be opened at all.
    explicit ConversionLedger(const std::filesystem::path& file, Missing missing = Missing::MakeUnlessShared);
    ~ConversionLedger();
    ConversionLedger(const ConversionLedger&) = delete;
    ConversionLedger& operator=(const ConversionLedger&) = delete;

    // One journal and its tickets, in one transaction; the journal's id.
    int64_t record(const std::string& journal_file, const std::string& export_file,
                   const std::string& run_time, const std::vector<JournalTicket>& tickets);
    // The check and the record as one step, under the ledger's write lock: the pending journals
    // folded in, then `tickets` looked up; when `accept` refuses what was found, nothing of the
    // journal is recorded (the pending ones still are) and none is returned; else the journal is
    // recorded and the whole committed, on disk before this returns. The journal's id.
    std::optional<int64_t> record_if(const std::string& journal_file, const std::string& export_file,
                                     const std::string& run_time, const std::vector<JournalTicket>& tickets,
                                     const std::function<bool(const LedgerHits&)>& accept,
                                     const std::vector<PendingJournal>& pending = {});
    // record_if in two steps, so that the record is made while the journal is still being
    // written: start_record_if does all of it but the commit, holding the write lock; false when
    // `accept` refused (the pending journals are then committed, on disk). finish_record gives
    // the journal the name it took, which may differ from `journal_file` of the start, and
    // commits the whole, on disk before it returns: the journal's id. A record started and not
    // finished is rolled back when the ledger closes.
    bool start_record_if(const std::string& journal_file, const std::string& export_file,
                         const std::string& run_time, const std::vector<JournalTicket>& tickets,
                         const std::function<bool(const LedgerHits&)>& accept,
                         const std::vector<PendingJournal>& pending = {});
    int64_t finish_record(const std::string& journal_file);
    // The pending journals recorded, each once however often it is folded; on the disk before
    // this returns, so that their pending files may go.
    void fold(const std::vector<PendingJournal>& pending);
    // The recorded entries of these tickets, in the order asked, each ticket once per journal.
    std::vector<RecordedTicket> find(const std::vector<std::string>& tickets) const;
    // The same for keys held elsewhere, without copying them first.
    std::vector<RecordedTicket> find_keys(std::span<const std::string_view> tickets) const;
    // The same without the texts of each recorded row, for many tickets at once.
    LedgerHits find_hits(std::span<const std::string_view> tickets) const;
    std::vector<LedgerJournal> journals() const;  // oldest first
    LedgerTotals totals() const;
    // The tickets of journal `journal_id` that other journals hold too: they stay recorded when
    // it is forgotten.
    TicketsHeldElsewhere held_elsewhere(int64_t journal_id) const;
    // Removes a journal and its tickets; false when there is no such journal.
    bool forget(int64_t journal_id);

private:
    void fold_within(const std::vector<PendingJournal>& pending);         // in the caller's transaction
    LedgerHits hits_of(std::span<const std::string_view> tickets) const;  // likewise
    void make_durable();  // after a commit the journal's placing waits for
    int64_t insert_journal(const std::string& journal_file, const std::string& export_file,
                           const std::string& run_time, std::span<const JournalTicket> tickets);

    struct OpenRecord;
    std::unique_ptr<OpenRecord> open_record_;  // started, not finished yet
    sqlite3* db_ = nullptr;
    bool wal_ = false;  // in the write-ahead log's mode, not the rollback journal's
};

// conversions.sqlite in the data folder: the user's own ledger. The ledger a run uses is
// ledger_path_in_use (data/ledger_location.h).
std::filesystem::path default_ledger_path();

// Moves a damaged ledger (and its -wal and -shm files) aside to
// "conversions.damaged-{stamp}.sqlite" in the same folder, replacing nothing; never deletes it.
// The new name; none when the file is gone or is no longer `found` (another program set it
// aside first).
std::optional<std::filesystem::path> set_damaged_ledger_aside(const std::filesystem::path& file,
                                                              const std::optional<FileIdentity>& found);

// Opens the ledger; a damaged one is set aside and a fresh one started, and `warning` says so.
// An Error only when no ledger can be opened at all.
std::unique_ptr<ConversionLedger> open_ledger(const std::filesystem::path& file, std::string& warning);

// Runs `use` on the opened ledger. Damage met while in use is dealt with as on opening: the
// file set aside, `warning` set and `use` run again on a fresh ledger.
void use_ledger(const std::filesystem::path& file, std::string& warning,
                const std::function<void(ConversionLedger&)>& use);
// The same, and the ledger `use` ran on left open.
std::unique_ptr<ConversionLedger> open_and_use_ledger(const std::filesystem::path& file, std::string& warning,
                                                      const std::function<void(ConversionLedger&)>& use);

}  // namespace tallyport
