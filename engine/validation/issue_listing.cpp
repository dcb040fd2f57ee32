/*
 * Turns a validation report into text for people: issue_sections gives one titled section with its
 * entries for each non-empty list, and issue_summary_sentence gives a single sentence with the
 * counts. Both only read the report and test its lists in the same order, so sections and counts
 * line up.
 */
#include "engine/validation/issue_listing.h"

#include "engine/table/text_utils.h"

namespace tallyport {

std::vector<IssueSection> issue_sections(const ValidationReport& report) {
    std::vector<IssueSection> sections;
    if (!report.missing_customers.empty()) {
        // The reference points into the vector, so it may be used only until the next
        // emplace_back; each block therefore finishes its own section before another is added.
        IssueSection& s = sections.emplace_back();
        s.title = "Customers";
        s.explanation =
            "These customer names from CMD don't match any customer in Sage:\n"
            "Add them in Sage: Maintain → Customers/Prospects";
        for (const CellValue& c : report.missing_customers) s.entries.push_back(text_form(c));
    }
    if (!report.missing_products.empty()) {
        IssueSection& s = sections.emplace_back();
        s.title = "Products";
        s.explanation =
            "These product IDs from CMD don't match any item in Sage:\n"
            "Add them in Sage: Maintain → Inventory Items";
        // An ID "A1" named "Widget" becomes "A1  (Widget)"; the parentheses stay even when the
        // name has no text.
        for (const auto& [id, name] : report.missing_products)
            s.entries.push_back(text_form(id) + "  (" + text_form(name) + ")");
    }
    if (!report.missing_taxes.empty()) {
        IssueSection& s = sections.emplace_back();
        s.title = "Tax Locations";
        s.explanation =
            "These delivery City/State combinations aren't in the tax mapping.\n"
            "Go to 📁 Data > Edit Tax Mapping to add them.";
        for (const auto& [city, state] : report.missing_taxes)
            s.entries.push_back(text_form(city) + ", " + text_form(state));
    }
    return sections;
}

std::string issue_summary_sentence(const ValidationReport& report) {
    std::vector<std::string> counts;
    // A count of zero makes the condition false and adds no phrase: 2 customers, 0 products and 1
    // location give "2 customer(s), 1 delivery location(s)".
    if (const size_t n = report.missing_customers.size())
        counts.push_back(std::to_string(n) + " customer(s)");
    if (const size_t n = report.missing_products.size())
        counts.push_back(std::to_string(n) + " product ID(s)");
    if (const size_t n = report.missing_taxes.size())
        counts.push_back(std::to_string(n) + " delivery location(s)");
    return "The billing data contains " + join(counts, ", ") + " that weren't found in the mapping files.";
}

}  // namespace tallyport
