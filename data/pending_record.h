#pragma once
// A run's record in the conversion ledger made while its journal is written, and committed
// once the journal is in place.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/conversion_ledger.h"
#include "engine/run/journal_tickets.h"

namespace tallyport {

// A journal's tickets recorded ahead, while the journal is being written, and committed once it
// is in place: what ConversionLedger::record stores, with the wait for the write lock and the
// inserts taken off the run's end. Until the commit no other program sees any of it, and a
// record never committed (the journal failed, the program ended) leaves the ledger as it was.
// The write lock is held from construction to commit, so that another run records after it.
class PendingRecord {
public:
    // Opens the ledger, takes its write lock and inserts the journal and its tickets. A damaged
    // ledger is set aside and a fresh one started, as use_ledger does, and `warning` says so.
    // An Error when the ledger cannot be used at all.
    PendingRecord(const std::filesystem::path& ledger_file, const std::string& export_file,
                  const std::string& run_time, std::span<const JournalTicket> tickets, std::string& warning);
    // Rolls back unless committed, and closes the ledger; after a commit, closing copies the
    // ledger's write-ahead log into the file, the slow part of a commit.
    ~PendingRecord();
    PendingRecord(const PendingRecord&) = delete;
    PendingRecord& operator=(const PendingRecord&) = delete;

    // Sets the journal's file name (full path as written) and commits; the journal's id. An
    // Error when the commit fails: then nothing is recorded.
    int64_t commit(const std::string& journal_file);

private:
    std::unique_ptr<ConversionLedger> ledger_;
    int64_t journal_id_ = 0;
    bool committed_ = false;
};

}  // namespace tallyport
