#pragma once
// The texts of a run's Results panel: the success summary (the failure summary is declared in
// transform_run.h).
#include <optional>
#include <string>
#include <vector>

#include "engine/run/transform_run.h"
#include "engine/validation/validation.h"

namespace tallyport {

// The amount as "$1,234.50" ("$-5.00" for a negative one); texts and empty cells count as 0.
std::string dollars_text(const CellValue& amount);

// "In the journal:  ..." and, with voided tickets, "Voided, not billed:  ...": what Sage will
// get, beside the figures over every row. The summary and the success dialog show them alike.
std::vector<std::string> journal_figure_lines(const RunReport& report);

// The success summary of `report`, its lines joined by line breaks, none at the end.
std::string success_summary(const RunReport& report, const std::optional<ValidationReport>& overridden);

// The same in two parts, so that the long one, which does not name the journal, can be made
// while the journal is written: the lines after the header's (each after a line break), then
// the whole summary of both.
std::string summary_after_header(const RunReport& report, const std::optional<ValidationReport>& overridden);
std::string success_summary(const RunReport& report, std::string&& after_header);

}  // namespace tallyport
