/*
 * Writes the working table to the user copy first and then to the history, where only a failure of
 * the first write reaches the caller.
 */
#include "data/mapping/tax_mapping_save.h"

#include <exception>

#include "data/folders.h"
#include "data/history.h"
#include "data/mapping_files.h"
#include "engine/xlsx/write_workbook.h"

namespace tallyport {

TaxMappingSaved save_tax_mapping(const DataTable& working) {
    TaxMappingSaved saved;
    saved.user_copy = get_user_data_dir() / TAX_MAPPING_FILE;
    // Chosen before anything is written, so an exception here leaves the user copy untouched.
    const auto history_copy = history_copy_path(TAX_MAPPING_PREFIX, ".xlsx");
    write_workbook(working, saved.user_copy);
    try {
        write_new_workbook(working, history_copy, history_copy_path_after);
        saved.history_written = true;
    } catch (const std::exception&) {
    }
    return saved;
}

}  // namespace tallyport
