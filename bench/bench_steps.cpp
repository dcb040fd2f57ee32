#include "bench/bench_steps.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "bench/inflate_floor.h"
#include "engine/run/file_summary.h"
#include "engine/run/transform_run.h"
#include "engine/validation/validation.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport::bench {

namespace fs = std::filesystem;

namespace {

void run_read(const SizeSetup& s) {
    const DataTable table = read_workbook(s.export_file);
    if (table.row_count() != s.rows)
        throw std::runtime_error("read " + std::to_string(table.row_count()) + " rows, not " +
                                 std::to_string(s.rows));
}

void run_validate(const SizeSetup& s) {
    const ValidationReport report =
        validate_billing_data(s.export_file, s.mapping.customers, s.mapping.items, s.mapping.tax);
    if (report.total_orders <= 0) throw std::runtime_error("validation found no orders");
}

void run_whole_transform(const SizeSetup& s) {
    const RunInputs inputs{s.export_file, s.mapping.customers, s.mapping.tax, s.mapping.items, std::nullopt};
    const RunLogger no_log = [](const RunLogEntry&) {};
    const RunOutcome outcome = run_transform(
        inputs, [](const std::string&) {}, no_log);
    if (!outcome.success) throw std::runtime_error("the run failed: " + outcome.error_detail);
}

void run_summary(const SizeSetup& s) {
    const std::string summary = get_file_summary(s.export_file);
    if (summary.empty() || summary.rfind("Could not read file", 0) == 0)
        throw std::runtime_error("no summary: " + summary);
}

bool wanted(const SizeSetup& s, const std::string& step) {
    return s.steps.empty() || std::find(s.steps.begin(), s.steps.end(), step) != s.steps.end();
}

fs::path own_folder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

}  // namespace

std::vector<StepResult> measure_size(const SizeSetup& s) {
    const uint64_t sheet_bytes = inflate_part(s.export_file, SHEET_PART);  // also warms the page cache
    const uint64_t strings_bytes = inflate_part(s.export_file, SHARED_STRINGS_PART, true);
    const auto mib = [](uint64_t bytes) {
        return std::to_string(bytes / (1 << 20)) + "." + std::to_string(bytes * 10 / (1 << 20) % 10);
    };
    std::cerr << "  " << s.rows << " rows: file " << mib(fs::file_size(s.export_file)) << " MiB, sheet XML "
              << mib(sheet_bytes) << " MiB, shared strings " << mib(strings_bytes) << " MiB\n";

    struct Step {
        const char* name;
        void (*work)(const SizeSetup&);
        BestSample best;
    };
    std::vector<Step> steps{
        {STEP_FLOOR, [](const SizeSetup& x) { inflate_part(x.export_file, SHEET_PART); }, {}}};
    const std::pair<const char*, void (*)(const SizeSetup&)> engine_steps[] = {
        {STEP_READ, run_read},
        {STEP_VALIDATE, run_validate},
        {STEP_RUN, run_whole_transform},
        {STEP_SUMMARY, run_summary}};
    for (const auto& [name, work] : engine_steps)
        if (wanted(s, name)) steps.push_back({name, work, {}});

    // Round by round, every step once in each: a slow spell of the machine then falls on all
    // steps alike instead of on one, and the ratios to the floor stay meaningful.
    for (int round = 1; round <= s.runs; ++round) {
        std::cerr << "  " << s.rows << " rows: round " << round << " of " << s.runs << " ..." << std::flush;
        for (Step& step : steps) {
            if (step.best.failed()) continue;
            remove_journals(s.run_folder);
            step.best.add(measure_in_child([&] { step.work(s); }));
        }
        std::cerr << " done\n";
    }
    remove_journals(s.run_folder);

    std::vector<StepResult> results;
    for (const Step& step : steps) {
        if (step.best.failed())
            std::cerr << "  " << step.name << " FAILED: " << step.best.result().error << "\n";
        results.push_back({s.rows, step.name, step.best.result(), steps.front().best.result().ms});
    }
    return results;
}

StepResult measure_convert(const SizeSetup& s) {
    const fs::path program = own_folder() / "tallyport-convert";
    StepResult result{s.rows, STEP_CONVERT, {}, 0};
    if (!fs::exists(program)) {
        result.sample.error = "no " + program.string();
        return result;
    }
    // The history log entry goes to a data folder of the run, never to the real one.
    const fs::path home = s.run_folder / "home";
    fs::create_directories(home);
    const std::vector<std::string> args{
        s.export_file.string(),   "--customers", s.mapping.customers.string(), "--items",
        s.mapping.items.string(), "--tax",       s.mapping.tax.string(),       "--proceed"};
    const std::vector<std::string> env{"HOME=" + home.string(), "LOCALAPPDATA=" + home.string()};
    std::cerr << "  " << s.rows << " rows: " << STEP_CONVERT << " ..." << std::flush;
    result.sample = best_of(s.runs, [&] {
        remove_journals(s.run_folder);
        return measure_program(program, args, env);
    });
    remove_journals(s.run_folder);
    std::cerr << (result.sample.ok() ? " done\n" : " FAILED: " + result.sample.error + "\n");
    return result;
}

}  // namespace tallyport::bench
