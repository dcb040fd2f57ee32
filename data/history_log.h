#pragma once
// The transform history log, logs/transform_history.log: one entry appended per run.
#include <optional>
#include <string>

#include "engine/run/transform_run.h"
#include "engine/validation/validation.h"

namespace tallyport {

// The entry text for a run at `when` (local time), each line ending in the platform's line end.
std::string format_log_entry(const DateTime& when, const std::string& input_file,
                             const std::string& output_file, bool success,
                             const std::optional<RunStats>& summary_stats,
                             const std::optional<ValidationReport>& validation_issues,
                             const std::string& error_msg);

// Appends the entry in one write. Never fails: when the log cannot be written it prints
// "Warning: Could not write to log: {e}" to standard output and returns.
void log_transform(const std::string& input_file, const std::string& output_file, bool success,
                   const std::optional<RunStats>& summary_stats,
                   const std::optional<ValidationReport>& validation_issues, const std::string& error_msg);

// Tests: the log's disk is full after `bytes` more bytes of an entry; none lifts the limit.
void set_log_write_limit_for_testing(std::optional<size_t> bytes);

// The logger a transform run is handed: log_transform itself.
RunLogger history_logger();

}  // namespace tallyport
