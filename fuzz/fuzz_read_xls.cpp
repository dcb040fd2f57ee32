// The records of an .xls workbook stream, given as the whole file (a form some programs write),
// so that every mutation reaches the record reader rather than the container's directory.
#include "engine/table/error.h"
#include "engine/xlsx/read_workbook.h"
#include "fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = write_scratch_file(data, size, ".xls");
    try {
        (void)tallyport::read_workbook(path);
    } catch (const tallyport::Error&) {
        // A clear refusal is the expected outcome for a damaged stream.
    }
    return 0;
}
