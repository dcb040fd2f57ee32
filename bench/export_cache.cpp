/*
 * Makes the exports the benchmark reads and sets up the run folder they are measured in.
 * cached_export names a file after its seed, rows and shape and, when it has to be made, starts
 * the job registered here under GENERATE_JOB, passing the arguments as text in the order the job
 * reads them. place_export then gives the run folder its own entry for the cached file, beside
 * what write_mapping_files wrote there.
 */
#include "bench/export_cache.h"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bench/measure.h"
#include "engine/os/utf8_path.h"
#include "tools/samples/export_workbook.h"
#include "tools/samples/mapping_defaults.h"

namespace tallyport::bench {

namespace fs = std::filesystem;

const char* shape_name(ExportShape shape) {
    // This text also crosses to the child process, where shape_named turns it back into the shape,
    // so the two functions must agree.
    return shape == ExportShape::DistinctTexts ? "distinct" : "generated";
}

namespace {

// Hands out a reference to one static path, set to the default on the first call; set_cache_folder
// assigns through it. A child needs no setting of its own, since the generate job gets the full
// path as an argument.
fs::path& cache_folder_setting() {
#ifdef _WIN32
    static fs::path folder = fs::temp_directory_path() / "tallyport-bench-cache";
#else
    static fs::path folder = "/tmp/tallyport-bench-cache";
#endif
    return folder;
}

const char* const GENERATE_JOB = "generate export";

// Any name other than "distinct" gives Generated, without an error.
ExportShape shape_named(const std::string& name) {
    return name == shape_name(ExportShape::DistinctTexts) ? ExportShape::DistinctTexts
                                                          : ExportShape::Generated;
}

// Arguments: the file, the rows, the seed, the shape's name.
const JobRegistration generate_job(GENERATE_JOB, [](const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path path = path_from_utf8(args.at(0));
    const size_t rows = std::stoull(args.at(1));
    const ExportShape shape = shape_named(args.at(3));
    samples::ExportOptions options;
    options.seed = std::stoull(args.at(2));
    options.max_rows = rows;
    // Raised before use, so the first call writes "Gate 1" and the second "Gate 2", and no address
    // repeats.
    size_t row = 0;
    const auto distinct_address = [&](samples::ExportRow& r) {
        r.address_2 = "Gate " + std::to_string(++row);  // within Sage's limit: nothing shortened
    };
    const size_t written =
        shape == ExportShape::DistinctTexts
            ? samples::write_generated_export(path, options, samples::WorkbookStrings::Inline,
                                              distinct_address)
            : samples::write_generated_export(path, options, samples::WorkbookStrings::Shared);
    // The file name states the row count and run_read compares against it, so another count is an
    // error.
    if (written != rows)
        throw std::runtime_error("the generator gave " + std::to_string(written) + " rows, not " +
                                 std::to_string(rows));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
});

}  // namespace

fs::path cache_folder() { return cache_folder_setting(); }
void set_cache_folder(const fs::path& folder) { cache_folder_setting() = folder; }

fs::path cached_export(size_t rows, uint64_t seed, ExportShape shape, bool regenerate) {
    fs::create_directories(cache_folder());
    // Seed 7 with 1000 distinct rows gives export-seed7-rows1000-distinct-addresses.xlsx; without
    // the suffix both shapes would share one file.
    const std::string kind = shape == ExportShape::DistinctTexts ? "-distinct-addresses" : "";
    const fs::path path = cache_folder() / ("export-seed" + std::to_string(seed) + "-rows" +
                                            std::to_string(rows) + kind + ".xlsx");
    if (!regenerate && fs::exists(path)) return path;

    std::cerr << "Generating a " << rows << "-row " << shape_name(shape) << " export (seed " << seed
              << ") into " << path_to_utf8(path) << " ..." << std::flush;
    const Sample made = measure_job(
        GENERATE_JOB, {path_to_utf8(path), std::to_string(rows), std::to_string(seed), shape_name(shape)});
    if (!made.ok()) throw std::runtime_error("generating " + path_to_utf8(path) + " failed: " + made.error);
    std::cerr << " " << long(made.ms / 1000) << " s\n";
    return path;
}

// A child is told only the run folder and rebuilds these paths with this function, so parent and
// child find the same files.
MappingPaths mapping_paths(const fs::path& folder) {
    return {folder / "sage_CustomerList.CSV", folder / "sage_all_InventoryItemList.CSV",
            folder / "TaxID_Mapping.xlsx"};
}

MappingPaths write_mapping_files(const fs::path& folder) {
    const MappingPaths paths = mapping_paths(folder);
    samples::write_customer_list(paths.customers);
    samples::write_item_list(paths.items);
    samples::write_tax_mapping(paths.tax);
    return paths;
}

fs::path place_export(const fs::path& cached, const fs::path& folder) {
    const fs::path placed = folder / cached.filename();
    std::error_code ec;
    // A hard link cannot be made over an existing name, so an earlier file goes first; a missing
    // one is no error.
    fs::remove(placed, ec);
    // The link shares its bytes with the cached file: deleting the placed name leaves the cache
    // whole, but writing into it would change the cache.
    fs::create_hard_link(cached, placed, ec);
    if (ec) fs::copy_file(cached, placed, fs::copy_options::overwrite_existing);
    return placed;
}

void remove_journals(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // Matches the start of the name only, so the export and the mapping files stay; subfolders
        // are not entered.
        if (entry.path().filename().string().rfind("CMDtoSageBilling_", 0) == 0) fs::remove(entry.path());
    }
}

}  // namespace tallyport::bench
