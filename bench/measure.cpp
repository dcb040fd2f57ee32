/*
 * Runs named benchmark jobs in a child process and turns what they report into samples.
 * measure_job passes run_job to run_in_child and parses the one line of text that comes back; a
 * child started anew reaches the same run_job through child_main, so both ways give the same line.
 * Failures travel as text too and end up in the sample's error, where BestSample stops at the
 * first.
 */
#include "bench/measure.h"

#include <algorithm>
#include <exception>
#include <map>
#include <sstream>

#include "bench/measured_run.h"

namespace tallyport::bench {

namespace {

// A static inside the function exists from its first use, so registrations made by static objects
// in other files find the map ready whatever the order of initialisation.
std::map<std::string, JobWork>& jobs() {
    static std::map<std::string, JobWork> registered;
    return registered;
}

// "ms <time> cpu <ms> peak <MiB>", or "error <message>".
std::string run_job(const std::string& name, const std::vector<std::string>& args) {
    try {
        const auto job = jobs().find(name);
        if (job == jobs().end()) return "error no such measurement: " + name;
        const OwnUsage before = own_usage();
        const double ms = job->second(args);
        const OwnUsage after = own_usage();
        std::ostringstream report;
        // 17 significant digits bring a double back unchanged from text.
        report.precision(17);
        // CPU time is a difference, which leaves out what ran before the job; the peak is a
        // high-water mark of the process and cannot be subtracted.
        report << "ms " << ms << " cpu " << after.cpu_ms - before.cpu_ms << " peak " << after.peak_mib;
        return report.str();
    } catch (const std::exception& e) {
        return std::string("error ") + e.what();
    } catch (...) {
        return "error unknown exception";
    }
}

}  // namespace

JobRegistration::JobRegistration(const std::string& name, JobWork work) { jobs()[name] = std::move(work); }

Sample measure_job(const std::string& name, const std::vector<std::string>& args) {
    // The name goes first because child_main reads it right after the report file.
    std::vector<std::string> again{name};
    again.insert(again.end(), args.begin(), args.end());
    const ChildRun child = run_in_child([&] { return run_job(name, args); }, again);

    Sample sample;
    const std::string& report = child.report;
    // The job's own message says more than the child's exit status, so it is looked at first.
    if (report.rfind("error ", 0) == 0) {
        sample.error = report.substr(6);
    } else if (!child.problem.empty()) {
        sample.error = child.problem;
    } else {
        std::istringstream in(report);
        std::string ms, cpu, peak;
        if (!(in >> ms >> sample.ms >> cpu >> sample.cpu_ms >> peak >> sample.peak_mib) || ms != "ms")
            sample.error = "the measurement gave no result";
    }
    return sample;
}

int child_main(const std::vector<std::string>& args) {
    if (args.size() < 2) return 64;
    write_child_report(args[0], run_job(args[1], {args.begin() + 2, args.end()}));
    return 0;
}

Sample measure_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& extra_env,
                       const std::optional<std::filesystem::path>& output) {
    const RunMeasure run = measured_run(program, args, extra_env, output);
    // Sample has the peak before the CPU time, RunMeasure the other way round.
    return {run.wall_ms, run.peak_mib, run.cpu_ms, run.problem};
}

void BestSample::add(const Sample& sample) {
    if (failed()) return;
    if (!sample.ok()) {
        best_ = sample;
        return;
    }
    const double peak = std::max(best_.peak_mib, sample.peak_mib);
    if (!any_ || sample.ms < best_.ms) best_ = sample;
    // Samples of 12 ms with 40 MiB and 10 ms with 35 MiB give 10 ms with 40 MiB.
    best_.peak_mib = peak;
    any_ = true;
}

Sample best_of(int runs, const std::function<Sample()>& one_run) {
    BestSample best;
    for (int i = 0; i < runs && !best.failed(); ++i) best.add(one_run());
    return best.result();
}

}  // namespace tallyport::bench
