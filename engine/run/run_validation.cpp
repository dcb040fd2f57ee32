#include "engine/run/run_validation.h"

#include <filesystem>
#include <optional>

#include "engine/os/executor.h"

namespace tallyport {

namespace {
// About the workbook of ROWS_WORTH_A_THREAD rows.
constexpr std::uintmax_t EXPORT_BYTES_WORTH_A_THREAD = 384 * 1024;
}  // namespace

void read_run_inputs(RunInputs& inputs, const std::shared_ptr<const ExportSnapshot>& earlier) {
    // The mapping files are small and read beside the export; their errors are kept for the
    // checks that would meet them, so the export's own errors still come first.
    // A small export is read sooner than a thread is handed the mapping. With one thread beside
    // the caller, the export's reading needs that thread from its start (it inflates there):
    // the mapping is then read first, on the caller, which takes far less than the export.
    std::error_code ec;
    const bool large = std::filesystem::file_size(inputs.cmd_file, ec) >= EXPORT_BYTES_WORTH_A_THREAD && !ec;
    std::optional<MappingTables> mapping;
    TaskGroup beside(large && executor_threads() > 2);
    beside.run(
        [&] { mapping = read_mapping_tables(inputs.customer_file, inputs.tax_file, inputs.item_file); });
    inputs.export_read = current_export(inputs.cmd_file, earlier);
    beside.wait();
    inputs.mapping_read = std::make_shared<const MappingTables>(std::move(*mapping));
}

ValidationReport validate_run_inputs(RunInputs& inputs, const std::shared_ptr<const ExportSnapshot>& earlier,
                                     const std::function<void(const DataTable& export_rows)>& beside) {
    read_run_inputs(inputs, earlier);
    const DataTable& export_rows = inputs.export_read->table();
    // First, so that it has a free thread while the checks share out theirs.
    TaskGroup next_steps(beside && export_rows.row_count() >= ROWS_WORTH_A_THREAD);
    if (beside) next_steps.run([&] { beside(export_rows); });
    ValidationReport report = validate_billing_data(export_rows, *inputs.mapping_read);
    next_steps.wait();
    return report;
}

}  // namespace tallyport
