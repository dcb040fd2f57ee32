#pragma once
// What a validation report lists, in the words and order that the Validation Check dialog and
// the command line both show.
#include <string>
#include <vector>

#include "engine/validation/validation.h"

namespace tallyport {

struct IssueSection {
    std::string title;        // "Customers"
    std::string explanation;  // two lines: what does not match, and where to add it
    std::vector<std::string> entries;
};

// The report's non-empty lists in order: customers, products, tax locations.
std::vector<IssueSection> issue_sections(const ValidationReport& report);

// "The billing data contains 1 customer(s), 2 product ID(s) that weren't found in the mapping files."
std::string issue_summary_sentence(const ValidationReport& report);

}  // namespace tallyport
