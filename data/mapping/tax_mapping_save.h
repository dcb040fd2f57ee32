#pragma once
// Saving the tax editor's working table: the user copy, then a history copy of the same table.
#include <filesystem>

#include "engine/table/data_table.h"

namespace tallyport {

struct TaxMappingSaved {
    std::filesystem::path user_copy;
    bool history_written = false;  // the save stands without its history copy
};

// Writes `working` as the user copy of the tax mapping and as a history copy. An Error when the
// user copy cannot be written.
TaxMappingSaved save_tax_mapping(const DataTable& working);

}  // namespace tallyport
