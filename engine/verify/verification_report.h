#pragma once
// The check of an import as a report the bookkeeper keeps: one line per finding, differences
// first, then the total line they sign off.
#include <filesystem>
#include <string>

#include "engine/table/data_table.h"
#include "engine/verify/import_verification.h"

namespace tallyport {

// Columns "Finding", "Invoice/CM #", "Customer ID", "Date", "Journal", "Detail"; after the
// findings a row with the total line in "Detail", then a row per note.
DataTable verification_report_table(const ImportVerification& result);

// Written whole through a temporary file in the same folder. With `replace` a file of that name
// is replaced (the user chose it); otherwise one that appeared meanwhile is never replaced: an
// Error says so.
void save_verification_report(const ImportVerification& result, const std::filesystem::path& file,
                              bool replace);

}  // namespace tallyport
