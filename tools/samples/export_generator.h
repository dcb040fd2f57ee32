#pragma once
// Realistic CMD Cloud billing exports of any size, the same rows for the same seed on every
// machine: orders of one to twelve tickets from the plants, several product lines per ticket,
// tickets of busy days interleaved across orders (so ranges have gaps), voided tickets,
// tax-exempt customers, Wisconsin and Minnesota deliveries and now and then a town that no tax
// mapping knows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport::samples {

// The columns of the billing export, in the order CMD Cloud writes them.
inline constexpr std::array<std::string_view, 24> EXPORT_COLUMNS{
    "Order",      "Ticket",       "Status",       "Customer",        "Dispatch Date",
    "Product ID", "Product Name", "Quantity",     "Unit of Measure", "Unit Price",
    "Subtotal",   "State Tax",    "County Tax",   "Total",           "Location",
    "Address 1",  "Address 2",    "City",         "State",           "Zip",
    "PO #",       "Project",      "Price Source", "Sales Tax Basis"};

inline constexpr std::string_view STATUS_COMPLETE = "Complete";
inline constexpr std::string_view STATUS_VOID = "Void";
inline constexpr std::string_view BASIS_TAXABLE = "Delivery Address";
inline constexpr std::string_view BASIS_EXEMPT = "Tax Exempt";

struct CivilDate {
    int year, month, day;
};

struct DispatchTime {
    CivilDate date;
    int hour, minute;
};

// One row of the export: one product line of one ticket. Texts that come from the fixed
// tables are views of them; the rest is owned.
struct ExportRow {
    int64_t order = 0;
    int64_t ticket = 0;
    std::string_view status;
    std::string_view customer;
    DispatchTime dispatch{};
    std::string_view product_id;
    std::string_view product_name;
    double quantity = 0;
    std::string_view unit_of_measure;
    double unit_price = 0;
    double subtotal = 0;
    double state_tax = 0;
    double county_tax = 0;
    double total = 0;
    std::string_view location;
    std::string address_1;
    std::string address_2;  // empty: no value
    std::string_view city;
    std::string_view state;
    int zip = 0;
    std::string po;       // empty: no value
    std::string project;  // empty: no value
    std::string price_source;
    std::string_view sales_tax_basis;
};

struct ExportOptions {
    uint64_t seed = 1;
    size_t max_rows = 0;  // 0: no limit
    int max_days = 0;     // 0: no limit; Sundays are not counted, no plant works then
    CivilDate first_day{2024, 10, 14};
    int orders_per_weekday = 30;  // about; Saturdays see a quarter of it
    int max_tickets_per_order = 12;
    double void_rate = 0.01;           // of tickets
    double unmapped_town_rate = 0.01;  // of orders: a delivery town no tax mapping holds
    int64_t first_order = 240001;
    int64_t first_ticket = 100048000;
};

// Produces the rows one at a time, one working day held in memory, so that exports of a
// million rows can be written without holding them.
class ExportGenerator {
public:
    explicit ExportGenerator(const ExportOptions& options);
    ~ExportGenerator();
    ExportGenerator(const ExportGenerator&) = delete;
    ExportGenerator& operator=(const ExportGenerator&) = delete;

    // The next row, or false when the options' limits are reached.
    bool next(ExportRow& row);

private:
    struct State;
    std::unique_ptr<State> state_;
};

std::vector<ExportRow> generate_export(const ExportOptions& options);
// `rows` rows of the default options with this seed.
std::vector<ExportRow> generate_export(size_t rows, uint64_t seed);

}  // namespace tallyport::samples
