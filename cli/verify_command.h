#pragma once
// --verify: what Sage holds after an import, set against the journals.
#include <iosfwd>

#include "cli_options.h"

namespace tallyport::cli {

// The findings and the total line (or the JSON of them) to `out`, errors to `err`. Returns 0 when
// every journal invoice is in Sage once and alike, EXIT_IMPORT_DIFFERS when one is missing,
// doubled or different, EXIT_RUN_FAILED when a file cannot be read or is the wrong one.
int run_verify_command(const VerifyOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tallyport::cli
