#pragma once
// The transform history log, logs/transform_history.log: one entry appended per run.
#include <optional>
#include <string>

#include "engine/run/run_log_entry.h"
#include "engine/table/cell_value.h"

namespace tallyport {

// The entry text for a run at `when` (local time), each line ending in the platform's line end.
// A failed run's missing journal reads "N/A".
std::string format_log_entry(const DateTime& when, const RunLogEntry& entry);

// Appends the entry in one write. Never fails: when the log cannot be written it prints
// "Warning: Could not write to log: {e}" to standard output and returns.
void log_transform(const RunLogEntry& entry);

// Tests: the log's disk is full after `bytes` more bytes of an entry; none lifts the limit.
void set_log_write_limit_for_testing(std::optional<size_t> bytes);

// The logger a transform run is handed: log_transform itself.
RunLogger history_logger();

}  // namespace tallyport
