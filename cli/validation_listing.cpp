#include "validation_listing.h"

#include <vector>

#include "engine/table/text_utils.h"

namespace tallyport::cli {
namespace {

void add_section(std::string& out, const std::string& title, const std::string& explanation,
                 const std::vector<std::string>& entries) {
    if (entries.empty()) return;
    out += "\n" + title + " (" + std::to_string(entries.size()) + ")\n" + explanation + "\n";
    for (const std::string& entry : entries) out += "  • " + entry + "\n";
}

}  // namespace

std::string validation_issues_text(const ValidationReport& report) {
    std::vector<std::string> customers, products, locations;
    for (const CellValue& c : report.missing_customers) customers.push_back(text_form(c));
    for (const auto& [id, name] : report.missing_products)
        products.push_back(text_form(id) + "  (" + text_form(name) + ")");
    for (const auto& [city, state] : report.missing_taxes)
        locations.push_back(text_form(city) + ", " + text_form(state));

    std::vector<std::string> counts;
    if (!customers.empty()) counts.push_back(std::to_string(customers.size()) + " customer(s)");
    if (!products.empty()) counts.push_back(std::to_string(products.size()) + " product ID(s)");
    if (!locations.empty()) counts.push_back(std::to_string(locations.size()) + " delivery location(s)");

    std::string out = "⚠️ Hold On - Some Items Not Found\n\nThe billing data contains " +
                      join(counts, ", ") + " that weren't found in the mapping files.\n";
    add_section(out, "Customers",
                "These customer names from CMD don't match any customer in Sage:\n"
                "Add them in Sage: Maintain → Customers/Prospects",
                customers);
    add_section(out, "Products",
                "These product IDs from CMD don't match any item in Sage:\n"
                "Add them in Sage: Maintain → Inventory Items",
                products);
    add_section(out, "Tax Locations",
                "These delivery City/State combinations aren't in the tax mapping.\n"
                "Go to 📁 Data > Edit Tax Mapping to add them.",
                locations);
    return out;
}

}  // namespace tallyport::cli
