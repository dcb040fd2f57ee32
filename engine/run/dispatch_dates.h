#pragma once
// The span of an export's "Dispatch Date" column: what the journal's name, the run's date range
// and the drop zone's date line are made of.
#include <optional>

#include "engine/table/cell_value.h"
#include "engine/table/data_table.h"

namespace tallyport {

struct DateSpan {
    DateTime first, last;
};

// Earliest and latest Dispatch Date that reads as a date; none without the column or without
// such a date.
std::optional<DateSpan> dispatch_dates(const DataTable& export_rows);

}  // namespace tallyport
