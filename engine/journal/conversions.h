#pragma once
// The field conversions of the journal: Sage dates, fallbacks for empty cells, invoice numbers
// from ticket ranges, the ticket summary, and the master-data lookups. Stateless.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/table/cell_value.h"
#include "engine/table/data_table.h"

namespace tallyport {

// Month/day/two-digit year without leading zeros: 2024-03-05 gives 3/5/24.
std::string sage_date(DateTime date);

// The Sage date of a "Dispatch Date": the empty text for an empty value, the value's own text
// when it is no date.
std::string format_date(const CellValue& value);

// The Sage date `days` days after `date` (a real is cut toward zero); the empty text for an
// empty date, zero or empty days, or anything that cannot be read.
std::string add_days_to_date(const CellValue& date, const CellValue& days);

// The value, or the fallback when it is empty (only empty: 0 stays 0).
CellValue safe_val(const CellValue& value, const CellValue& fallback = CellValue::text(""));

// The invoice number of a ticket range: the first ticket, a hyphen and what the last one has
// after the characters the two share from the start (100000555, 100000556 give 100000555-6).
std::string abbreviate_ticket_range(const CellValue& first, const CellValue& last);

// The condensed ticket summary of an order ("77 3", "77 2 556", "77 3/11").
// `ticket_nums` are the order's tickets as whole numbers, ascending; duplicates count.
std::string get_ticket_detail(const CellValue& order_id, const std::vector<int64_t>& ticket_nums);

// A whole number from a number (cut toward zero) or from a text that reads as a whole number
// (blanks around it allowed, no point or exponent); nothing otherwise, nor for non-finite reals.
std::optional<int64_t> read_whole_number(const CellValue& value);

// The first customer whose "Customer Name" equals the name exactly; the empty record when none.
// An Error when the list has no "Customer Name" column (not for an empty name).
RowRecord lookup_customer(const CellValue& name, const DataTable& customers);

// The first tax location whose City and State match without regard to case or surrounding
// blanks; the empty record when none or when the city or state is empty.
// An Error when the mapping lacks a "City" or "State" column or one of them holds no text.
RowRecord lookup_tax(const CellValue& city, const CellValue& state, const DataTable& tax_mapping);

// The G/L sales account of a product line: the item's own account, or the line's plant account
// when the item is unknown, has none, or names a plant account (400 to 403).
// `items` may be null (no item list). An Error when an item list without "Item ID" is searched.
int64_t get_gl_account(const CellValue& product_id, const CellValue& location, const DataTable* items);

}  // namespace tallyport
