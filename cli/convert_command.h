#pragma once
// The conversion of one billing export from the command line: validate, then the transform run.
#include <iosfwd>

#include "cli_options.h"

namespace tallyport::cli {

// Progress and errors go to `err`, the issues list and the results summary to `out`.
// Returns the exit code.
int run_convert_command(const ConvertOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tallyport::cli
