#pragma once
// The measured steps of one export size: the floor, then each engine call that reads the export.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/export_cache.h"
#include "bench/measure.h"

namespace tallyport::bench {

inline constexpr const char* STEP_FLOOR = "inflate sheet XML";
inline constexpr const char* STEP_LIMIT = "inflate sheet XML, ISA-L";
inline constexpr const char* STEP_READ = "read_workbook";
inline constexpr const char* STEP_VALIDATE = "validate_billing_data";
inline constexpr const char* STEP_RUN = "run_transform";
inline constexpr const char* STEP_SUMMARY = "get_file_summary";
inline constexpr const char* STEP_CONVERT = "tallyport-convert (wall)";
inline constexpr const char* STEP_SHOW = "tallyport-convert --show --json";
inline constexpr const char* STEP_DROP = "desktop: drop summary";
inline constexpr const char* STEP_DESKTOP = "desktop: Transform";

// The threads a step may use: its pool's size, 0 for all the cores the process may use.
inline constexpr size_t ALL_CORES = 0;

struct StepResult {
    size_t rows = 0;
    ExportShape shape = ExportShape::Generated;
    size_t threads = ALL_CORES;  // of the floors: they use one
    std::string step;
    Sample sample;
    double floor_ms = 0;
};

struct SizeSetup {
    size_t rows = 0;
    std::filesystem::path export_file;  // placed in the run folder
    std::filesystem::path run_folder;
    MappingPaths mapping;
    int runs = 1;
    std::vector<std::string> steps;  // the step names to measure besides the floor; empty: all
    ExportShape shape = ExportShape::Generated;
    std::vector<size_t> thread_counts{ALL_CORES};  // each step is measured at each
};

// Floor, the ISA-L limit, read, validation, whole run, summary, the command line from start to
// exit and its --show --json, and the desktop flow of one size, each the best of `setup.runs`
// rounds, every step but the floors at each of the thread counts.
std::vector<StepResult> measure_size(const SizeSetup& setup);

}  // namespace tallyport::bench
