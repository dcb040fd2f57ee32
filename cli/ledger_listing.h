#pragma once
// The conversion ledger on the command line: the listing of tickets converted before, and
// --show-ledger.
#include <iosfwd>
#include <string>

#include "cli_options.h"
#include "data/already_converted.h"

namespace tallyport::cli {

// The block that names the export's tickets converted before and the journals that hold them.
std::string already_converted_text(const AlreadyConverted& found);

// --show-ledger: the ledger's journals as text or JSON on `out`. Returns the exit code.
int run_show_ledger(const ShowLedgerOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tallyport::cli
