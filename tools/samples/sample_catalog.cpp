/*
 * Holds the sample world as constant tables and hands them out as read-only views. The tables
 * refer to each other by text alone: a customer's city names a town, and a town's county is
 * matched against a plant's area, so a misspelling compiles but breaks the link. The order planner
 * filters and draws from the views and keeps pointers to single entries, which stay valid because
 * the tables last as long as the program and never change. Row order matters as well: draws go by
 * index, so moving or inserting a row changes what a given seed produces.
 */
#include "tools/samples/sample_catalog.h"

#include <array>

namespace tallyport::samples {
namespace {

// The area must equal the county text in the town table, since plan_order compares the two to find
// local plants and delivery towns. Tamarack has two plants and the other counties one each, so a
// Brule customer's local draw can only give the Pinecrest Plant. A plant in a new county needs
// mapped towns there too, or plan_order finds no place to deliver to.
constexpr std::array PLANTS{
    Plant{"Marlowe Bend Plant 1", "Tamarack"}, Plant{"Marlowe Bend Plant 7", "Tamarack"},
    Plant{"Pinecrest Plant", "Brule"},         Plant{"Halden Plant", "Cedar"},
    Plant{"Kestrel Falls Plant", "Kettle"},    Plant{"Ashford Plant", "Wapsi"},
};

constexpr double WI_STATE = 0.05, WI_COUNTY = 0.005, MN_STATE = 0.06875;

// Wisconsin books state and county tax on two rows; Minnesota has one row unless the town or
// county levies a local tax of its own.
#define WI_TOWN(zip, city, county, id, agency)                                                         \
    Town {                                                                                             \
        zip, city, "WI", county, id, 2, "Wisconsin State Sales Tax", county " County Sales Tax", "WI", \
            agency, WI_STATE, WI_COUNTY                                                                \
    }
// The second row's description and agency stay blank and its rate is 0.0, so adding both rates
// still gives the right total for a one-row town. Such towns share the tax ID MN, which therefore
// does not identify a town. The values are matched to the fields of Town by position, so their
// order must follow the struct.
#define MN_STATE_ONLY(zip, city, county) \
    Town { zip, city, "MN", county, "MN", 1, "Minnesota State Sales Tax", "", "MN", "", MN_STATE, 0.0 }
// The caller supplies the second description in full, because the local tax may belong to a city,
// a county or a transit levy; the Wisconsin macro can derive it from the county name, which has to
// be a string literal for that. Cedar Bluff, at 0.06875 plus 0.0025, pays 68.75 and 2.50 on
// 1000.00.
#define MN_LOCAL(zip, city, county, id, description, agency, rate)                                        \
    Town {                                                                                                \
        zip, city, "MN", county, id, 2, "Minnesota State Sales Tax", description, "MN", agency, MN_STATE, \
            rate                                                                                          \
    }

// Four towns for each of the five counties that have a plant. City names must be unique, because
// find_town stops at the first match. Tax IDs need not be: the four Tamarack towns share WI TAM,
// while in Cedar the ID depends on the town, with MN HALD for Halden, MN CEDAR for Cedar Bluff and
// plain MN for the two between them. A tax ID can thus stand for several towns, and a county for
// several tax IDs.
constexpr std::array TOWNS{
    WI_TOWN(54612, "Marlowe Bend", "Tamarack", "WI TAM", "TAMCO"),
    WI_TOWN(54613, "North Marlowe", "Tamarack", "WI TAM", "TAMCO"),
    WI_TOWN(54614, "Elk Hollow", "Tamarack", "WI TAM", "TAMCO"),
    WI_TOWN(54618, "Dunmore", "Tamarack", "WI TAM", "TAMCO"),
    WI_TOWN(54837, "Pinecrest", "Brule", "WI BRU", "BRULECO"),
    WI_TOWN(54840, "Cold Spring Mills", "Brule", "WI BRU", "BRULECO"),
    WI_TOWN(54843, "Larkin", "Brule", "WI BRU", "BRULECO"),
    WI_TOWN(54846, "Otter Rapids", "Brule", "WI BRU", "BRULECO"),
    WI_TOWN(54020, "Kestrel Falls", "Kettle", "WI KET", "KETTLECO"),
    WI_TOWN(54022, "Renner", "Kettle", "WI KET", "KETTLECO"),
    WI_TOWN(54025, "Glass Lake", "Kettle", "WI KET", "KETTLECO"),
    WI_TOWN(54027, "West Kestrel", "Kettle", "WI KET", "KETTLECO"),
    MN_LOCAL(55031, "Halden", "Cedar", "MN HALD", "Halden City Sales Tax", "HALDEN", 0.005),
    MN_STATE_ONLY(55033, "Norby", "Cedar"),
    MN_STATE_ONLY(55036, "Vinje", "Cedar"),
    MN_LOCAL(55038, "Cedar Bluff", "Cedar", "MN CEDAR", "Cedar County Transit Tax", "CEDARCO", 0.0025),
    MN_LOCAL(55912, "Ashford", "Wapsi", "MN WAPSI", "Wapsi County Sales Tax", "WAPSICO", 0.005),
    MN_LOCAL(55915, "Tenney", "Wapsi", "MN WAPSI", "Wapsi County Sales Tax", "WAPSICO", 0.005),
    MN_STATE_ONLY(55917, "Brekke Lake", "Wapsi"),
    MN_STATE_ONLY(55919, "Lund", "Wapsi"),
};

// Kept apart from the main table so that plan_order can draw these places at a rate of their own.
// They still carry a county and tax rates: Oak Valley has two tax rows at 0.05 and 0.005,
// Grindstone one at 0.06875. At least one entry must remain, because the fallback draw takes an
// index below the size of this list. A town that gains a mapping belongs in the table above, not
// in both.
constexpr std::array UNMAPPED_TOWNS{
    WI_TOWN(54650, "Oak Valley", "Tamarack", "", ""),
    WI_TOWN(54029, "Sorensen Corners", "Kettle", "", ""),
    MN_STATE_ONLY(55921, "Grindstone", "Wapsi"),
};

#undef WI_TOWN
#undef MN_STATE_ONLY
#undef MN_LOCAL

using K = CustomerKind;
// The city must be spelled as in the town tables, since it decides the home county and so the
// usual plant. The kind sets how often a customer is drawn, its mixes, its ticket limit, its
// project names and its address style. Exemption is a separate flag and cannot be derived from the
// kind: the public bodies all have it, but so do the two churches, which count as homeowners,
// while the cash sale entry of that kind does not. The two numbers before the flag are discount
// percent and days, both 0 where there is no discount.
constexpr std::array CUSTOMERS{
    Customer{"AND001", "Andersen Concrete Construction", K::Contractor, "Erik", "Andersen", "1420 Mill Road",
             "Marlowe Bend", 2, 10, false},
    Customer{"BLU002", "Bluestem Builders LLC", K::Builder, "Dana", "Kowalski", "88 Prairie View Dr",
             "Elk Hollow", 0, 0, false},
    Customer{"BRU003", "Brule County Highway Dept", K::Public, "Mark", "Thorsen", "200 Courthouse Sq",
             "Pinecrest", 0, 0, true},
    Customer{"CAS004", "Cash Sale - Marlowe Bend", K::Homeowner, "", "", "511 River Street", "Marlowe Bend",
             0, 0, false},
    Customer{"CED005", "Cedar Bluff Township", K::Public, "Linda", "Voss", "16 Township Hall Rd",
             "Cedar Bluff", 0, 0, true},
    Customer{"CIT006", "City of Marlowe Bend", K::Public, "Paul", "Rasmussen", "100 Main Street",
             "Marlowe Bend", 0, 0, true},
    Customer{"COL007", "Cold Spring Excavating", K::Contractor, "Jim", "Halvorsen", "7 Quarry Lane",
             "Cold Spring Mills", 1, 15, false},
    Customer{"DAH008", "Dahlström Homes", K::Builder, "Karin", "Dahlström", "312 Birch Ave", "Halden", 0, 0,
             false},
    Customer{"DUN009", "Dunmore Farm Supply", K::Farm, "Gary", "Pech", "N4410 County Rd K", "Dunmore", 0, 0,
             false},
    Customer{"ELK010", "Elk Hollow School District", K::Public, "Susan", "Marek", "400 School Street",
             "Elk Hollow", 0, 0, true},
    Customer{"FOX011", "Fox & Sons Masonry", K::Contractor, "Robert", "Fox", "29 Kiln Road", "Kestrel Falls",
             2, 10, false},
    Customer{"GLA012", "Glass Lake Marine & Docks", K::Contractor, "Tom", "Brenner", "1 Harbor Point",
             "Glass Lake", 0, 0, false},
    Customer{"GRA013", "Granite Ridge Foundations", K::Contractor, "Mike", "Lindgren", "5601 Industrial Pkwy",
             "Kestrel Falls", 2, 10, false},
    Customer{"HAL014", "Halden Public Works", K::Public, "Ann", "Solberg", "12 Civic Center Dr", "Halden", 0,
             0, true},
    Customer{"HAR015", "Hartwig Flatwork Inc", K::Contractor, "Steve", "Hartwig", "980 Commerce St",
             "Ashford", 1.5, 10, false},
    Customer{"IRO016", "Iron Range Steel Erectors", K::Contractor, "Dave", "Maki", "44 Foundry Ave", "Tenney",
             0, 0, false},
    Customer{"JEN017", "Jensen Dairy Farms", K::Farm, "Nils", "Jensen", "W2210 Hwy 35", "Renner", 0, 0,
             false},
    Customer{"KES018", "Kestrel Falls Parks & Rec", K::Public, "Beth", "Ulland", "300 Lakeshore Dr",
             "Kestrel Falls", 0, 0, true},
    Customer{"KOW019", "Kowalczyk Construction", K::Contractor, "Adam", "Kowalczyk", "218 Oak Street",
             "North Marlowe", 2, 10, false},
    Customer{"LAR020", "Larkin Lumber & Supply", K::Builder, "Joe", "Nowak", "65 Depot Street", "Larkin", 0,
             0, false},
    Customer{"LUN021", "Lund Ag Services", K::Farm, "Ole", "Bakke", "3300 Grain Elevator Rd", "Lund", 0, 0,
             false},
    Customer{"MAR022", "Marlowe Bend Ready Homes", K::Builder, "Chris", "Peters", "1500 Sunset Blvd",
             "Marlowe Bend", 0, 0, false},
    Customer{"MID023", "Midwest Decorative Concrete", K::Contractor, "Tara", "Olson", "77 Stamp Court",
             "Norby", 2, 15, false},
    Customer{"NOR024", "Norby Township", K::Public, "Frank", "Lie", "1 Town Hall Road", "Norby", 0, 0, true},
    Customer{"NTH025", "Northwoods Pole Buildings", K::Builder, "Ray", "Koenig", "N9020 Pine Road",
             "Otter Rapids", 0, 0, false},
    Customer{"OTT026", "Otter Rapids Sanitary District", K::Public, "Gail", "Swenson", "14 Water Street",
             "Otter Rapids", 0, 0, true},
    Customer{"PIN027", "Pinecrest Paving Co", K::Contractor, "Larry", "Zielinski", "2400 Asphalt Way",
             "Pinecrest", 2, 10, false},
    Customer{"PRA028", "Prairie Sky Homes", K::Builder, "Jen", "Vang", "610 Meadow Lane", "Ashford", 0, 0,
             false},
    Customer{"REN029", "Renner Septic & Excavating", K::Contractor, "Bill", "Schultz", "N122 Renner Road",
             "Renner", 0, 0, false},
    Customer{"RIV030", "Riverbend Church", K::Homeowner, "Pastor", "Holm", "900 Chapel Street",
             "Marlowe Bend", 0, 0, true},
    Customer{"SCH031", "Schmidt Ag Structures", K::Farm, "Hans", "Schmidt", "5800 County Road 9", "Vinje", 0,
             0, false},
    Customer{"STO032", "Stonebridge Commercial Builders", K::Builder, "Kelly", "Brandt", "3100 Enterprise Dr",
             "Halden", 2, 10, false},
    Customer{"TEN033", "Tenney Curb & Gutter", K::Contractor, "Al", "Reinholt", "58 Curb Street", "Tenney", 1,
             10, false},
    Customer{"VIN034", "Vinje Lutheran Church", K::Homeowner, "Karen", "Moe", "2 Church Hill", "Vinje", 0, 0,
             true},
    Customer{"WAP035", "Wapsi County Highway Dept", K::Public, "Dale", "Sorensen", "410 Highway Shop Rd",
             "Ashford", 0, 0, true},
    Customer{"WES036", "West Kestrel Concrete Pumping", K::Contractor, "Nate", "Wolff", "15 Boom Street",
             "West Kestrel", 0, 0, false},
    Customer{"WIL037", "Wildwood Landscaping", K::Contractor, "Jessica", "Hanson", "700 Garden Rd",
             "Brekke Lake", 0, 0, false},
    Customer{"ZIE038", "Ziegler Bros. Builders, Inc.", K::Builder, "Karl", "Ziegler", "1212 Timber Lane",
             "Cold Spring Mills", 2, 10, false},
};

using R = ProductRole;
// Export IDs must be unique and exact, as product_by_id returns the first match; the second name
// often differs only in case, as with GLEN7500 and Glen7500. The role, not the item type, decides
// how plan_order uses a row: ICE has the type Winter but the role Occasional, so it is drawn in
// any season. A new PerYard, Fiber or Winter row joins the draws at once and lowers the odds of
// its peers, whereas a new mix appears only after mixes_for names it. FUEL, PUMP and LABOR are
// fetched by ID and must stay. Credit rows have negative prices.
constexpr std::array PRODUCTS{
    // Mixes; their item rows name a plant account, so each line books to its own plant.
    Product{"3000PSI", "3000PSI", "3000 PSI Standard Mix", "YDQ", 128.00, 400, "Stock item", "Concrete",
            R::Mix},
    Product{"3500 AIR", "3500 AIR", "3500 PSI Air Entrained", "YDQ", 136.50, 400, "Stock item", "Concrete",
            R::Mix},
    Product{"4000PSI", "4000PSI", "4000 PSI Standard Mix", "YDQ", 139.00, 401, "Stock item", "Concrete",
            R::Mix},
    Product{"4000 AIR", "4000 AIR", "4000 PSI Air Entrained", "YDQ", 144.00, 401, "Stock item", "Concrete",
            R::Mix},
    Product{"4500HE", "4500HE", "4500 PSI High Early", "YDQ", 156.00, 402, "Stock item", "Concrete", R::Mix},
    Product{"5000PSI", "5000PSI", "5000 PSI Structural", "YDQ", 162.00, 403, "Stock item", "Concrete",
            R::Mix},
    Product{"FLOWFILL", "FLOWFILL", "Flowable Fill", "YDQ", 98.00, 400, "Stock item", "Concrete", R::Mix},
    Product{"w4000BFMPEL", "W4000BFMPEL", "4000 Bridge Deck Fly Ash Pea", "YDQ", 171.00, 400, "Stock item",
            "Concrete", R::Mix},
    Product{"GLEN7500", "Glen7500", "7500 PSI Precast Mix", "YDQ", 189.00, 401, "Stock item", "Concrete",
            R::Mix},
    Product{"MONU MIX", "Monu Mix", "Monument Base Mix", "YDQ", 148.00, 402, "Stock item", "Concrete",
            R::Mix},
    Product{"9BAG GROUT", "9Bag Grout", "9 Bag Pump Grout", "YDQ", 175.00, 401, "Stock item", "Concrete",
            R::Mix},
    // Admixtures, by the ounce or per yard.
    Product{"AIR KILL", "Air Kill", "Air Detraining Admixture", "OZA", 0.45, 4100, "Stock item", "Admixture",
            R::PerYard},
    Product{"CALCIUM", "Calcium", "Calcium Chloride Accelerator", "/YQ/ + YDQ", 4.50, 4100, "Stock item",
            "Admixture", R::Winter},
    Product{"CORROSION", "Corrosion", "Corrosion Inhibitor", "GLL", 12.75, 4100, "Stock item", "Admixture",
            R::PerYard},
    Product{"MASTERLIFE", "Masterlife", "Masterlife Shrinkage Reducer", "ONZ", 0.38, 4100, "Stock item",
            "Admixture", R::PerYard},
    Product{"MIDRANGE", "MidRange", "Mid-Range Water Reducer", "ONZ", 0.22, 4100, "Stock item", "Admixture",
            R::PerYard},
    Product{"RENU", "Renu", "Renu Washout Recycling", "EA", 15.00, 4100, "Service", "Admixture",
            R::Occasional},
    Product{"RETARDER", "Retarder", "Set Retarder", "ONZ", 0.30, 4100, "Stock item", "Admixture", R::PerYard},
    Product{"SUPER", "Super", "Superplasticizer", "ONZ", 0.42, 4100, "Stock item", "Admixture", R::PerYard},
    Product{"SUPERSET", "Superset", "Superset Non-Chloride Accelerator", "OZA", 0.36, 4100, "Stock item",
            "Admixture", R::Winter},
    Product{"VMA LIQUID", "VMA Liquid", "Viscosity Modifying Admixture", "ONZ", 0.55, 4100, "Stock item",
            "Admixture", R::PerYard},
    Product{"XSEED", "Xseed", "Xseed Hardening Accelerator", "OZA", 0.65, 4100, "Stock item", "Admixture",
            R::Winter},
    Product{"XYPEX", "Xypex", "Xypex Crystalline Waterproofing", "LBR", 6.20, 4100, "Stock item", "Admixture",
            R::PerYard},
    Product{"COLOR", "Color", "Integral Color Bag", "EA", 38.00, 4100, "Stock item", "Admixture", R::Bagged},
    // Fibres and reinforcement.
    Product{"FIBERS", "Fibers", "Micro Synthetic Fibers", "LBR", 9.50, 4150, "Stock item", "Fiber", R::Fiber},
    Product{"FIBERS 1.5", "Fibers 1.5", "Macro Fibers 1.5 in", "LBR", 11.25, 4150, "Stock item", "Fiber",
            R::Fiber},
    Product{"FIBERSNOV", "FibersNov", "Novomesh Fiber Blend", "LBR", 12.40, 4150, "Stock item", "Fiber",
            R::Fiber},
    Product{"GATORBAR", "GatorBar", "GatorBar Composite Rebar", "FOT", 0.89, 4160, "Stock item",
            "Reinforcement", R::Occasional},
    // Materials sold by the yard or the bag; some are booked to the plant.
    Product{"CEMENT", "Cement", "Portland Cement 94 lb Bag", "EA", 17.50, 4200, "Stock item", "Material",
            R::Bagged},
    Product{"PEA GRAVEL", "Pea Gravel", "Pea Gravel", "YDQ", 42.00, 402, "Stock item", "Aggregate",
            R::Occasional},
    Product{"RIVER ROCK", "River rock", "Washed River Rock", "YDQ", 55.00, 402, "Stock item", "Aggregate",
            R::Occasional},
    Product{"ROCK", "Rock", "Crushed Rock 3/4 in", "YDQ", 38.00, 403, "Stock item", "Aggregate",
            R::Occasional},
    Product{"RELEASE", "Release", "Form Release Agent", "GLL", 14.00, 4200, "Stock item", "Material",
            R::Occasional},
    // Winter service.
    Product{"HOT WATER", "Hot water", "Hot Water Heat", "/YQ/ + YDQ", 5.00, 4250, "Service", "Winter",
            R::Winter},
    Product{"ICE", "Ice", "Ice for Hot Weather", "LBR", 0.18, 4250, "Service", "Winter", R::Occasional},
    Product{"WATER", "Water", "Water Added on Site", "GLL", 0.00, 4250, "Service", "Winter", R::Occasional},
    // Delivery charges, labour and equipment.
    Product{"FUEL", "Fuel", "Fuel Surcharge", "EA", 18.00, 4400, "Charge", "Delivery", R::PerLoad},
    Product{"SATURDAY", "Saturday", "Saturday Delivery Charge", "EA", 95.00, 4400, "Charge", "Delivery",
            R::PerLoad},
    Product{"NIGHT LOADS", "Night Loads", "After Hours Delivery", "EA", 125.00, 4400, "Charge", "Delivery",
            R::PerLoad},
    Product{"PUMP", "Pump", "Concrete Pump Truck", "HUR", 185.00, 4300, "Service", "Equipment", R::Hourly},
    Product{"LABOR", "Labor", "Finishing Labor", "HUR", 65.00, 4310, "Service", "Labor", R::Hourly},
    Product{"RENTAL", "Rental", "Equipment Rental", "EA", 45.00, 4450, "Service", "Equipment", R::Occasional},
    // Fees and corrections.
    Product{"LATE", "Late", "Late Payment Fee", "EA", 25.00, 4900, "Charge", "Fee", R::Occasional},
    Product{"NSF FEE", "NSF Fee", "Returned Check Fee", "EA", 35.00, 4900, "Charge", "Fee", R::Occasional},
    Product{"CREDIT", "Credit", "Credit Adjustment", "NL", -25.00, 4950, "Charge", "Adjustment", R::Credit},
    Product{"DISCOUNT", "Discount", "Volume Discount", "NL", -50.00, 4950, "Charge", "Adjustment", R::Credit},
};

}  // namespace

// Like the views below, this refers to the table itself without copying it, so addresses of its
// elements can be stored and compared.
std::span<const Plant> plants() { return PLANTS; }
std::span<const Town> towns() { return TOWNS; }
// Separate from towns(), so code that goes through the mapped towns does not meet these places
// unless it asks for them.
std::span<const Town> unmapped_towns() { return UNMAPPED_TOWNS; }
// The position in this view is what pick_customer matches its weights to.
std::span<const Customer> customers() { return CUSTOMERS; }
std::span<const Product> products() { return PRODUCTS; }

// Compares the whole name, case included, so "halden" finds nothing. For "Halden" the entry gives
// the county Cedar, which leads plan_order to the Halden Plant.
const Town* find_town(std::string_view city) {
    for (const Town& town : TOWNS)
        if (town.city == city) return &town;
    // Searched second, so a mapped town wins if a name is in both tables. The result does not tell
    // which table it came from.
    for (const Town& town : UNMAPPED_TOWNS)
        if (town.city == city) return &town;
    // Callers have to allow for null; plan_order then takes Tamarack as the area and skips the
    // home town as a destination.
    return nullptr;
}

}  // namespace tallyport::samples
