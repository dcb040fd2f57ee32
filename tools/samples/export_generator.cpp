/*
 * Turns a seed and a set of options into billing rows, one working day at a time. next() hands out
 * rows from a buffer and calls fill_next_day() when that is used up; it plans the day's orders,
 * sorts them by start, numbers the tickets across all of them and has emit_order() and add_row()
 * write the lines. The random choices draw on the one Prng in State, so the order of the draws is
 * part of the result: an added, dropped or moved draw can change the rows after it.
 */
#include "tools/samples/export_generator.h"

#include <algorithm>
#include <cmath>

#include "tools/samples/civil_date.h"
#include "tools/samples/order_plan.h"
#include "tools/samples/prng.h"

namespace tallyport::samples {
namespace {

constexpr int LAST_MINUTE_OF_DAY = 23 * 60 + 59;

double round_cents(double amount) { return std::round(amount * 100.0) / 100.0; }

// One ticket before it has a number; order is the index into the day's sorted plans, so a number
// given in dispatch order finds its way back to its order.
struct TicketSlot {
    size_t order;
    int index;  // within its order
    int minute;
};

bool is_winter(CivilDate date) { return date.month >= 11 || date.month <= 3; }

// How much of an extra product goes with one load of `yards`.
double extra_quantity(const Product& product, double yards, Prng& rng) {
    switch (product.role) {
        case ProductRole::PerYard:
        case ProductRole::Winter:
            if (product.uom == "ONZ" || product.uom == "OZA") return std::round(yards * 6.0);
            if (product.uom == "LBR") return round_cents(yards * 2.0);
            if (product.uom == "GLL") return round_cents(yards * 0.5);
            return yards;  // per yard, "/YQ/ + YDQ"
        case ProductRole::Fiber:
            return round_cents(yards * 1.5);
        case ProductRole::Hourly:
            // Half-unit steps: a draw of 5 gives 2.5. The load size plays no part from here down.
            return 0.5 * static_cast<double>(rng.between(4, 12));
        case ProductRole::Bagged:
            return static_cast<double>(rng.between(1, 6));
        case ProductRole::Occasional:
            return product.uom == "YDQ" ? 0.5 * static_cast<double>(rng.between(2, 10))
                                        : static_cast<double>(rng.between(1, 20));
        default:
            return 1.0;
    }
}

}  // namespace

struct ExportGenerator::State {
    ExportOptions options;
    Prng rng;
    CivilDate day;
    int days_done = 0;
    int64_t next_order;
    int64_t next_ticket;
    std::vector<ExportRow> rows;  // of the current day
    // The next row to hand out of the current day's rows, while emitted counts over all days for
    // max_rows.
    size_t position = 0;
    size_t emitted = 0;

    explicit State(const ExportOptions& o)
        : options(o), rng(o.seed), day(o.first_day), next_order(o.first_order), next_ticket(o.first_ticket) {}

    bool fill_next_day();
    void emit_order(const OrderPlan& plan, int64_t order, const std::vector<TicketSlot>& tickets,
                    const std::vector<int64_t>& numbers, const std::vector<bool>& voided);
    void add_row(const OrderPlan& plan, int64_t order, int64_t ticket, bool is_void, const Plant& plant,
                 DispatchTime when, const Product& product, double quantity, double unit_price);
};

void ExportGenerator::State::add_row(const OrderPlan& plan, int64_t order, int64_t ticket, bool is_void,
                                     const Plant& plant, DispatchTime when, const Product& product,
                                     double quantity, double unit_price) {
    ExportRow row;
    row.order = order;
    row.ticket = ticket;
    // A void ticket keeps its quantities and amounts; only the status tells it apart.
    row.status = is_void ? STATUS_VOID : STATUS_COMPLETE;
    // The row holds a view here, so what the plan points to has to outlive the rows; the plan
    // itself is gone once fill_next_day() returns.
    row.customer = plan.customer->name;
    row.dispatch = when;
    row.product_id = product.export_id;
    row.product_name = product.description;
    row.quantity = quantity;
    row.unit_of_measure = product.uom;
    row.unit_price = unit_price;
    // Each amount is rounded before the next one builds on it, so the total equals the sum of the
    // printed columns: 9.5 at 151.25 is 1436.875 and becomes 1436.88, and tax is taken on that.
    row.subtotal = round_cents(quantity * unit_price);
    if (!plan.tax_exempt) {
        row.state_tax = round_cents(row.subtotal * plan.town->state_rate);
        row.county_tax = round_cents(row.subtotal * plan.town->local_rate);
    }
    row.total = round_cents(row.subtotal + row.state_tax + row.county_tax);
    row.location = plant.name;
    row.address_1 = plan.address_1;
    row.address_2 = plan.address_2;
    row.city = plan.town->city;
    row.state = plan.town->state;
    row.zip = plan.town->zip;
    row.po = plan.po;
    row.project = plan.project;
    row.price_source = plan.price_source;
    row.sales_tax_basis = plan.tax_exempt ? BASIS_EXEMPT : BASIS_TAXABLE;
    rows.push_back(std::move(row));
}

void ExportGenerator::State::emit_order(const OrderPlan& plan, int64_t order,
                                        const std::vector<TicketSlot>& tickets,
                                        const std::vector<int64_t>& numbers,
                                        const std::vector<bool>& voided) {
    const bool saturday = weekday(day) == 6;
    const int count = static_cast<int>(tickets.size());
    for (int t = 0; t < count; ++t) {
        const TicketSlot& slot = tickets[static_cast<size_t>(t)];
        const int64_t ticket = numbers[static_cast<size_t>(t)];
        const bool is_void = voided[static_cast<size_t>(t)];
        const DispatchTime when{day, slot.minute / 60, slot.minute % 60};
        // Tickets at odd indexes come from the second plant if there is one, so the plants take
        // turns from the first ticket on.
        const Plant& plant = (plan.second_plant && t % 2 == 1) ? *plan.second_plant : *plan.plant;
        const double yards = t + 1 < count ? plan.full_load : plan.last_load;
        // With price_change_at at 2, tickets 0 and 1 keep the old price and ticket 2 onward costs
        // 4.00 more; zero means no change.
        const double mix_price =
            (plan.price_change_at > 0 && t >= plan.price_change_at) ? plan.mix_price + 4.0 : plan.mix_price;
        add_row(plan, order, ticket, is_void, plant, when, *plan.mix, yards, mix_price);
        for (const Product* extra : plan.per_ticket_extras)
            add_row(plan, order, ticket, is_void, plant, when, *extra, extra_quantity(*extra, yards, rng),
                    round_cents(extra->unit_price * plan.price_factor));
        if (saturday)
            add_row(plan, order, ticket, is_void, plant, when, *product_by_id("SATURDAY"), 1.0,
                    product_by_id("SATURDAY")->unit_price);
        // Minute 1019 is 16:59 and free of the charge, minute 1020 is 17:00 and bears it.
        if (when.hour >= 17)
            add_row(plan, order, ticket, is_void, plant, when, *product_by_id("NIGHT LOADS"), 1.0,
                    product_by_id("NIGHT LOADS")->unit_price);
        if (t == 0)
            for (const Product* extra : plan.first_ticket_extras)
                add_row(plan, order, ticket, is_void, plant, when, *extra, extra_quantity(*extra, yards, rng),
                        extra->unit_price);
        if (t + 1 == count && plan.credit)
            add_row(plan, order, ticket, is_void, plant, when, *plan.credit, 1.0, plan.credit->unit_price);
    }
}

bool ExportGenerator::State::fill_next_day() {
    rows.clear();
    position = 0;
    // The rows are already cleared, so next() keeps returning false once the days are used up.
    if (options.max_days > 0 && days_done >= options.max_days) return false;
    // Skipped after the limit check and without touching days_done, so a Sunday uses up no day.
    if (weekday(day) == 0) day = civil_from_days(days_from_civil(day) + 1);

    const bool saturday = weekday(day) == 6;
    // The default 30 gives a Saturday base of 7 with a spread of 2; the floor of 1 keeps small
    // settings from planning no orders.
    const int base = std::max(1, saturday ? options.orders_per_weekday / 4 : options.orders_per_weekday);
    const int spread = base / 3;
    const int order_count = std::max(1, base + static_cast<int>(rng.between(-spread, spread)));

    OrderContext context{day, is_winter(day), options.unmapped_town_rate, options.max_tickets_per_order};
    std::vector<OrderPlan> plans;
    plans.reserve(static_cast<size_t>(order_count));
    for (int i = 0; i < order_count; ++i) plans.push_back(plan_order(context, rng));
    // Orders are numbered as they are booked, which is roughly by their first dispatch.
    std::stable_sort(plans.begin(), plans.end(),
                     [](const OrderPlan& a, const OrderPlan& b) { return a.start_minute < b.start_minute; });

    // Tickets are printed in dispatch order across all orders, so a busy order's range holds
    // the tickets of others; now and then a number is spoilt at the plant and never billed.
    std::vector<std::vector<TicketSlot>> slots(plans.size());
    std::vector<TicketSlot> all;
    for (size_t o = 0; o < plans.size(); ++o)
        for (int t = 0; t < plans[o].tickets; ++t) {
            // Held at 23:59 so that a late order stays on its day.
            const int minute = std::min(LAST_MINUTE_OF_DAY, plans[o].start_minute + t * plans[o].interval);
            slots[o].push_back({o, t, minute});
            all.push_back({o, t, minute});
        }
    // Stability matters for equal minutes: tickets of one order held at 23:59 still get their
    // numbers in sequence.
    std::stable_sort(all.begin(), all.end(),
                     [](const TicketSlot& a, const TicketSlot& b) { return a.minute < b.minute; });
    std::vector<std::vector<int64_t>> numbers(plans.size());
    std::vector<std::vector<bool>> voided(plans.size());
    for (size_t o = 0; o < plans.size(); ++o) {
        numbers[o].resize(slots[o].size());
        voided[o].resize(slots[o].size());
    }
    // Tickets at 7:00 and 8:00 of one order and at 7:30 of another get 100048000, 100048002 and
    // 100048001 if none is spoilt.
    for (const TicketSlot& slot : all) {
        if (rng.chance(0.01)) ++next_ticket;
        numbers[slot.order][static_cast<size_t>(slot.index)] = next_ticket++;
        voided[slot.order][static_cast<size_t>(slot.index)] = rng.chance(options.void_rate);
    }

    for (size_t o = 0; o < plans.size(); ++o)
        emit_order(plans[o], next_order++, slots[o], numbers[o], voided[o]);

    ++days_done;
    day = civil_from_days(days_from_civil(day) + 1);
    return true;
}

ExportGenerator::ExportGenerator(const ExportOptions& options) : state_(std::make_unique<State>(options)) {}

// Defined here because unique_ptr needs the full State to delete it.
ExportGenerator::~ExportGenerator() = default;

bool ExportGenerator::next(ExportRow& row) {
    State& s = *state_;
    // The limit is checked per row, so an export may stop in the middle of a ticket.
    if (s.options.max_rows > 0 && s.emitted >= s.options.max_rows) return false;
    while (s.position >= s.rows.size())
        if (!s.fill_next_day()) return false;
    row = std::move(s.rows[s.position++]);
    ++s.emitted;
    return true;
}

std::vector<ExportRow> generate_export(const ExportOptions& options) {
    std::vector<ExportRow> rows;
    if (options.max_rows > 0) rows.reserve(options.max_rows);
    ExportGenerator generator(options);
    ExportRow row;
    while (generator.next(row)) rows.push_back(std::move(row));
    return rows;
}

// rows must be above zero, as zero means no limit and max_days is unset here.
std::vector<ExportRow> generate_export(size_t rows, uint64_t seed) {
    ExportOptions options;
    options.seed = seed;
    options.max_rows = rows;
    return generate_export(options);
}

}  // namespace tallyport::samples
