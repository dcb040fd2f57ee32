/*
 * Builds one string from a validation report: a heading and a summary sentence, then for each
 * section its title with the entry count, its explanation and one bulleted line per entry.
 */
#include "validation_listing.h"

#include "engine/validation/issue_listing.h"

namespace tallyport::cli {

std::string validation_issues_text(const ValidationReport& report) {
    std::string out = "⚠️ Hold On - Some Items Not Found\n\n" + issue_summary_sentence(report) + "\n";
    for (const IssueSection& section : issue_sections(report)) {
        out += "\n" + section.title + " (" + std::to_string(section.entries.size()) + ")\n" +
               section.explanation + "\n";
        for (const std::string& entry : section.entries) out += "  • " + entry + "\n";
    }
    return out;
}

}  // namespace tallyport::cli
