#pragma once
// The fixed tables of the conversion: unit-of-measure codes, product ID spellings and the
// plants' G/L sales accounts. Keys match exactly, case and blanks counting.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/table/cell_value.h"

namespace tallyport {

using FixedTextMap = std::map<std::string, std::string, std::less<>>;

// The export's unit-of-measure code to the Sage U/M ID.
extern const FixedTextMap UOM_MAPPING;
// The export's product ID to the item ID as Sage spells it.
extern const FixedTextMap PRODUCT_ID_MAP;
// The plant (the export's "Location") to its G/L sales account.
extern const std::map<std::string, int64_t, std::less<>> location_gl;

// The account of a plant not in location_gl, and of an empty location.
inline constexpr int64_t DEFAULT_PLANT_GL = 401;

// UOM_MAPPING of a value: the empty text for a code that is not a key, an empty value or a non-text.
std::string sage_uom(const CellValue& code);
// PRODUCT_ID_MAP of a value: a product ID that is not a key (or is not a text) maps to itself.
CellValue map_product_id(const CellValue& product_id);
// location_gl of a value: DEFAULT_PLANT_GL for any other location or an empty one.
int64_t plant_gl_account(const CellValue& location);
// True for the plants' own sales accounts (400 to 403), which an item follows its line's plant for.
bool is_plant_sales_account(int64_t account);

}  // namespace tallyport
