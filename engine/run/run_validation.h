#pragma once
// The validation before a run, on the files as the run will use them: the export and the mapping
// files are read here once and handed on to the run in its inputs.
#include <functional>
#include <memory>

#include "engine/run/export_snapshot.h"
#include "engine/run/transform_run.h"
#include "engine/validation/validation.h"

namespace tallyport {

// Reads the export (taking `earlier` when it is that file unchanged) and the mapping files into
// `inputs`. Read errors of the export pass through; those of the mapping files are kept in the
// tables for the checks that meet them.
void read_run_inputs(RunInputs& inputs, const std::shared_ptr<const ExportSnapshot>& earlier = nullptr);

// Reads the export (taking `earlier` when it is that file unchanged, as the drop zone's summary
// read it) and the mapping files into `inputs`, then checks them. Read errors of the export and
// of the customer list pass through, as validate_billing_data gives them.
// `beside`, when given, is run on the export's table beside the checks, for work of the run's
// next steps that does not wait for them; it must not throw.
ValidationReport validate_run_inputs(RunInputs& inputs,
                                     const std::shared_ptr<const ExportSnapshot>& earlier = nullptr,
                                     const std::function<void(const DataTable& export_rows)>& beside = {});

}  // namespace tallyport
