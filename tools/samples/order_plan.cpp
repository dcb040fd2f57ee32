/*
 * Builds one random but plausible order from the sample tables, driven by a seeded generator. The
 * customer is drawn first, since its kind and home town steer the plant, the mix, the number of
 * loads and the address; the chosen plant's county then guides the delivery town. Each draw
 * advances the shared generator, so adding, dropping or moving one changes what is drawn after it
 * for the same seed. The finished plan holds plain pointers into the tables and owns none of those
 * entries.
 */
#include "tools/samples/order_plan.h"

#include <array>
#include <cmath>

namespace tallyport::samples {
namespace {

// The pointers lead to the elements behind the span, not to copies, so they stay valid after the
// returned vector is gone, for as long as the table exists.
template <typename T, typename Keep>
std::vector<const T*> select(std::span<const T> items, Keep keep) {
    std::vector<const T*> chosen;
    for (const T& item : items)
        if (keep(item)) chosen.push_back(&item);
    return chosen;
}

// An empty list gives a null pointer and uses no draw; below() must not be called with 0.
template <typename T>
const T* pick_one(const std::vector<const T*>& items, Prng& rng) {
    return items.empty() ? nullptr : items[rng.below(items.size())];
}

const Customer* pick_customer(Prng& rng) {
    // Built once, with one weight per customer in table order, because the drawn index is used
    // directly on customers(). A kind whose case pushed nothing would shift the customers after
    // it. The weights add up to 131, so a given contractor comes up 5 times in 131 and a given
    // homeowner once.
    static const std::vector<int> weights = [] {
        std::vector<int> w;
        for (const Customer& c : customers()) {
            switch (c.kind) {
                case CustomerKind::Contractor:
                    w.push_back(5);
                    break;
                case CustomerKind::Builder:
                    w.push_back(4);
                    break;
                case CustomerKind::Public:
                    w.push_back(2);
                    break;
                case CustomerKind::Farm:
                    w.push_back(2);
                    break;
                case CustomerKind::Homeowner:
                    w.push_back(1);
                    break;
            }
        }
        return w;
    }();
    return &customers()[rng.weighted(weights)];
}

// These are export IDs and must match the product table exactly, case included, because plan_order
// reads the price of the product it looks up by them.
std::vector<std::string_view> mixes_for(CustomerKind kind) {
    switch (kind) {
        case CustomerKind::Contractor:
            return {"4000PSI", "4000 AIR", "3500 AIR", "4500HE", "5000PSI", "9BAG GROUT", "GLEN7500"};
        case CustomerKind::Builder:
            return {"3000PSI", "3500 AIR", "4000PSI", "4000 AIR"};
        case CustomerKind::Public:
            return {"4000 AIR", "w4000BFMPEL", "FLOWFILL", "5000PSI"};
        case CustomerKind::Farm:
            return {"4000PSI", "3500 AIR", "4000 AIR"};
        case CustomerKind::Homeowner:
            return {"3000PSI", "3500 AIR", "MONU MIX"};
    }
    return {"4000PSI"};
}

std::string project_for(const Customer& customer, const Town& town, Prng& rng) {
    static constexpr std::array<std::string_view, 6> CONTRACTOR{
        "Footings", "Basement Walls", "Shop Floor", "Parking Lot", "Curb and Gutter", "Retaining Wall"};
    static constexpr std::array<std::string_view, 5> BUILDER{"Garage Slab", "Lot Foundations", "Driveway",
                                                             "Townhome Phase 2", "Model Home"};
    static constexpr std::array<std::string_view, 5> PUBLIC{"Street Reconstruction", "Sidewalk Replacement",
                                                            "Culvert Headwall", "Bridge Deck", "Salt Shed"};
    static constexpr std::array<std::string_view, 4> FARM{"Grain Bin Pad", "Manure Pit", "Heifer Barn Floor",
                                                          "Machine Shed"};
    std::string_view feature;
    switch (customer.kind) {
        case CustomerKind::Contractor:
            feature = rng.pick<std::string_view>(CONTRACTOR);
            break;
        case CustomerKind::Builder:
            feature = rng.pick<std::string_view>(BUILDER);
            break;
        case CustomerKind::Public:
            feature = rng.pick<std::string_view>(PUBLIC);
            break;
        case CustomerKind::Farm:
            feature = rng.pick<std::string_view>(FARM);
            break;
        case CustomerKind::Homeowner:
            feature = "Patio";
            break;
    }
    return std::string(town.city) + " " + std::string(feature);
}

std::string street_address(const Customer& customer, Prng& rng) {
    static constexpr std::array<std::string_view, 12> STREETS{"Maple",   "Birch",  "Cedar Ridge", "Lakeview",
                                                              "Prairie", "Mill",   "Ridge",       "Hillcrest",
                                                              "Pine",    "Meadow", "Church",      "Commerce"};
    static constexpr std::array<std::string_view, 5> SUFFIXES{"Street", "Road", "Avenue", "Drive", "Lane"};
    if (customer.kind == CustomerKind::Farm) {
        const char road = static_cast<char>('A' + rng.below(26));
        std::string address = "N";  // built by appending: g++ 12 warns falsely on "literal" + string&&
        address += std::to_string(rng.between(1000, 9999)) + " County Road " + road;
        return address;
    }
    return std::to_string(rng.between(100, 9899)) + " " + std::string(rng.pick<std::string_view>(STREETS)) +
           " " + std::string(rng.pick<std::string_view>(SUFFIXES));
}

// The weights for 1 to 12 tickets add up to 100, and cutting the list at the limit rescales what
// remains: a homeowner, limited to 2, gets one ticket in 30 of 52 cases and two in 22. The lower
// bound of 1 keeps the span non-empty when the cap is 0 or less.
int ticket_count(CustomerKind kind, int cap, Prng& rng) {
    static constexpr std::array<int, 12> WEIGHTS{30, 22, 15, 10, 7, 5, 3, 2, 2, 2, 1, 1};
    int limit = kind == CustomerKind::Homeowner ? 2 : (kind == CustomerKind::Farm ? 5 : 12);
    limit = std::max(1, std::min(limit, cap));
    return 1 +
           static_cast<int>(rng.weighted(std::span<const int>(WEIGHTS.data(), static_cast<size_t>(limit))));
}

double money(double amount) { return std::round(amount * 100.0) / 100.0; }

}  // namespace

const Product* product_by_id(std::string_view export_id) {
    for (const Product& p : products())
        if (p.export_id == export_id) return &p;
    return nullptr;
}

OrderPlan plan_order(const OrderContext& context, Prng& rng) {
    OrderPlan plan;
    plan.customer = pick_customer(rng);
    const Customer& customer = *plan.customer;
    const Town* home = find_town(customer.city);
    const std::string_view area = home ? home->county : std::string_view("Tamarack");

    auto local_plants = select(plants(), [&](const Plant& p) { return p.area == area; });
    // The condition groups as (chance or empty), so one order in ten draws from all six plants,
    // local ones included. A Tamarack customer, with two local plants, gets one from elsewhere in
    // 0.1 * 4/6, about 7 percent.
    plan.plant = rng.chance(0.1) || local_plants.empty() ? &plants()[rng.below(plants().size())]
                                                         : pick_one(local_plants, rng);
    const std::string_view served = plan.plant->area;
    if (context.unmapped_town_rate > 0 && rng.chance(context.unmapped_town_rate)) {
        // No unmapped town lies in Brule or Cedar, so for plants there the draw falls back on the
        // whole unmapped list.
        auto nearby = select(unmapped_towns(), [&](const Town& t) { return t.county == served; });
        plan.town =
            nearby.empty() ? &unmapped_towns()[rng.below(unmapped_towns().size())] : pick_one(nearby, rng);
    } else if (home && home->county == served && rng.chance(0.5)) {
        // The draw below can hit the home town again. With four mapped towns in each county, home
        // wins 0.5 + 0.5 / 4, or 62.5 percent, when the plant serves its county.
        plan.town = home;
    } else {
        // Each plant's county needs at least one mapped town, or this would be null and
        // project_for could not read the city.
        plan.town = pick_one(select(towns(), [&](const Town& t) { return t.county == served; }), rng);
    }
    plan.tax_exempt = customer.tax_exempt;

    plan.address_1 = street_address(customer, rng);
    if (rng.chance(0.15)) plan.address_2 = "Lot " + std::to_string(rng.between(1, 60));
    // One roll decides three ways: 25 percent a plain number, 30 percent a PO- number, 45 percent
    // left empty.
    const double po_roll = rng.unit();
    if (po_roll < 0.25)
        plan.po = std::to_string(rng.between(10000, 99999));
    else if (po_roll < 0.55)
        plan.po = "PO-" + std::to_string(rng.between(1000, 9999));
    if (customer.kind != CustomerKind::Homeowner && rng.chance(0.55))
        plan.project = project_for(customer, *plan.town, rng);

    const double source_roll = rng.unit();
    if (source_roll < 0.5) {
        plan.price_source = "Price List";
    } else if (source_roll < 0.8) {
        plan.price_source = "Customer Price";
        plan.price_factor = 0.97;
    } else {
        plan.price_source = "Quote Q-" + std::to_string(rng.between(1000, 9999));
        plan.price_factor = 0.95;
    }

    const auto mixes = mixes_for(customer.kind);
    plan.mix = product_by_id(mixes[rng.below(mixes.size())]);
    // For example, 139.00 at a factor of 0.97 is booked as 134.83.
    plan.mix_price = money(plan.mix->unit_price * plan.price_factor);
    plan.tickets = ticket_count(customer.kind, context.max_tickets, rng);
    // A homeowner's single load runs from 1.5 to 6 in quarter steps, a draw of 13 giving 3.25, and
    // sets both sizes. Otherwise full loads stay at 10 and the last varies from 1 to 10.
    if (plan.tickets == 1 && customer.kind == CustomerKind::Homeowner)
        plan.full_load = plan.last_load = 0.25 * static_cast<double>(rng.between(6, 24));
    else
        plan.last_load = 0.25 * static_cast<double>(rng.between(4, 40));
    // With 5 tickets the revised price starts at ticket 4. Requiring three keeps the change at
    // ticket 2 or later, so the first ticket still has the old price.
    if (plan.tickets >= 3 && rng.chance(0.02)) plan.price_change_at = plan.tickets - 1;
    if (plan.tickets >= 4 && rng.chance(0.04)) {
        // Comparing addresses works because plan.plant points into this same table.
        auto others = select(plants(), [&](const Plant& p) { return &p != plan.plant; });
        plan.second_plant = pick_one(others, rng);
    }

    // Counted in minutes from midnight: 17:30 to 19:00 for the rare late start, otherwise 6:00 to
    // 14:30.
    plan.start_minute = rng.chance(0.03) ? static_cast<int>(rng.between(17 * 60 + 30, 19 * 60))
                                         : static_cast<int>(rng.between(6 * 60, 14 * 60 + 30));
    plan.interval = static_cast<int>(rng.between(15, 45));

    // Each role asked for below needs at least one product, since a null from pick_one would be
    // stored among the extras.
    auto by_role = [](ProductRole role) {
        return select(products(), [role](const Product& p) { return p.role == role; });
    };
    if (rng.chance(0.85)) plan.per_ticket_extras.push_back(product_by_id("FUEL"));
    if (rng.chance(0.35)) plan.per_ticket_extras.push_back(pick_one(by_role(ProductRole::PerYard), rng));
    if (rng.chance(0.2)) plan.per_ticket_extras.push_back(pick_one(by_role(ProductRole::Fiber), rng));
    if (rng.chance(context.winter ? 0.6 : 0.08))
        plan.per_ticket_extras.push_back(pick_one(by_role(ProductRole::Winter), rng));
    if (rng.chance(0.12)) plan.first_ticket_extras.push_back(product_by_id("PUMP"));
    if (rng.chance(0.04)) plan.first_ticket_extras.push_back(product_by_id("LABOR"));
    if (rng.chance(0.06)) {
        // Merged before the draw, so the eleven occasional and two bagged products each have a
        // chance of 1 in 13.
        auto occasional = by_role(ProductRole::Occasional);
        for (const Product* p : by_role(ProductRole::Bagged)) occasional.push_back(p);
        plan.first_ticket_extras.push_back(pick_one(occasional, rng));
    }
    if (rng.chance(0.02)) plan.credit = pick_one(by_role(ProductRole::Credit), rng);
    return plan;
}

}  // namespace tallyport::samples
