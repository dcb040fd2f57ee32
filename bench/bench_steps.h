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
inline constexpr const char* STEP_READ = "read_workbook";
inline constexpr const char* STEP_VALIDATE = "validate_billing_data";
inline constexpr const char* STEP_RUN = "run_transform";
inline constexpr const char* STEP_SUMMARY = "get_file_summary";
inline constexpr const char* STEP_CONVERT = "tallyport-convert (wall)";
inline constexpr const char* STEP_DROP = "desktop: drop summary";
inline constexpr const char* STEP_DESKTOP = "desktop: Transform";

struct StepResult {
    size_t rows = 0;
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
};

// Floor, read, validation, whole run, summary, the command line from start to exit and the
// desktop flow of one size, each the best of `setup.runs` rounds.
std::vector<StepResult> measure_size(const SizeSetup& setup);

}  // namespace tallyport::bench
