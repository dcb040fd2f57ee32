#pragma once
// The journals the conversion ledger knows, for the check of what Sage holds: their files as
// far as they still exist, oldest first.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/verify/import_verification.h"

namespace tallyport {

struct KnownJournals {
    std::vector<std::filesystem::path> files;  // oldest first, each once
    std::vector<std::string> gone;             // recorded, but no longer where they were written
    std::string warning;                       // a damaged ledger set aside
};

// An Error when no ledger can be opened.
KnownJournals known_journals(const std::filesystem::path& ledger_file);

// "2 journal(s) of the ledger are no longer where they were written, so their invoices were
// not looked for: a.csv, b.csv"; empty when none is gone.
std::string gone_journals_note(const std::vector<std::string>& gone);

// The check of a Sage export against `journals`, or, when none is given, against the journals
// the ledger knows; what could not be looked at is in the result's notes, a damaged ledger set
// aside in `warning`. An Error when there is no journal to compare with.
ImportVerification verify_against_journals(const std::filesystem::path& sage_export,
                                           const std::vector<std::filesystem::path>& journals,
                                           const std::filesystem::path& ledger_file, std::string& warning);

}  // namespace tallyport
