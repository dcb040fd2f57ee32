/*
 * Ties an open ledger transaction to an object's lifetime: construction begins the record, commit
 * completes it, and destruction without a commit rolls it back.
 */
#include "data/pending_record.h"

namespace tallyport {

PendingRecord::PendingRecord(const std::filesystem::path& ledger_file, const std::string& export_file,
                             const std::string& run_time, std::span<const JournalTicket> tickets,
                             std::string& warning) {
    ledger_ = open_and_use_ledger(ledger_file, warning, [&](ConversionLedger& ledger) {
        journal_id_ = ledger.begin_record(export_file, run_time, tickets);
    });
}

PendingRecord::~PendingRecord() {
    if (ledger_ && !committed_) ledger_->roll_back_record();
}

int64_t PendingRecord::commit(const std::string& journal_file) {
    if (committed_) throw Error("Conversion ledger: the journal was recorded already");
    ledger_->commit_record(journal_id_, journal_file);
    // Set only after commit_record returns, so if that throws the destructor still rolls back.
    committed_ = true;
    return journal_id_;
}

}  // namespace tallyport
