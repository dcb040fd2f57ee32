/*
 * Scans the column once in any row order, skipping cells that do not read as a date and widening
 * the span as needed.
 */
#include "engine/run/dispatch_dates.h"

#include "engine/table/date_parse.h"

namespace tallyport {

std::optional<DateSpan> dispatch_dates(const DataTable& export_rows) {
    const size_t* column = export_rows.find_column("Dispatch Date");
    if (!column) return std::nullopt;
    std::optional<DateSpan> span;
    for (size_t r = 0; r < export_rows.row_count(); ++r) {
        const std::optional<DateTime> when = to_date_time(export_rows.at(r, *column));
        if (!when) continue;
        if (!span) {
            // The first date found is both ends, so a single date gives a span of equal ends.
            span = DateSpan{*when, *when};
        } else {
            if (*when < span->first) span->first = *when;
            if (*when > span->last) span->last = *when;
        }
    }
    return span;
}

}  // namespace tallyport
