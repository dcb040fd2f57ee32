#pragma once
// The tax mapping's columns, in the order the shipped file, the tax editor and a saved mapping
// have them.
#include <array>
#include <string_view>

namespace tallyport {

inline constexpr std::array<std::string_view, 10> kTaxMappingColumns{"ZIP",
                                                                     "City",
                                                                     "State",
                                                                     "County",
                                                                     "Sage_Tax_ID",
                                                                     "Tax_Row_Count",
                                                                     "Tax_Row_1_Description",
                                                                     "Tax_Row_2_Description",
                                                                     "Tax_Row_1_Agency_ID",
                                                                     "Tax_Row_2_Agency_ID"};

}  // namespace tallyport
