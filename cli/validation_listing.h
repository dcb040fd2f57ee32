#pragma once
// The validation issues of an export as text, in the words and order of the Validation Check
// dialog.
#include <string>

#include "engine/validation/validation.h"

namespace tallyport::cli {

std::string validation_issues_text(const ValidationReport& report);

}  // namespace tallyport::cli
