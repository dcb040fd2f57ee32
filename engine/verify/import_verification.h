#pragma once
// What Sage holds set against the journals that were imported into it: for the days the Sage
// export covers, each journal invoice found once and alike, missing, doubled or different, and
// the invoices of Sage that no journal holds (made by hand).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/verify/booked_invoice.h"

namespace tallyport {

struct VerifyFinding {
    // In the order shown: the differences first, the notes after them.
    enum class Kind { Missing, Doubled, Different, Shortened, MadeByHand };
    Kind kind = Kind::Missing;
    std::string invoice_number;
    std::string customer_id;
    std::string date;
    std::string journal;  // the journal's file name; empty for an invoice made by hand
    std::string detail;   // in words: what differs, or the amounts

    // True for what keeps the import from being signed off: missing, doubled, different.
    bool is_difference() const { return kind <= Kind::Different; }
};

// "Missing", "Doubled", "Different", "Shortened", "Made by hand".
std::string finding_name(VerifyFinding::Kind kind);

struct ImportVerification {
    std::vector<VerifyFinding> findings;  // differences first, then notes; each kind in journal order
    size_t verified = 0;                  // journal invoices found once and alike
    size_t expected = 0;                  // journal invoices dated within the export's days
    size_t outside_days = 0;              // journal invoices dated outside them, not counted
    int64_t sage_cents = 0;               // the export's invoices but those made by hand
    int64_t journal_cents = 0;            // the expected invoices
    std::string first_day, last_day;      // the days the export covers, as Sage writes them
    std::vector<std::string> notes;       // what the check could not look at

    bool all_match() const;
    // "{n} of {m} invoices verified, ${total} in Sage against ${total} in the journals".
    std::string total_line() const;
};

// The comparison of `sage` (the export's invoices) with `journals` (every journal's invoices).
// An invoice number held by several journals counts once, as the last of them holds it.
ImportVerification verify_import(const std::vector<BookedInvoice>& sage,
                                 const std::vector<BookedInvoice>& journals);

// Reads the export and the journals, then compares them. WrongFileType for an export that is
// none, an Error when a file cannot be read or the export holds no invoice.
ImportVerification verify_import_files(const std::filesystem::path& sage_export,
                                       const std::vector<std::filesystem::path>& journals);

// The two halves of it: the export's invoices (WrongFileType for an export that is none, an Error
// when it cannot be read or holds no invoice), then their comparison with the journals' files.
std::vector<BookedInvoice> read_export_to_check(const std::filesystem::path& sage_export);
ImportVerification verify_import_against(const std::vector<BookedInvoice>& sage,
                                         const std::vector<std::filesystem::path>& journals);

}  // namespace tallyport
