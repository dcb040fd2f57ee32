#pragma once
// Tickets of journals that were written while the conversion ledger could not be (held by
// another program past the wait, a full disk, a folder that cannot be written): each run's in
// a small file of its own beside the ledger, "{ledger}.pending-{stamp}-{n}.json", written
// whole and never changed. Every look-up counts them as converted until a run that can write
// the ledger folds them into it and removes the files.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/run/journal_tickets.h"

namespace tallyport {

struct PendingJournal {
    std::string journal_file;  // full path as written
    std::string export_file;
    std::string run_time;
    std::vector<JournalTicket> tickets;
    std::filesystem::path file;  // the pending file it was read from; empty until written
};

// Writes the journal's pending file beside `ledger_file`, under a name no other file has; for a
// ledger outside the data folder whose own folder is out of reach, in the data folder instead
// (named for that ledger). The file written; an Error when it cannot be.
std::filesystem::path write_pending_journal(const std::filesystem::path& ledger_file,
                                            const PendingJournal& journal);

// The pending journals of `ledger_file`, beside it and in the data folder, oldest first; a file
// that cannot be read is passed over (and left where it is).
std::vector<PendingJournal> read_pending_journals(const std::filesystem::path& ledger_file);

// Removes the pending files of journals the ledger now holds; one that cannot be removed is
// folded again, harmlessly, by a later run.
void remove_pending_files(const std::vector<PendingJournal>& folded);

}  // namespace tallyport
