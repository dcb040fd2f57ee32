#pragma once
// What must be chosen before a run: the export, a customer list and a tax mapping. Only emptiness
// is tested; whether the files can be read comes out in the validation.
#include <filesystem>
#include <optional>
#include <string>

#include "data/mapping_files.h"

namespace tallyport {

// The message of the first missing input, or none.
std::optional<std::string> missing_run_input(const std::filesystem::path& export_file,
                                             const MappingFiles& files);

}  // namespace tallyport
