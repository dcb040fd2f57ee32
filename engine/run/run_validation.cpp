#include "engine/run/run_validation.h"

#include <future>

namespace tallyport {

void read_run_inputs(RunInputs& inputs, const std::shared_ptr<const ExportSnapshot>& earlier) {
    // The mapping files are small and read beside the export; their errors are kept for the
    // checks that would meet them, so the export's own errors still come first.
    auto mapping = std::async(std::launch::async, read_mapping_tables, std::cref(inputs.customer_file),
                              std::cref(inputs.tax_file), std::cref(inputs.item_file));
    inputs.export_read = current_export(inputs.cmd_file, earlier);
    inputs.mapping_read = std::make_shared<const MappingTables>(mapping.get());
}

ValidationReport validate_run_inputs(RunInputs& inputs,
                                     const std::shared_ptr<const ExportSnapshot>& earlier) {
    read_run_inputs(inputs, earlier);
    return validate_billing_data(inputs.export_read->table(), *inputs.mapping_read);
}

}  // namespace tallyport
