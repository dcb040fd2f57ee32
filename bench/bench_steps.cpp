#include "bench/bench_steps.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "bench/inflate_floor.h"
#include "data/conversion_flow.h"
#include "data/folders.h"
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

double timed_ms(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// tallyport-convert from beside this program on the export: spawn to exit.
Sample run_convert_program(const SizeSetup& s) {
    const fs::path program = program_folder() / "tallyport-convert";
    if (!fs::exists(program)) return {0, 0, 0, "no " + program.string()};
    // The history log entry and the conversion ledger go to a data folder of the run, never to
    // the real one; a fresh one each time, so that every run is a first conversion of the export.
    const fs::path home = s.run_folder / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    const std::vector<std::string> args{
        s.export_file.string(),   "--customers", s.mapping.customers.string(), "--items",
        s.mapping.items.string(), "--tax",       s.mapping.tax.string(),       "--proceed"};
    const std::vector<std::string> env{"HOME=" + home.string(), "LOCALAPPDATA=" + home.string()};
    return measure_program(program, args, env);
}

// tallyport-convert --show FILE --json, its output thrown away.
Sample run_show_program(const SizeSetup& s) {
    const fs::path program = program_folder() / "tallyport-convert";
    if (!fs::exists(program)) return {0, 0, 0, "no " + program.string()};
    const fs::path home = s.run_folder / "home";
    fs::create_directories(home);
    const std::vector<std::string> env{"HOME=" + home.string(), "LOCALAPPDATA=" + home.string()};
    return measure_program(program, {"--show", s.export_file.string(), "--json"}, env);
}

// The pool's size for the measurements that follow: the children and programs started from
// here take it from the environment. The benchmark itself starts no pool.
void use_threads(size_t threads) {
    if (threads == ALL_CORES)
        ::unsetenv("TALLYPORT_THREADS");
    else
        ::setenv("TALLYPORT_THREADS", std::to_string(threads).c_str(), 1);
}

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
    const auto in_child = [](void (*work)(const SizeSetup&)) {
        return [work](const SizeSetup& x) { return measure_in_child([&] { work(x); }); };
    };
    std::vector<Step> steps{
        {STEP_FLOOR, in_child([](const SizeSetup& x) { inflate_part(x.export_file, SHEET_PART); }), {}},
        {STEP_LIMIT, in_child([](const SizeSetup& x) { inflate_part_isal(x.export_file, SHEET_PART); }), {}}};
    const std::pair<const char*, std::function<Sample(const SizeSetup&)>> measured_steps[] = {
        {STEP_READ, in_child(run_read)},
        {STEP_VALIDATE, in_child(run_validate)},
        {STEP_RUN, in_child(run_whole_transform)},
        {STEP_SUMMARY, in_child(run_summary)},
        {STEP_CONVERT, run_convert_program},
        {STEP_SHOW, run_show_program},
        {STEP_DROP,
         [](const SizeSetup& x) {
             return measure_in_child_timed([&] { return timed_ms([&] { drop_summary(x); }); });
         }},
        // The Transform's time alone; its peak memory includes the drop zone's table it takes.
        {STEP_DESKTOP, [](const SizeSetup& x) {
             return measure_in_child_timed([&] {
                 const ExportSummary dropped = drop_summary(x);
                 return timed_ms([&] { desktop_transform(x, dropped); });
             });
         }}};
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
