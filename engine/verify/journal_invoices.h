#pragma once
// The invoices of a Sales Journal the program wrote, read back from the file as Sage took it.
#include <filesystem>
#include <vector>

#include "engine/verify/booked_invoice.h"

namespace tallyport {

// In file order, each with the journal's file name as its source. An Error when the file cannot
// be read or is no Sales Journal.
std::vector<BookedInvoice> read_journal_invoices(const std::filesystem::path& journal);

}  // namespace tallyport
