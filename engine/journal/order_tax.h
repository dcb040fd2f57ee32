#pragma once
// The sales-tax values of an invoice: its Sales Tax ID and one or two tax distribution rows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/journal/lookup_index.h"
#include "engine/table/cell_value.h"

namespace tallyport {

struct OrderTax {
    bool exempt = false;
    CellValue sales_tax_id;
    int64_t tax_row_count = 1;
    CellValue tax_row_1_desc, tax_row_2_desc;
    CellValue tax_row_1_agency, tax_row_2_agency;
    int64_t tax_gl = 253;

    // The invoice's tax rows: two only for a taxed order whose location asks for exactly two.
    size_t tax_rows() const { return tax_row_count == 2 && !exempt ? 2 : 1; }
};

// True when the order's "Sales Tax Basis" makes it exempt: exactly "tax exempt" in any case.
bool is_tax_exempt(const CellValue& sales_tax_basis);

// `delivery_city` and `delivery_state` are the order's trimmed City and State texts;
// `sales_tax_basis` the first row's "Sales Tax Basis" (empty when the export has none).
// An Error naming the location and order when a found location's Tax_Row_Count is not whole.
OrderTax order_tax(const std::string& delivery_city, const std::string& delivery_state,
                   const CellValue& sales_tax_basis, const TaxIndex& taxes, std::string_view order_text);

}  // namespace tallyport
