/*
 * Feeds each input to the CSV reader in strict and lenient mode and then to the column peek;
 * tallyport::Error is an accepted outcome, other exceptions escape.
 */
#include "engine/csv/read_csv.h"
#include "engine/table/error.h"
#include "fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = write_scratch_file(data, size, ".CSV");
    for (auto mode : {tallyport::CsvRead::Strict, tallyport::CsvRead::Lenient}) {
        try {
            (void)tallyport::read_csv_table(path, mode);
        } catch (const tallyport::Error&) {
        }
    }
    try {
        (void)tallyport::peek_csv_columns(path);
    } catch (const tallyport::Error&) {
    }
    return 0;
}
