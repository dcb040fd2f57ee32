#include "bench/export_cache.h"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "bench/measure.h"
#include "tools/samples/export_workbook.h"
#include "tools/samples/mapping_defaults.h"

namespace tallyport::bench {

namespace fs = std::filesystem;

const char* shape_name(ExportShape shape) {
    return shape == ExportShape::DistinctTexts ? "distinct" : "generated";
}

fs::path cached_export(size_t rows, uint64_t seed, ExportShape shape, bool regenerate) {
    fs::create_directories(CACHE_FOLDER);
    const std::string kind = shape == ExportShape::DistinctTexts ? "-distinct-addresses" : "";
    const fs::path path = fs::path(CACHE_FOLDER) / ("export-seed" + std::to_string(seed) + "-rows" +
                                                    std::to_string(rows) + kind + ".xlsx");
    if (!regenerate && fs::exists(path)) return path;

    std::cerr << "Generating a " << rows << "-row " << shape_name(shape) << " export (seed " << seed
              << ") into " << path << " ..." << std::flush;
    const Sample made = measure_in_child([&] {
        samples::ExportOptions options;
        options.seed = seed;
        options.max_rows = rows;
        size_t row = 0;
        const auto distinct_address = [&](samples::ExportRow& r) {
            r.address_2 = "Gate " + std::to_string(++row);  // within Sage's limit: nothing shortened
        };
        const size_t written =
            shape == ExportShape::DistinctTexts
                ? samples::write_generated_export(path, options, samples::WorkbookStrings::Inline,
                                                  distinct_address)
                : samples::write_generated_export(path, options, samples::WorkbookStrings::Shared);
        if (written != rows)
            throw std::runtime_error("the generator gave " + std::to_string(written) + " rows, not " +
                                     std::to_string(rows));
    });
    if (!made.ok()) throw std::runtime_error("generating " + path.string() + " failed: " + made.error);
    std::cerr << " " << long(made.ms / 1000) << " s\n";
    return path;
}

MappingPaths write_mapping_files(const fs::path& folder) {
    MappingPaths paths{folder / "sage_CustomerList.CSV", folder / "sage_all_InventoryItemList.CSV",
                       folder / "TaxID_Mapping.xlsx"};
    samples::write_customer_list(paths.customers);
    samples::write_item_list(paths.items);
    samples::write_tax_mapping(paths.tax);
    return paths;
}

fs::path place_export(const fs::path& cached, const fs::path& folder) {
    const fs::path placed = folder / cached.filename();
    std::error_code ec;
    fs::remove(placed, ec);
    fs::create_hard_link(cached, placed, ec);
    if (ec) fs::copy_file(cached, placed, fs::copy_options::overwrite_existing);
    return placed;
}

void remove_journals(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("CMDtoSageBilling_", 0) == 0) fs::remove(entry.path());
    }
}

}  // namespace tallyport::bench
