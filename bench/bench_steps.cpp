#include "bench/bench_steps.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "bench/inflate_floor.h"
#include "bench/measured_run.h"
#include "data/conversion_flow.h"
#include "data/folders.h"
#include "engine/os/utf8_path.h"
#include "engine/run/file_summary.h"
#include "engine/run/run_validation.h"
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

// A step is wanted when one of the names asked for is part of its name ("desktop" asks for both
// desktop steps).
bool wanted(const SizeSetup& s, const std::string& step) {
    return s.steps.empty() || std::any_of(s.steps.begin(), s.steps.end(), [&](const std::string& asked) {
               return step.find(asked) != std::string::npos;
           });
}

// The desktop program's calls after a drop and a click, as its flow makes them: the drop zone's
// summary (which keeps its reading of the export), then on the worker the validation with that
// reading, the look-up in the conversion ledger, the run and its record in the ledger.
ExportSummary drop_summary(const SizeSetup& s) {
    ExportSummary summary = read_export_summary(s.export_file);
    if (!summary.snapshot || summary.text.rfind("Could not read file", 0) == 0)
        throw std::runtime_error("no summary: " + summary.text);
    return summary;
}

// The window's answers: go ahead whatever the validation found, as after "Proceed Anyway".
class GoAhead : public ConversionFront {
public:
    std::optional<bool> proceed_despite_issues(const ValidationReport&) override { return true; }
    std::optional<bool> convert_large_batch(const ValidationReport&) override { return true; }
    std::optional<ConvertedChoice> choose_for_converted(const LedgerLookup&) override {
        throw std::runtime_error("the fresh ledger knew tickets of the export");
    }
    void show_progress(const std::string&) override {}
    void warn(const std::string& text) override { throw std::runtime_error(text); }
};

void desktop_transform(const SizeSetup& s, const ExportSummary& dropped) {
    // A ledger of its own each time, so that every run is a first conversion of the export.
    const fs::path ledger = s.run_folder / "desktop-ledger.sqlite";
    fs::remove(ledger);
    ConversionFlow flow(
        RunInputs{s.export_file, s.mapping.customers, s.mapping.tax, s.mapping.items, std::nullopt},
        FlowSettings{{ledger, {}}, true, {}}, dropped.snapshot);
    GoAhead front;
    const FlowEnd end = flow.advance(front);
    if (end == FlowEnd::CheckFailed) throw std::runtime_error("the check failed: " + flow.failure());
    if (end != FlowEnd::Ran || !flow.outcome().success)
        throw std::runtime_error("the run failed: " + flow.outcome().error_detail);
}

// The command line's file beside this program.
fs::path convert_program() {
#ifdef _WIN32
    return program_folder() / "tallyport-convert.exe";
#else
    return program_folder() / "tallyport-convert";
#endif
}

double timed_ms(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// tallyport-convert from beside this program on the export: spawn to exit.
Sample run_convert_program(const SizeSetup& s) {
    const fs::path program = convert_program();
    if (!fs::exists(program)) return {0, 0, 0, "no " + path_to_utf8(program)};
    // The history log entry and the conversion ledger go to a data folder of the run, never to
    // the real one; a fresh one each time, so that every run is a first conversion of the export.
    const fs::path home = s.run_folder / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    const std::vector<std::string> args{
        path_to_utf8(s.export_file),   "--customers", path_to_utf8(s.mapping.customers), "--items",
        path_to_utf8(s.mapping.items), "--tax",       path_to_utf8(s.mapping.tax),       "--proceed"};
    const std::vector<std::string> env{"HOME=" + path_to_utf8(home), "LOCALAPPDATA=" + path_to_utf8(home)};
    return measure_program(program, args, env);
}

// tallyport-convert --show FILE --json, its output into a file, as a user keeps it, removed
// after.
Sample run_show_program(const SizeSetup& s) {
    const fs::path program = convert_program();
    if (!fs::exists(program)) return {0, 0, 0, "no " + path_to_utf8(program)};
    const fs::path home = s.run_folder / "home";
    fs::create_directories(home);
    const std::vector<std::string> env{"HOME=" + path_to_utf8(home), "LOCALAPPDATA=" + path_to_utf8(home)};
    const fs::path output = s.run_folder / "rows.json";
    fs::remove(output);
    const Sample sample =
        measure_program(program, {"--show", path_to_utf8(s.export_file), "--json"}, env, output);
    fs::remove(output);
    return sample;
}

// The pool's size for the measurements that follow: the children and programs started from
// here take it from the environment. The benchmark itself starts no pool.
void use_threads(size_t threads) {
    set_environment("TALLYPORT_THREADS", threads == ALL_CORES
                                             ? std::nullopt
                                             : std::optional<std::string>(std::to_string(threads)));
}

// The steps measured in a child process of their own, by name: each gives the time of its work.
double floor_step(const SizeSetup& s) {
    return timed_ms([&] { inflate_part(s.export_file, SHEET_PART); });
}
double limit_step(const SizeSetup& s) {
    return timed_ms([&] { inflate_part_isal(s.export_file, SHEET_PART); });
}
double read_step(const SizeSetup& s) {
    return timed_ms([&] { run_read(s); });
}
double validate_step(const SizeSetup& s) {
    return timed_ms([&] { run_validate(s); });
}
double run_step(const SizeSetup& s) {
    return timed_ms([&] { run_whole_transform(s); });
}
double summary_step(const SizeSetup& s) {
    return timed_ms([&] { run_summary(s); });
}
double drop_step(const SizeSetup& s) {
    return timed_ms([&] { drop_summary(s); });
}
// The Transform's time alone; its peak memory includes the drop zone's table it takes.
double desktop_step(const SizeSetup& s) {
    const ExportSummary dropped = drop_summary(s);
    return timed_ms([&] { desktop_transform(s, dropped); });
}

// A child's arguments: the export, the run folder, the rows.
std::vector<std::string> child_args(const SizeSetup& s) {
    return {path_to_utf8(s.export_file), path_to_utf8(s.run_folder), std::to_string(s.rows)};
}

JobWork step_job(double (*step)(const SizeSetup&)) {
    return [step](const std::vector<std::string>& args) {
        SizeSetup s;
        s.export_file = path_from_utf8(args.at(0));
        s.run_folder = path_from_utf8(args.at(1));
        s.rows = std::stoull(args.at(2));
        s.mapping = mapping_paths(s.run_folder);
        return step(s);
    };
}

const JobRegistration step_jobs[] = {
    {STEP_FLOOR, step_job(floor_step)}, {STEP_LIMIT, step_job(limit_step)},
    {STEP_READ, step_job(read_step)},   {STEP_VALIDATE, step_job(validate_step)},
    {STEP_RUN, step_job(run_step)},     {STEP_SUMMARY, step_job(summary_step)},
    {STEP_DROP, step_job(drop_step)},   {STEP_DESKTOP, step_job(desktop_step)}};

Sample in_child(const std::string& step, const SizeSetup& s) { return measure_job(step, child_args(s)); }

}  // namespace

std::vector<StepResult> measure_size(const SizeSetup& s) {
    const uint64_t sheet_bytes = inflate_part(s.export_file, SHEET_PART);  // also warms the page cache
    const uint64_t strings_bytes = inflate_part(s.export_file, SHARED_STRINGS_PART, true);
    const auto mib = [](uint64_t bytes) {
        return std::to_string(bytes / (1 << 20)) + "." + std::to_string(bytes * 10 / (1 << 20) % 10);
    };
    std::cerr << "  " << s.rows << " rows, " << shape_name(s.shape) << ": file "
              << mib(fs::file_size(s.export_file)) << " MiB, sheet XML " << mib(sheet_bytes)
              << " MiB, shared strings " << mib(strings_bytes) << " MiB\n";

    struct Step {
        const char* name;
        std::function<Sample(const SizeSetup&)> measure;
        BestSample best;
        size_t threads = ALL_CORES;
    };
    const auto child_step = [](const char* name) {
        return [name](const SizeSetup& x) { return in_child(name, x); };
    };
    std::vector<Step> steps{{STEP_FLOOR, child_step(STEP_FLOOR), {}},
                            {STEP_LIMIT, child_step(STEP_LIMIT), {}}};
    const std::pair<const char*, std::function<Sample(const SizeSetup&)>> measured_steps[] = {
        {STEP_READ, child_step(STEP_READ)},  {STEP_VALIDATE, child_step(STEP_VALIDATE)},
        {STEP_RUN, child_step(STEP_RUN)},    {STEP_SUMMARY, child_step(STEP_SUMMARY)},
        {STEP_CONVERT, run_convert_program}, {STEP_SHOW, run_show_program},
        {STEP_DROP, child_step(STEP_DROP)},  {STEP_DESKTOP, child_step(STEP_DESKTOP)}};
    for (const auto& [name, measure] : measured_steps)
        if (wanted(s, name))
            for (const size_t threads : s.thread_counts) steps.push_back({name, measure, {}, threads});

    // Round by round, every step once in each: a slow spell of the machine then falls on all
    // steps alike instead of on one, and the ratios to the floor stay meaningful.
    for (int round = 1; round <= s.runs; ++round) {
        std::cerr << "  " << s.rows << " rows, " << shape_name(s.shape) << ": round " << round << " of "
                  << s.runs << " ..." << std::flush;
        for (Step& step : steps) {
            if (step.best.failed()) continue;
            remove_journals(s.run_folder);
            use_threads(step.threads);
            step.best.add(step.measure(s));
        }
        std::cerr << " done\n";
    }
    remove_journals(s.run_folder);
    use_threads(ALL_CORES);

    std::vector<StepResult> results;
    for (const Step& step : steps) {
        if (step.best.failed())
            std::cerr << "  " << step.name << " FAILED: " << step.best.result().error << "\n";
        results.push_back(
            {s.rows, s.shape, step.threads, step.name, step.best.result(), steps.front().best.result().ms});
    }
    return results;
}

}  // namespace tallyport::bench
