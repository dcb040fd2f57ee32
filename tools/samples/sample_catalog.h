#pragma once
// The fictitious but realistic world of the samples: Norrow Concrete's plants, the towns they
// deliver to with their sales taxes, their customers and the products they sell. The shipped
// mapping files and every generated export are drawn from these tables, so they agree.
#include <span>
#include <string_view>

namespace tallyport::samples {

struct Plant {
    std::string_view name;  // the export's "Location"
    std::string_view area;  // the county it serves
};

struct Town {
    int zip;
    std::string_view city;
    std::string_view state;
    std::string_view county;
    std::string_view sage_tax_id;
    int tax_rows;  // 1 = state only, 2 = state + county or city
    std::string_view row_1_description;
    std::string_view row_2_description;
    std::string_view row_1_agency;
    std::string_view row_2_agency;
    double state_rate;
    double local_rate;  // booked on the second tax row; 0 for a one-row location
};

enum class CustomerKind { Contractor, Builder, Public, Farm, Homeowner };

struct Customer {
    std::string_view id;
    std::string_view name;
    CustomerKind kind;
    std::string_view contact_first;
    std::string_view contact_last;
    std::string_view street;
    std::string_view city;  // a town of the table above
    double discount_percent;
    int discount_days;
    bool tax_exempt;
};

// What a product line is for: decides when a ticket carries it and how much.
enum class ProductRole { Mix, PerYard, PerLoad, Fiber, Hourly, Bagged, Occasional, Winter, Credit };

struct Product {
    std::string_view export_id;  // as the billing export writes it
    std::string_view sage_id;    // as Sage's item list writes it
    std::string_view description;
    std::string_view uom;  // the export's unit-of-measure code
    double unit_price;
    int gl_sales_account;
    std::string_view item_class;
    std::string_view item_type;
    ProductRole role;
};

std::span<const Plant> plants();
std::span<const Town> towns();
// Places that a real export names now and then but that no mapping file knows.
std::span<const Town> unmapped_towns();
std::span<const Customer> customers();
std::span<const Product> products();

const Town* find_town(std::string_view city);

}  // namespace tallyport::samples
