/*
 * Searches for a small export to demonstrate with: rows are generated from seed 1 upwards, and the
 * first set that meets every requirement is returned.
 */
#include "tools/samples/demo_sample.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "tools/samples/sample_catalog.h"

namespace tallyport::samples {
namespace {

ExportOptions demo_options(uint64_t seed) {
    ExportOptions options;
    options.seed = seed;
    options.first_day = {2024, 10, 15};  // a Tuesday: three weekdays of one week
    options.max_days = 3;
    options.orders_per_weekday = 4;
    options.max_tickets_per_order = 4;
    options.void_rate = 0.08;
    options.unmapped_town_rate = 0.0;
    return options;
}

}  // namespace

// Returns the first requirement that is not met, worded as what is wanted, or an empty string when
// the rows will do.
std::string demo_sample_shortfall(const std::vector<ExportRow>& rows) {
    if (rows.size() < 34 || rows.size() > 46) return "about forty rows";
    std::map<int64_t, std::set<int64_t>> live_tickets;
    std::set<int64_t> orders, void_tickets;
    std::set<std::string_view> plants_used;
    int exempt_orders = 0;
    bool minnesota = false, two_row_tax = false;
    for (const ExportRow& r : rows) {
        // Later lookups of the same town are dereferenced unchecked and rely on this return.
        if (!find_town(r.city) || find_town(r.city)->sage_tax_id.empty()) return "known towns only";
        // insert succeeds only on an order's first row, so an order of several rows is counted
        // once.
        if (orders.insert(r.order).second) {
            if (r.sales_tax_basis == BASIS_EXEMPT) ++exempt_orders;
            minnesota |= r.state == "MN";
            two_row_tax |= r.sales_tax_basis != BASIS_EXEMPT && find_town(r.city)->tax_rows == 2;
        }
        plants_used.insert(r.location);
        if (r.status == STATUS_VOID)
            void_tickets.insert(r.ticket);
        else
            live_tickets[r.order].insert(r.ticket);
    }
    if (orders.size() < 11 || orders.size() > 13) return "about twelve orders";
    if (void_tickets.size() != 2) return "two voided tickets";
    // An order enters live_tickets only through a row that is not void, so a smaller count means
    // some order is void throughout.
    if (live_tickets.size() != orders.size()) return "no order voided whole";
    if (exempt_orders != 1) return "one tax-exempt order";
    if (plants_used.size() < 4) return "several plants";
    if (!minnesota || !two_row_tax) return "Minnesota and two-row tax locations";
    // Live tickets 101, 102 and 104 span 4 numbers but are only 3, so they have a gap. Voided
    // numbers are left out, so voiding a middle ticket makes one.
    const bool gap = std::any_of(live_tickets.begin(), live_tickets.end(), [](const auto& entry) {
        const std::set<int64_t>& t = entry.second;
        return t.size() >= 2 && *t.rbegin() - *t.begin() + 1 > static_cast<int64_t>(t.size());
    });
    if (!gap) return "a gap in a ticket range";
    return "";
}

std::vector<ExportRow> make_demo_sample() {
    for (uint64_t seed = 1; seed < 100000; ++seed) {
        std::vector<ExportRow> rows = generate_export(demo_options(seed));
        if (demo_sample_shortfall(rows).empty()) return rows;
    }
    // Reached only after 99999 seeds have failed.
    throw std::runtime_error("no seed gives a sample that shows every path");
}

}  // namespace tallyport::samples
