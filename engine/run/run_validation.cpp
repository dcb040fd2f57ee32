#include "engine/run/run_validation.h"

namespace tallyport {

ValidationReport validate_run_inputs(RunInputs& inputs,
                                     const std::shared_ptr<const ExportSnapshot>& earlier) {
    inputs.export_read = current_export(inputs.cmd_file, earlier);
    inputs.mapping_read = std::make_shared<const MappingTables>(
        read_mapping_tables(inputs.customer_file, inputs.tax_file, inputs.item_file));
    return validate_billing_data(inputs.export_read->table(), *inputs.mapping_read);
}

}  // namespace tallyport
