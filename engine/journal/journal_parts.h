#pragma once
// The orders of an export converted in parts on several threads. Each part holds its own rows
// and checks them against Sage's limits; the parts are joined in order once all are done, so
// the journal, its issues, the progress texts and the error are those of converting the
// orders one after the other.
#include <functional>
#include <string>
#include <vector>

#include "engine/csv/held_rows.h"
#include "engine/journal/journal_rows.h"
#include "engine/journal/sage_field_limits.h"

namespace tallyport {

// The progress text given before the `processed`-th of `total` orders, when there is one.
bool has_order_progress_text(size_t processed);
std::string order_progress_text(size_t processed, size_t total);

// The parts chosen for a number of orders: one for few orders, more for many.
size_t order_part_count(size_t orders);

// Appends the journal rows of `orders` (in their order; the n-th has Transaction Number n) to
// `journal` and hands them to `check`. `report` is called on the calling thread only. The
// error of the earliest order that fails is thrown, after the progress texts up to that order.
void convert_orders_in_parts(const DataTable& cmd, const ExportColumns& columns, const OrderGroups& orders,
                             const MasterData& master, const std::function<void(const std::string&)>& report,
                             size_t parts, HeldRows& journal, SageFieldCheck& check);

}  // namespace tallyport
