/*
 * Works out the discount date and the displayed terms from a customer's discount percent and days.
 * Both default to 0, so an unknown customer gets plain 30-day terms, and the settings are checked
 * only as far as the result depends on them.
 */
#include "engine/journal/order_terms.h"

#include "engine/journal/conversions.h"
#include "engine/journal/lookup_index.h"
#include "engine/table/error.h"
#include "engine/table/number_text.h"
#include "engine/table/table_ops.h"

namespace tallyport {

namespace {

// A zero becomes the integer 0; anything else, empty included, stays as it is.
CellValue zero_as_integer(CellValue v) {
    // A real 0.0 and an integer 0 are thus treated alike from here on.
    if ((v.is_integer() && v.as_integer() == 0) || (v.is_real() && v.as_real() == 0.0))
        return CellValue::integer(0);
    return v;
}

std::string shown(const CellValue& v) { return v.is_empty() ? "(empty)" : "'" + text_form(v) + "'"; }

}  // namespace

OrderTerms order_terms(const RowRecord& customer, const CellValue& dispatch_date,
                       const CellValue& customer_name, std::string_view order_text) {
    const CellValue pct = zero_as_integer(record_value(customer, "Discount Percent", CellValue::integer(0)));
    const CellValue days = zero_as_integer(record_value(customer, "Discount Days", CellValue::integer(0)));
    const std::string whose =
        "customer '" + text_form(customer_name) + "' (order " + std::string(order_text) + ")";

    if (!pct.is_empty() && !pct.is_number())
        throw Error("Discount Percent " + shown(pct) + " of " + whose + " is not a number.");
    // Written as "not above 0" so that NaN, like an empty, zero or negative percent, means no
    // discount. Days are not looked at in that case.
    if (!pct.is_number() || !(pct.as_double() > 0)) return {"", "Net 30 Days"};

    const auto whole_pct = to_whole_number(pct);
    if (!whole_pct)
        throw Error("Discount Percent " + shown(pct) + " of " + whose + " is not a usable number.");
    const auto whole_days = read_whole_number(days);
    if (!whole_days) throw Error("Discount Days " + shown(days) + " of " + whose + " is not a whole number.");

    // A percent of 2 and 10 days give the dispatch date plus 10 days and "2% 10, Net 30 Days".
    return {add_days_to_date(dispatch_date, days),
            std::to_string(*whole_pct) + "% " + std::to_string(*whole_days) + ", Net 30 Days"};
}

}  // namespace tallyport
