// tallyport-bench: time and peak memory of the engine's reads of billing exports of growing
// size, each beside the cost of merely inflating the sheet XML. Not a test; CI does not run it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_steps.h"
#include "bench/export_cache.h"
#include "bench/measure.h"
#include "bench/measured_run.h"
#include "bench/report.h"
#include "engine/os/process_cores.h"
#include "engine/os/program_arguments.h"
#include "engine/os/utf8_path.h"

using namespace tallyport::bench;
namespace fs = std::filesystem;

namespace {

// The settings of a run without arguments: four sizes in two shapes, so eight exports.
// parse_options overwrites what the command line names.
struct Options {
    std::vector<size_t> sizes{1000, 10000, 100000, 1000000};
    size_t max_rows = 0;  // 0: no limit
    uint64_t seed = 20241014;
    int runs = 0;  // 0: by size
    bool regenerate = false;
    std::vector<std::string> steps;  // empty: all
    std::vector<ExportShape> shapes{ExportShape::Generated, ExportShape::DistinctTexts};
    std::vector<size_t> thread_counts{1, 2, ALL_CORES};
    size_t cores = 0;  // 0: every core the process may use
};

// Printed to standard output for --help and to standard error after a wrong option. The defaults
// are typed out here, so a change in Options, runs_for or the cache folder must be repeated in
// this text.
const char* const USAGE =
    "Usage: tallyport-bench [--sizes 1000,10000,...] [--max-rows N] [--runs N] [--seed S] [--regenerate]\n"
    "                       [--steps read_workbook,run_transform,...] [--shapes generated,distinct]\n"
    "                       [--threads 1,2,all] [--cores N] [--cache FOLDER]\n"
    "  --sizes       the export sizes in rows (default 1000,10000,100000,1000000)\n"
    "  --max-rows    leave out the sizes above N\n"
    "  --runs        rounds per size, each measuring every step once; the best counts\n"
    "                (default 7 up to 10,000 rows, 3 above)\n"
    "  --seed        the generator's seed; exports are cached per seed and size\n"
    "  --regenerate  generate the exports again even when cached\n"
    "  --steps       measure only these steps beside the floor (read_workbook, validate_billing_data,\n"
    "                run_transform, get_file_summary, tallyport-convert, desktop; a part\n"
    "                of a step's name will do)\n"
    "  --shapes      the exports: the generator's own (generated), and the same with a distinct\n"
    "                delivery address on every row written as inline strings (distinct)\n"
    "                (default both)\n"
    "  --threads     the pool sizes each step is measured at, \"all\" for every core the process\n"
    "                may use (default 1,2,all)\n"
    "  --cores       keep the benchmark and what it starts to N of the cores it may use, as on a\n"
    "                smaller PC (taskset's role)\n"
    "  --cache       the folder of the cached exports (default /tmp/tallyport-bench-cache; on\n"
    "                Windows tallyport-bench-cache in the temporary folder)\n";

// Drops empty items: "1000,,2000," gives 1000 and 2000, and "," gives an empty list. Spaces are
// kept as part of an item.
std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

// std::stoull throws on an item that does not start with a number, which main reports together
// with the usage.
std::vector<size_t> parse_sizes(const std::string& text) {
    std::vector<size_t> sizes;
    for (const std::string& item : split_list(text)) sizes.push_back(std::stoull(item));
    return sizes;
}

// Reads the options from left to right, a later one replacing an earlier one of the same name,
// then tidies the sizes. A wrong option or value throws, which main turns into exit code 64.
Options parse_options(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        // Refers to the option itself, so it still names the option after value() has moved i.
        const std::string& a = args[i];
        // Moves i onto the value so that the loop steps over it: with --runs at index 0 it returns
        // item 1, and the loop goes on at 2. It must be called just once per option.
        const auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--sizes")
            o.sizes = parse_sizes(value());
        else if (a == "--max-rows")
            o.max_rows = std::stoull(value());
        else if (a == "--runs")
            o.runs = std::stoi(value());
        else if (a == "--seed")
            o.seed = std::stoull(value());
        else if (a == "--regenerate")
            o.regenerate = true;
        else if (a == "--steps")
            o.steps = split_list(value());
        else if (a == "--shapes") {
            // The list replaces the default shapes instead of adding to them.
            o.shapes.clear();
            for (const std::string& item : split_list(value())) {
                if (item == "generated")
                    o.shapes.push_back(ExportShape::Generated);
                else if (item == "distinct")
                    o.shapes.push_back(ExportShape::DistinctTexts);
                else
                    throw std::invalid_argument("unknown export shape " + item);
            }
        } else if (a == "--threads") {
            o.thread_counts.clear();
            for (const std::string& item : split_list(value())) {
                // ALL_CORES is 0, so a typed 0 would silently mean every core; the check below
                // refuses it and leaves "all" as the only way to ask for that.
                const size_t threads = item == "all" ? ALL_CORES : std::stoull(item);
                if (item != "all" && threads == 0)
                    throw std::invalid_argument("--threads takes 1 or more, or all");
                o.thread_counts.push_back(threads);
            }
        } else if (a == "--cores") {
            o.cores = std::stoull(value());
            // In Options 0 stands for no limit, so a typed 0 is refused too.
            if (o.cores == 0) throw std::invalid_argument("--cores takes 1 or more");
        } else if (a == "--cache")
            set_cache_folder(tallyport::path_from_utf8(value()));
        else if (a == "--help" || a == "-h") {
            std::cout << USAGE;
            // Leaves from within the parsing, before main has limited the cores or made a run
            // folder.
            std::exit(0);
        } else
            throw std::invalid_argument("unknown option " + a);
    }
    // With --sizes 5000,1000,5000,0 and --max-rows 2000 this line leaves 1000 and 0, and the steps
    // below sort them and drop the 0, so only 1000 is measured.
    if (o.max_rows) std::erase_if(o.sizes, [&](size_t rows) { return rows > o.max_rows; });
    std::sort(o.sizes.begin(), o.sizes.end());
    // std::unique removes only equal neighbours, so the sort has to come first.
    o.sizes.erase(std::unique(o.sizes.begin(), o.sizes.end()), o.sizes.end());
    std::erase(o.sizes, size_t(0));
    // Without shapes nothing would be measured, and without thread counts only the two floors.
    if (o.shapes.empty() || o.thread_counts.empty())
        throw std::invalid_argument("--shapes and --threads need at least one item");
    return o;
}

// A new folder of the benchmark's own in the system's temporary folder.
fs::path make_run_folder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = fs::temp_directory_path() / ("tallyport-bench-" + std::to_string(random()));
        // Returns false when the name is already taken, and another number is tried. The folder
        // must be a new one because main deletes it with all its contents at the end; other
        // failures throw at once.
        if (fs::create_directory(folder)) return folder;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

// A positive --runs wins; otherwise the size decides: 10,000 rows get 7 rounds and 10,001 get 3.
int runs_for(size_t rows, const Options& o) {
    if (o.runs > 0) return o.runs;
    return rows <= 10000 ? 7 : 3;
}

}  // namespace

// Parses the options, limits the cores, makes the run folder, measures every size in every shape
// and prints the results at the end. Returns 0 when every sample succeeded, 1 when something
// failed and 64 for a wrong command line.
int main(int argc, char** argv) {
    const std::vector<std::string> args = tallyport::program_arguments(argc, argv);
    // Comes before the option parsing, because a child's arguments are a job's and not options; a
    // child never makes or deletes a run folder here.
    if (!args.empty() && args.front() == CHILD_OPTION) return child_main({args.begin() + 1, args.end()});
    Options options;
    try {
        options = parse_options(args);
    } catch (const std::exception& e) {
        std::cerr << "tallyport-bench: " << e.what() << "\n" << USAGE;
        return 64;
    }
    // Declared at this level so that the limit object lives until main returns, past every
    // measurement.
    std::unique_ptr<tallyport::CoreLimit> cores;
    if (options.cores) {
        cores = std::make_unique<tallyport::CoreLimit>(options.cores);
        if (!cores->applied()) {
            std::cerr << "tallyport-bench: the system refused to keep the benchmark to " << options.cores
                      << " cores\n";
            return 1;
        }
    }
    std::cerr << "On " << tallyport::process_cores() << " cores\n";

    // Declared outside its try block because the clean-up at the end needs it. When making it
    // fails there is nothing to remove yet, so main returns directly.
    fs::path run_folder;
    try {
        run_folder = make_run_folder();
    } catch (const std::exception& e) {
        std::cerr << "tallyport-bench: " << e.what() << "\n";
        return 1;
    }
    int status = 0;
    try {
        // Written once and used by all sizes and shapes.
        const MappingPaths mapping = write_mapping_files(run_folder);
        std::vector<StepResult> results;
        for (size_t rows : options.sizes) {
            for (const ExportShape shape : options.shapes) {
                const fs::path cached = cached_export(rows, options.seed, shape, options.regenerate);
                // The values are matched to SizeSetup's members by position, so a member added or
                // moved there must be followed here.
                const SizeSetup setup{rows,
                                      place_export(cached, run_folder),
                                      run_folder,
                                      mapping,
                                      runs_for(rows, options),
                                      options.steps,
                                      shape,
                                      options.thread_counts};
                std::vector<StepResult> size_results = measure_size(setup);
                results.insert(results.end(), size_results.begin(), size_results.end());
                // Keeps only one export in the run folder at a time; the cached file stays for
                // later runs. If an exception skips this line, the removal of the whole folder
                // covers it.
                fs::remove(setup.export_file);
            }
        }
        std::cout << "\n";
        print_table(results, std::cout);
        print_goals(results, std::cout);
        // A failed step does not stop the others: its error travels in the sample, the tables are
        // still printed, and only the exit code tells of it.
        for (const StepResult& r : results)
            if (!r.sample.ok()) status = 1;
    } catch (const std::exception& e) {
        // An exception ends the remaining sizes, and tables not yet printed are left out, but the
        // run folder is still removed below.
        std::cerr << "tallyport-bench: " << e.what() << "\n";
        status = 1;
    }
    std::error_code ec;
    // The error is taken in ec and ignored, so a file that cannot be deleted neither throws nor
    // changes the exit code.
    fs::remove_all(run_folder, ec);
    return status;
}
