#pragma once
// The payment terms of an invoice from the customer's discount settings.
#include <string>
#include <string_view>

#include "engine/table/cell_value.h"
#include "engine/table/data_table.h"

namespace tallyport {

struct OrderTerms {
    std::string discount_date;    // the empty text without a discount
    std::string displayed_terms;  // "Net 30 Days" or "{pct}% {days}, Net 30 Days"
};

// `customer` is the customer's record (empty when not found); `customer_name` and `order_text`
// only name the customer and order in an error: a Discount Percent that is a text, or Discount
// Days that are not a whole number while the percent is above 0.
OrderTerms order_terms(const RowRecord& customer, const CellValue& dispatch_date,
                       const CellValue& customer_name, std::string_view order_text);

}  // namespace tallyport
