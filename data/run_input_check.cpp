/*
 * Reports the first empty path among export, customer list and tax mapping, in that order; an
 * absent item list does not stop a run.
 */
#include "data/run_input_check.h"

namespace tallyport {

std::optional<std::string> missing_run_input(const std::filesystem::path& export_file,
                                             const MappingFiles& files) {
    if (export_file.empty()) return "Please select a CMD billing file";
    if (files.customer_file.empty()) return "Please select a Sage customer list";
    if (files.tax_file.empty()) return "Please select a tax mapping file";
    return std::nullopt;
}

}  // namespace tallyport
