#pragma once
// One order as the dispatcher books it: who, from which plant, where to, which mix, how many
// loads and which extras go on the tickets.
#include <string>
#include <string_view>
#include <vector>

#include "tools/samples/export_generator.h"
#include "tools/samples/prng.h"
#include "tools/samples/sample_catalog.h"

namespace tallyport::samples {

struct OrderContext {
    CivilDate day;
    bool winter;
    double unmapped_town_rate;
    int max_tickets;
};

struct OrderPlan {
    const Customer* customer = nullptr;
    const Plant* plant = nullptr;
    const Plant* second_plant = nullptr;  // supplies every second load when the first is busy
    const Town* town = nullptr;           // of the delivery
    bool tax_exempt = false;
    std::string address_1, address_2, po, project, price_source;
    double price_factor = 1.0;
    const Product* mix = nullptr;
    double mix_price = 0;
    int price_change_at = 0;  // the ticket from which a revised price holds; 0 for none
    int tickets = 1;
    double full_load = 10.0;
    double last_load = 10.0;
    int start_minute = 0;
    int interval = 30;
    std::vector<const Product*> per_ticket_extras;
    std::vector<const Product*> first_ticket_extras;
    const Product* credit = nullptr;  // on the last ticket
};

OrderPlan plan_order(const OrderContext& context, Prng& rng);
// The product of this export ID; it must exist.
const Product* product_by_id(std::string_view export_id);

}  // namespace tallyport::samples
