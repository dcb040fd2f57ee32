#pragma once
// The sample billing export that ships with the program: small enough to read, and showing the
// interesting paths of a conversion while every customer, product and town in it is known to
// the shipped mapping files.
#include <string>
#include <vector>

#include "tools/samples/export_generator.h"

namespace tallyport::samples {

// What the sample must show; empty when `rows` shows all of it, else the first thing missing.
std::string demo_sample_shortfall(const std::vector<ExportRow>& rows);
// The rows of the first seed whose export shows everything above.
std::vector<ExportRow> make_demo_sample();

}  // namespace tallyport::samples
