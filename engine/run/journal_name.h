#pragma once
// The journal's dated file name, the free name in the export's folder, and the date range in words.
#include <filesystem>
#include <string>

#include "engine/table/cell_value.h"

namespace tallyport {

// "CMDtoSageBilling_01-05-25" for one day; "CMDtoSageBilling_01-05_to_01-09-25" for a range
// (the first day carries no year, also across a year end).
std::string journal_base_name(DateTime first, DateTime last);

// "January 05, 2025" for one day; "December 29 to January 02, 2026" for a range.
// English month names whatever the machine's locale.
std::string date_range_text(DateTime first, DateTime last);

// The first of "{base}.csv", "{base}_v2.csv", "{base}_v3.csv" ... that names no entry in `folder`.
std::string free_journal_name(const std::filesystem::path& folder, const std::string& base_name);
// The first name of that sequence after `taken` (a name of it) that names no entry in `folder`:
// the next try when another run claimed `taken` meanwhile.
std::string free_journal_name_after(const std::filesystem::path& folder, const std::string& base_name,
                                    const std::string& taken);

}  // namespace tallyport
