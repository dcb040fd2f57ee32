/*
 * Checks a Sage export against journal files, which come from the caller or, when none are given,
 * from the conversion ledger. known_journals splits the ledger's recorded paths into files still
 * present and files gone; verify_against_journals compares with the first group and reports the
 * second as a note on the result.
 */
#include "data/ledger_journals.h"

#include <algorithm>
#include <system_error>

#include "data/conversion_ledger.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"
#include "engine/table/text_utils.h"

namespace tallyport {

KnownJournals known_journals(const std::filesystem::path& ledger_file) {
    KnownJournals known;
    std::vector<LedgerJournal> journals;
    use_ledger(ledger_file, known.warning, [&](ConversionLedger& ledger) { journals = ledger.journals(); });
    for (const LedgerJournal& journal : journals) {
        const std::filesystem::path file = path_from_utf8(journal.journal_file);
        // A file recorded twice is listed once, at its first place, so it is not handed to the
        // comparison twice.
        if (std::find(known.files.begin(), known.files.end(), file) != known.files.end()) continue;
        // With an error code, a path that cannot be examined counts as gone instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error))
            known.files.push_back(file);
        else
            known.gone.push_back(journal.journal_file);
    }
    return known;
}

std::string gone_journals_note(const std::vector<std::string>& gone) {
    if (gone.empty()) return {};
    return std::to_string(gone.size()) +
           " journal(s) of the ledger are no longer where they were written, so their invoices were not "
           "looked "
           "for: " +
           join(gone, ", ");
}

ImportVerification verify_against_journals(const std::filesystem::path& sage_export,
                                           const std::vector<std::filesystem::path>& journals,
                                           const std::filesystem::path& ledger_file, std::string& warning) {
    // Journals given by the caller leave both the ledger and `warning` untouched.
    if (!journals.empty()) return verify_import_files(sage_export, journals);
    // The export is looked at first: the wrong file is named before the ledger is opened.
    const std::vector<BookedInvoice> sage = read_export_to_check(sage_export);
    KnownJournals known = known_journals(ledger_file);
    // Set before the throw below, so the caller has the warning even when no journal is left.
    warning = known.warning;
    if (known.files.empty())
        throw Error(
            "The conversion ledger knows no journal whose file is still where it was written, so there "
            "is nothing to compare the Sage export with.\n\nChoose the journals you imported yourself.");
    ImportVerification result = verify_import_against(sage, known.files);
    if (const std::string note = gone_journals_note(known.gone); !note.empty()) result.notes.push_back(note);
    return result;
}

}  // namespace tallyport
