#pragma once
// What the history log records of one transform run, handed by the run to its logger.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/run/journal_figures.h"
#include "engine/table/cell_value.h"
#include "engine/validation/validation.h"

namespace tallyport {

// The figures the history log records for a successful run.
struct RunStats {
    int64_t total_invoices = 0;
    int64_t total_tickets = 0;
    int64_t customers = 0;
    CellValue total_dollars;
    int64_t skipped_converted = 0;             // tickets left out because they were converted before
    std::optional<JournalFigures> in_journal;  // what the written journal holds
    int64_t voided_tickets = 0;
    double voided_dollars = 0;
};

struct RunLogEntry {
    std::string input_file;  // the export; may be empty
    bool success = false;
    std::string output_file;                            // the written journal; empty for a failed run
    std::optional<RunStats> stats;                      // successful runs
    std::optional<ValidationReport> overridden_report;  // successful runs after an override
    std::string error_msg;                              // failed runs

    static RunLogEntry succeeded(std::string input_file, std::string output_file, RunStats stats,
                                 std::optional<ValidationReport> overridden_report) {
        return {std::move(input_file),        true, std::move(output_file), std::move(stats),
                std::move(overridden_report), {}};
    }
    static RunLogEntry failed(std::string input_file, std::string error_msg) {
        return {std::move(input_file), false, {}, std::nullopt, std::nullopt, std::move(error_msg)};
    }
};

// How a run writes its history log entry; the data layer provides the real one, which reports
// its own failures and never throws.
using RunLogger = std::function<void(const RunLogEntry& entry)>;

}  // namespace tallyport
