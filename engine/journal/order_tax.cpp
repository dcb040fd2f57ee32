#include "engine/journal/order_tax.h"

#include <algorithm>

#include "engine/journal/conversions.h"
#include "engine/journal/lookup_index.h"
#include "engine/table/error.h"
#include "engine/table/text_utils.h"

namespace tallyport {

bool is_tax_exempt(const CellValue& sales_tax_basis) {
    // No number or date reads "tax exempt", and an ASCII text keeps its length when lower-cased.
    // A trailing blank makes it a taxed order.
    if (!sales_tax_basis.is_text()) return false;
    const std::string_view text = sales_tax_basis.as_text();
    constexpr std::string_view EXEMPT = "tax exempt";
    if (text.size() != EXEMPT.size() &&
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return false;
    return to_lower(text) == EXEMPT;
}

OrderTax order_tax(const std::string& delivery_city, const std::string& delivery_state,
                   const CellValue& sales_tax_basis, const TaxIndex& taxes, std::string_view order_text) {
    const std::string state_key = to_upper(delivery_state);
    const bool wisconsin = state_key == "WI";
    const auto text = [](std::string_view t) { return CellValue::text(t); };

    OrderTax tax;
    tax.tax_gl = wisconsin ? 251 : 253;
    tax.exempt = is_tax_exempt(sales_tax_basis);
    const RowRecord& location = taxes.find(text(delivery_city), text(delivery_state));

    if (tax.exempt) {
        // The Sales Tax ID tests for Minnesota while the tax row tests for Wisconsin: an exempt
        // order in a third state gets "EXE WI" beside "Exempt Minnesota".
        tax.sales_tax_id = text(state_key == "MN" ? "MN EXE" : "EXE WI");
        tax.tax_row_1_desc = text(wisconsin ? "Exempt Wisconsin" : "Exempt Minnesota");
        tax.tax_row_1_agency = text(wisconsin ? "EXE WI" : "MN EXE");
        tax.tax_row_2_desc = text("");
        tax.tax_row_2_agency = text("");
        return tax;
    }

    // Without a location, and for a column the mapping lacks, the not-found values apply.
    tax.sales_tax_id = record_value(location, "Sage_Tax_ID", text(wisconsin ? "EXE WI" : "MN EXE"));
    tax.tax_row_1_desc = record_value(location, "Tax_Row_1_Description", text("Wisconsin State Sales Tax"));
    tax.tax_row_1_agency = record_value(location, "Tax_Row_1_Agency_ID", text("WI"));
    tax.tax_row_2_desc = record_value(location, "Tax_Row_2_Description", text(""));
    tax.tax_row_2_agency = record_value(location, "Tax_Row_2_Agency_ID", text(""));

    const CellValue count = record_value(location, "Tax_Row_Count", CellValue::integer(1));
    const auto whole = read_whole_number(count);
    if (!whole) {
        throw Error("Tax_Row_Count " +
                    (count.is_empty() ? std::string("(empty)") : "'" + text_form(count) + "'") + " for " +
                    tax_location_key(delivery_city) + ", " + state_key + " (order " +
                    std::string(order_text) + ") is not a whole number.");
    }
    tax.tax_row_count = *whole;
    return tax;
}

}  // namespace tallyport
