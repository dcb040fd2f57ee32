#include "bench/bench_steps.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "bench/inflate_floor.h"
#include "engine/file_summary.h"
#include "engine/table_io.h"
#include "engine/transform_run.h"
#include "engine/validation.h"

namespace tallyport::bench {

namespace fs = std::filesystem;

namespace {

void run_read(const SizeSetup& s) {
    const DataTable table = read_workbook(s.export_file);
    if (table.row_count() != s.rows)
        throw std::runtime_error("read " + std::to_string(table.row_count()) + " rows, not " + std::to_string(s.rows));
}

void run_validate(const SizeSetup& s) {
    const ValidationReport report =
        validate_billing_data(s.export_file, s.mapping.customers, s.mapping.items, s.mapping.tax);
    if (report.total_orders <= 0) throw std::runtime_error("validation found no orders");
}

void run_whole_transform(const SizeSetup& s) {
    const RunInputs inputs{s.export_file, s.mapping.customers, s.mapping.tax, s.mapping.items, std::nullopt};
    const RunLogger no_log = [](const std::string&, const std::string&, bool, const std::optional<RunStats>&,
                                const std::optional<ValidationReport>&, const std::string&) {};
    const RunOutcome outcome = run_transform(inputs, [](const std::string&) {}, no_log);
    if (!outcome.success) throw std::runtime_error("the run failed: " + outcome.error_detail);
}

void run_summary(const SizeSetup& s) {
    const std::string summary = get_file_summary(s.export_file);
    if (summary.empty() || summary.rfind("Could not read file", 0) == 0)
        throw std::runtime_error("no summary: " + summary);
}

StepResult measured(const SizeSetup& s, const char* step, void (*work)(const SizeSetup&)) {
    std::cerr << "  " << s.rows << " rows: " << step << " ..." << std::flush;
    StepResult result{s.rows, step, best_of(s.runs, [&] {
                          remove_journals(s.run_folder);
                          return measure_in_child([&] { work(s); });
                      })};
    remove_journals(s.run_folder);
    std::cerr << (result.sample.ok() ? " done\n" : " FAILED: " + result.sample.error + "\n");
    return result;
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
    const auto mib = [](uint64_t bytes) { return std::to_string(bytes / (1 << 20)) + "." + std::to_string(bytes * 10 / (1 << 20) % 10); };
    std::cerr << "  " << s.rows << " rows: file " << mib(fs::file_size(s.export_file)) << " MiB, sheet XML "
              << mib(sheet_bytes) << " MiB, shared strings " << mib(strings_bytes) << " MiB\n";

    std::vector<StepResult> results;
    results.push_back(measured(s, STEP_FLOOR, [](const SizeSetup& x) { inflate_part(x.export_file, SHEET_PART); }));
    const std::pair<const char*, void (*)(const SizeSetup&)> steps[] = {
        {STEP_READ, run_read}, {STEP_VALIDATE, run_validate}, {STEP_RUN, run_whole_transform}, {STEP_SUMMARY, run_summary}};
    for (const auto& [name, work] : steps) {
        if (wanted(s, name)) results.push_back(measured(s, name, work));
    }
    const double floor_ms = results.front().sample.ms;
    for (StepResult& r : results) r.floor_ms = floor_ms;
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
    const std::vector<std::string> args{s.export_file.string(), "--customers", s.mapping.customers.string(),
                                        "--items", s.mapping.items.string(), "--tax", s.mapping.tax.string(),
                                        "--proceed"};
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
