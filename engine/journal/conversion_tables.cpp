/*
 * Translates cell values through fixed maps. Each map lookup checks that the cell is a text, then
 * searches with its characters unchanged. On a miss the functions differ: they give an empty text,
 * the cell itself or the default account.
 */
#include "engine/journal/conversion_tables.h"

namespace tallyport {

// NL maps to an empty text, so sage_uom gives the same result for it as for a code that is not a
// key.
const FixedTextMap UOM_MAPPING = {
    {"YDQ", "yard"},  {"/YQ/ + YDQ", "yard"}, {"EA", "<Each>"}, {"FOT", "foot"}, {"LBR", "pound"},
    {"ONZ", "Ounce"}, {"OZA", "Ounce"},       {"NL", ""},       {"HUR", "Hour"}, {"GLL", "<Each>"},
};

// One key starts with a small letter: w4000BFMPEL becomes W4000BFMPEL, while an ID already spelled
// W4000BFMPEL finds no key and passes through map_product_id as it is.
const FixedTextMap PRODUCT_ID_MAP = {
    {"9BAG GROUT", "9Bag Grout"},
    {"AIR KILL", "Air Kill"},
    {"CALCIUM", "Calcium"},
    {"CEMENT", "Cement"},
    {"COLOR", "Color"},
    {"CORROSION", "Corrosion"},
    {"CREDIT", "Credit"},
    {"DISCOUNT", "Discount"},
    {"FIBERS", "Fibers"},
    {"FIBERS 1.5", "Fibers 1.5"},
    {"FIBERSNOV", "FibersNov"},
    {"FUEL", "Fuel"},
    {"GATORBAR", "GatorBar"},
    {"GLEN7500", "Glen7500"},
    {"HOT WATER", "Hot water"},
    {"ICE", "Ice"},
    {"LABOR", "Labor"},
    {"LATE", "Late"},
    {"MASTERLIFE", "Masterlife"},
    {"MIDRANGE", "MidRange"},
    {"MONU MIX", "Monu Mix"},
    {"NIGHT LOADS", "Night Loads"},
    {"NSF FEE", "NSF Fee"},
    {"PEA GRAVEL", "Pea Gravel"},
    {"PUMP", "Pump"},
    {"RELEASE", "Release"},
    {"RENTAL", "Rental"},
    {"RENU", "Renu"},
    {"RETARDER", "Retarder"},
    {"RIVER ROCK", "River rock"},
    {"ROCK", "Rock"},
    {"SATURDAY", "Saturday"},
    {"SUPER", "Super"},
    {"SUPERSET", "Superset"},
    {"VMA LIQUID", "VMA Liquid"},
    {"WATER", "Water"},
    {"XSEED", "Xseed"},
    {"XYPEX", "Xypex"},
    {"w4000BFMPEL", "W4000BFMPEL"},
};

const std::map<std::string, int64_t, std::less<>> location_gl = {
    {"Marlowe Bend Plant 1", 401}, {"Marlowe Bend Plant 7", 401}, {"Pinecrest Plant", 402},
    {"Halden Plant", 403},         {"Kestrel Falls Plant", 400},  {"Ashford Plant", 401},
};

std::string sage_uom(const CellValue& code) {
    if (!code.is_text()) return {};
    auto it = UOM_MAPPING.find(code.as_text());
    return it == UOM_MAPPING.end() ? std::string() : it->second;
}

CellValue map_product_id(const CellValue& product_id) {
    if (!product_id.is_text()) return product_id;
    auto it = PRODUCT_ID_MAP.find(product_id.as_text());
    return it == PRODUCT_ID_MAP.end() ? product_id : CellValue::text(it->second);
}

// A result of 401 does not prove that the plant is a key: it is also the default.
int64_t plant_gl_account(const CellValue& location) {
    if (!location.is_text()) return DEFAULT_PLANT_GL;
    auto it = location_gl.find(location.as_text());
    return it == location_gl.end() ? DEFAULT_PLANT_GL : it->second;
}

// Both ends count. A plant account outside this range added to location_gl would need this test
// widened too.
bool is_plant_sales_account(int64_t account) { return account >= 400 && account <= 403; }

}  // namespace tallyport
