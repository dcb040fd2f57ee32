/*
 * Turns a list of step results into text: a table with a row for each result, and a list of goals
 * marked PASS, FAIL or n/a. print_table keeps the order it is given, so results of one size and
 * shape should stand together to share a block. print_goals looks its figures up by size, step,
 * shape and thread count, mostly through find, which passes over failed samples. What was not
 * measured, or failed, travels as an empty optional and is printed as n/a, not as FAIL. Ratios are
 * taken against the floor_ms that each result carries.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace tallyport::bench {

namespace {

// The pattern must take exactly one double; text beyond 63 characters is cut.
std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// Gives the first successful match, or null. With the defaults, a goal that names no shape or
// thread count is judged on the generated export with all cores. The pointer leads into `results`
// and is valid only while that vector is unchanged.
const StepResult* find(const std::vector<StepResult>& results, size_t rows, const std::string& step,
                       ExportShape shape = ExportShape::Generated, size_t threads = ALL_CORES) {
    for (const StepResult& r : results)
        if (r.rows == rows && r.step == step && r.shape == shape && r.threads == threads && r.sample.ok())
            return &r;
    return nullptr;
}

std::string threads_name(size_t threads) { return threads == ALL_CORES ? "all" : std::to_string(threads); }

// These two steps are shown with 1 thread in the table, whatever thread count their result
// carries.
bool is_floor(const std::string& step) { return step == STEP_FLOOR || step == STEP_LIMIT; }

// One goal line: PASS or FAIL with the measured figure, or why it could not be judged.
// "under" goals are strict, "within" and "at most" goals admit the limit itself.
enum class Limit { Under, AtMost };
void goal(std::ostream& out, const std::string& text, const std::optional<double>& measured, Limit kind,
          double limit, const char* unit, const std::string& missing) {
    out << "  ";
    if (!measured) {
        out << "n/a   " << text << ": not measured (" << missing << ")\n";
        return;
    }
    // The unrounded figure is compared, so 1.504 against at most 1.5 prints as 1.50 and still
    // fails. A figure of exactly 150 passes AtMost 150 but not Under 150.
    out << ((kind == Limit::Under ? *measured < limit : *measured <= limit) ? "PASS  " : "FAIL  ") << text
        << ": " << format("%.2f", *measured) << unit << "\n";
}

}  // namespace

// Wall and CPU time beside the zlib floor's wall time (the floor is one thread: its CPU is its
// wall); the ISA-L limit shows how far below the floor a reader could go.
void print_table(const std::vector<StepResult>& results, std::ostream& out) {
    char line[320];
    const int width = 142;
    std::snprintf(line, sizeof line, "%9s | %-9s | %7s | %-31s | %10s | %10s | %9s | %10s | %6s | %6s\n",
                  "rows", "shape", "threads", "step", "wall ms", "CPU ms", "peak MiB", "floor ms", "wall/f",
                  "CPU/f");
    out << line << std::string(width, '-') << "\n";
    size_t previous_rows = 0;
    ExportShape previous_shape = ExportShape::Generated;
    for (const StepResult& r : results) {
        // A row count of 0 stands for no row yet, which keeps a second rule from following the
        // header.
        if (previous_rows && (r.rows != previous_rows || r.shape != previous_shape))
            out << std::string(width, '-') << "\n";
        previous_rows = r.rows;
        previous_shape = r.shape;
        const std::string threads = is_floor(r.step) ? "1" : threads_name(r.threads);
        if (!r.sample.ok()) {
            std::snprintf(line, sizeof line, "%9zu | %-9s | %7s | %-31s | FAILED: %s\n", r.rows,
                          shape_name(r.shape), threads.c_str(), r.step.c_str(), r.sample.error.c_str());
        } else {
            // Without a floor time there is nothing to divide by, and a dash is shown. A step of
            // 300 ms over a floor of 200 ms shows 1.50.
            const std::string wall = r.floor_ms > 0 ? format("%.2f", r.sample.ms / r.floor_ms) : "-";
            const std::string cpu = r.floor_ms > 0 ? format("%.2f", r.sample.cpu_ms / r.floor_ms) : "-";
            std::snprintf(line, sizeof line,
                          "%9zu | %-9s | %7s | %-31s | %10.1f | %10.1f | %9.1f | %10.1f | %6s | %6s\n",
                          r.rows, shape_name(r.shape), threads.c_str(), r.step.c_str(), r.sample.ms,
                          r.sample.cpu_ms, r.sample.peak_mib, r.floor_ms, wall.c_str(), cpu.c_str());
        }
        out << line;
    }
}

void print_goals(const std::vector<StepResult>& results, std::ostream& out) {
    // Wall time over the floor of the same result: 240 ms over 160 ms is 1.5, which just meets a
    // limit of at most 1.5. A missing result or a floor of 0 gives no value.
    const auto ratio_to_floor = [&](size_t rows, const char* step) -> std::optional<double> {
        const StepResult* r = find(results, rows, step);
        if (!r || r->floor_ms <= 0) return std::nullopt;
        return r->sample.ms / r->floor_ms;
    };
    // Ten times the rows take ten times as long when a step is linear, so a limit of 11 leaves a
    // tenth for other costs. 80 ms and 840 ms give 10.5, which meets both growth limits used
    // below. Both sizes must have succeeded.
    const auto growth = [&](const char* step) -> std::optional<double> {
        const StepResult* small = find(results, 100000, step);
        const StepResult* large = find(results, 1000000, step);
        if (!small || !large || small->sample.ms <= 0) return std::nullopt;
        return large->sample.ms / small->sample.ms;
    };
    const auto time_of = [&](size_t rows, const char* step) -> std::optional<double> {
        const StepResult* r = find(results, rows, step);
        return r ? std::optional<double>(r->sample.ms) : std::nullopt;
    };
    const auto peak_of = [&](size_t rows, const char* step) -> std::optional<double> {
        const StepResult* r = find(results, rows, step);
        return r ? std::optional<double>(r->sample.peak_mib) : std::nullopt;
    };

    out << "\nGoals:\n";
    goal(out, "read_workbook of 100,000 rows within 1.5 x inflating its sheet XML",
         ratio_to_floor(100000, STEP_READ), Limit::AtMost, 1.5, " x", "needs the 100000 size");
    goal(out, "whole transform run of 100,000 rows within 4 x inflating its sheet XML",
         ratio_to_floor(100000, STEP_RUN), Limit::AtMost, 4.0, " x", "needs the 100000 size");
    // Kept in a variable because the note after the goal uses it again.
    const std::optional<double> convert_ratio = ratio_to_floor(100000, STEP_CONVERT);
    goal(out, "tallyport-convert of 100,000 rows, start to exit, within 2.5 x inflating its sheet XML",
         convert_ratio, Limit::AtMost, 2.5, " x", "needs the 100000 size");
    // This note is no goal and changes no verdict: a ratio of 1.8 is reported as 0.30 x above the
    // aim while the goal of 2.5 passes.
    if (convert_ratio)
        out << "        the aim is 1.5 x: " << format("%.2f", *convert_ratio - 1.5) << " x "
            << (*convert_ratio > 1.5 ? "above it" : "to spare") << "\n";
    for (const char* step : {STEP_READ, STEP_VALIDATE, STEP_RUN, STEP_SUMMARY}) {
        goal(out, std::string(step) + ": 1,000,000 rows at most 11 x the time of 100,000", growth(step),
             Limit::AtMost, 11.0, " x", "needs the 100000 and 1000000 sizes");
    }
    goal(out, std::string(STEP_CONVERT) + ": 1,000,000 rows at most 10.5 x the time of 100,000",
         growth(STEP_CONVERT), Limit::AtMost, 10.5, " x", "needs the 100000 and 1000000 sizes");
    // Limits are in MiB like peak_mib, so 1 GiB is 1024. These lines see only the runs on all
    // cores with the generated export; the loop over shapes further down takes in the other thread
    // counts.
    for (const char* step : {STEP_RUN, STEP_CONVERT}) {
        goal(out, std::string("peak memory of ") + step + " at 1,000,000 rows under 1 GiB",
             peak_of(1000000, step), Limit::Under, 1024.0, " MiB", "needs the 1000000 size");
        goal(out, std::string("peak memory of ") + step + " at 100,000 rows under 150 MiB",
             peak_of(100000, step), Limit::Under, 150.0, " MiB", "needs the 100000 size");
    }
    // The command line on every thread count measured, against zlib's inflate.
    std::vector<size_t> thread_counts;
    // Collects each thread count once, in order of first appearance. Failed runs and other sizes
    // count too, so a thread count whose 100,000-row run failed still gets its line, as n/a.
    for (const StepResult& r : results)
        if (r.step == STEP_CONVERT &&
            std::find(thread_counts.begin(), thread_counts.end(), r.threads) == thread_counts.end())
            thread_counts.push_back(r.threads);
    for (const size_t threads : thread_counts) {
        const StepResult* r = find(results, 100000, STEP_CONVERT, ExportShape::Generated, threads);
        // CPU time adds up all threads: four of them busy for 100 ms each make 400 ms, which over
        // a floor of 160 ms is 2.5 and passes.
        const std::optional<double> cpu =
            r && r->floor_ms > 0 ? std::optional<double>(r->sample.cpu_ms / r->floor_ms) : std::nullopt;
        goal(out,
             "tallyport-convert of 100,000 rows at " + threads_name(threads) +
                 " thread(s): CPU within 3.0 x the floor",
             cpu, Limit::AtMost, 3.0, " x", "needs the 100000 size");
    }
    // Unlike the counts collected above, these two are fixed, so their lines appear even when no
    // such run was made. Two threads are allowed 2.0 x the floor, all cores 1.5 x.
    for (const auto& [threads, limit] : {std::pair<size_t, double>{2, 2.0}, {ALL_CORES, 1.5}}) {
        const StepResult* r = find(results, 100000, STEP_CONVERT, ExportShape::Generated, threads);
        const std::optional<double> wall =
            r && r->floor_ms > 0 ? std::optional<double>(r->sample.ms / r->floor_ms) : std::nullopt;
        goal(out,
             "tallyport-convert of 100,000 rows at " + threads_name(threads) + " thread(s): wall within " +
                 format("%.1f", limit) + " x the floor",
             wall, Limit::AtMost, limit, " x", "needs the 100000 size at those threads");
    }
    // Information only: the line is left out when the limit was not measured, and no goal depends
    // on it.
    if (const StepResult* limit = find(results, 100000, STEP_LIMIT); limit && limit->floor_ms > 0)
        out << "        ISA-L's inflate, the limit, takes "
            << format("%.2f", limit->sample.ms / limit->floor_ms) << " x the floor at 100,000 rows\n";
    for (const ExportShape shape : {ExportShape::Generated, ExportShape::DistinctTexts}) {
        for (const char* step : {STEP_CONVERT, STEP_SHOW}) {
            double peak = 0;
            bool any = false;
            // Takes the highest peak over all thread counts, so one run above the limit fails the
            // goal. `any` tells an absent measurement from a peak of 0; failed runs are left out.
            for (const StepResult& r : results)
                if (r.rows == 1000000 && r.shape == shape && r.step == step && r.sample.ok()) {
                    peak = std::max(peak, r.sample.peak_mib);
                    any = true;
                }
            goal(out,
                 std::string("peak memory of ") + step + " at 1,000,000 rows, " + shape_name(shape) +
                     " export, every thread count, under 1 GiB",
                 any ? std::optional<double>(peak) : std::nullopt, Limit::Under, 1024.0, " MiB",
                 "needs the 1000000 size of that shape");
        }
    }
    // From here the goals are absolute times in ms, so they need no floor, and a result without
    // one is still judged.
    goal(out, "tallyport-convert on 1,000 rows under 50 ms wall time", time_of(1000, STEP_CONVERT),
         Limit::Under, 50.0, " ms", "needs the 1000 size");
    goal(out, "drop-zone summary of 10,000 rows under 100 ms", time_of(10000, STEP_SUMMARY), Limit::Under,
         100.0, " ms", "needs the 10000 size");
    goal(out, std::string(STEP_DROP) + " of 10,000 rows under 100 ms", time_of(10000, STEP_DROP),
         Limit::Under, 100.0, " ms", "needs the 10000 size");
    goal(out, std::string(STEP_DESKTOP) + " of 10,000 rows under 100 ms", time_of(10000, STEP_DESKTOP),
         Limit::Under, 100.0, " ms", "needs the 10000 size");
}

}  // namespace tallyport::bench
