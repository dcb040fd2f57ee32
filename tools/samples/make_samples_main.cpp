// tallyport-make-samples: makes the shipped mapping files and the sample billing export again,
// or writes a generated export of any size.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/samples/demo_sample.h"
#include "tools/samples/export_workbook.h"
#include "tools/samples/mapping_defaults.h"

namespace fs = std::filesystem;
using namespace tallyport::samples;

namespace {

constexpr const char* USAGE =
    "usage: tallyport-make-samples RESOURCES_DIR\n"
    "         writes mapping/sage_CustomerList.CSV, mapping/sage_all_InventoryItemList.CSV,\n"
    "         mapping/TaxID_Mapping.xlsx and samples/CMD_Billing_Export_Sample.xlsx\n"
    "       tallyport-make-samples --export FILE --rows N [--seed S] [--inline-strings]\n"
    "         writes a generated billing export of N rows\n";

// Succeeds only if the whole text is a number: 500 passes, while an empty text, 12x, -5 and a
// number beyond 64 bits fail. A failure can still change value, as 12x sets it to 12, so callers
// must not use it then.
bool parse_count(std::string_view text, uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The files are written in turn, and nothing here undoes the earlier ones if a later one throws.
int make_resources(const fs::path& resources) {
    write_customer_list(resources / "mapping" / "sage_CustomerList.CSV");
    write_item_list(resources / "mapping" / "sage_all_InventoryItemList.CSV");
    write_tax_mapping(resources / "mapping" / "TaxID_Mapping.xlsx");
    const auto rows = make_demo_sample();
    const fs::path sample = resources / "samples" / "CMD_Billing_Export_Sample.xlsx";
    write_export_workbook(sample, rows);
    std::printf("Wrote the mapping files and %s (%zu rows)\n", sample.string().c_str(), rows.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // A lone argument other than --help is the resources directory, so an export needs more
        // than one argument.
        if (argc == 2 && std::strcmp(argv[1], "--help") != 0) return make_resources(argv[1]);
        fs::path out;
        uint64_t rows = 0, seed = 1;
        WorkbookStrings strings = WorkbookStrings::Shared;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            const bool has_value = i + 1 < argc;
            // An option without its value fails its test and falls through to the usage text, as
            // does a count that does not parse.
            if (arg == "--export" && has_value) {
                out = argv[++i];
            } else if (arg == "--rows" && has_value && parse_count(argv[i + 1], rows)) {
                ++i;
            } else if (arg == "--seed" && has_value && parse_count(argv[i + 1], seed)) {
                ++i;
            } else if (arg == "--inline-strings") {
                strings = WorkbookStrings::Inline;
            } else {
                std::fputs(USAGE, stderr);
                // Help that was asked for counts as success; other arguments that end up here give
                // 64.
                return arg == "--help" ? 0 : 64;
            }
        }
        // Zero rows must be refused here, since max_rows reads zero as no limit and max_days is
        // not set, so the generator would never stop.
        if (out.empty() || rows == 0) {
            std::fputs(USAGE, stderr);
            return 64;
        }
        ExportOptions options;
        options.seed = seed;
        options.max_rows = rows;
        const size_t written = write_generated_export(out, options, strings);
        std::printf("Wrote %s (%zu rows)\n", out.string().c_str(), written);
        return 0;
    } catch (const std::exception& e) {
        // Exceptions from both modes end up here as one line on stderr and exit code 1.
        std::fprintf(stderr, "tallyport-make-samples: %s\n", e.what());
        return 1;
    }
}
