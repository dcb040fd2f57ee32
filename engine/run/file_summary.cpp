/*
 * Turns a billing export into the few lines of text shown for it, together with the snapshot the
 * text was made from. The path is checked first, then current_export supplies the table, either
 * the earlier snapshot or a fresh read. The counts, dates and total are put together from that one
 * table, and the column checks run on it last. An exception on the way ends up as text in the
 * result.
 */
#include "engine/run/file_summary.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

#include "engine/journal/transform.h"
#include "engine/run/dispatch_dates.h"
#include "engine/table/table_ops.h"
#include "engine/table/text_utils.h"
#include "engine/validation/validation.h"

namespace tallyport {
namespace {

std::string count_or_na(const DataTable& table, const char* column) {
    return has_column(table, column) ? std::to_string(count_distinct(table, column)) : "N/A";
}

std::string short_date(const DateTime& when) {
    const DateTime::Fields f = when.fields();
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", f.month, f.day, f.year % 100);
    return text;
}

// "📅 first - last", or one date when both fall on the same day; none without a readable date.
std::optional<std::string> date_line(const DataTable& table) {
    const std::optional<DateSpan> span = dispatch_dates(table);
    if (!span) return std::nullopt;
    // The days are compared as formatted text, so 08:00 and 17:30 on one day give equal strings
    // and a single date.
    const std::string first = short_date(span->first), last = short_date(span->last);
    return first == last ? "📅 " + first : "📅 " + first + " - " + last;
}

std::string summarise(const DataTable& table) {
    std::string summary = "📋 " + count_or_na(table, "Order") + " invoices  •  " +
                          count_or_na(table, "Ticket") + " tickets  •  " + count_or_na(table, "Customer") +
                          " customers";
    if (const auto dates = date_line(table)) summary += "\n" + *dates;
    if (has_column(table, "Total")) {
        const CellValue total = sum_values(table, "Total");
        // A sum that is not a number is shown as an amount of 0.
        summary += "\n💰 " + format_dollars(total.is_number() ? total.as_double() : 0.0);
    }
    return summary;
}

}  // namespace

std::string get_file_summary(const std::filesystem::path& cmd_file) {
    return read_export_summary(cmd_file).text;
}

ExportSummary read_export_summary(const std::filesystem::path& cmd_file,
                                  const std::shared_ptr<const ExportSnapshot>& earlier) {
    ExportSummary summary;
    try {
        std::error_code ec;
        // With the error code given, a failing look-up does not throw: it counts as no file, and
        // the summary stays empty with `failed` false.
        if (cmd_file.empty() || !std::filesystem::exists(cmd_file, ec)) return summary;
        summary.snapshot = current_export(cmd_file, earlier);
        const DataTable& table = summary.snapshot->table();
        summary.text = summarise(table);
        // The check that a run makes first, then the conversion's own.
        if (auto problem = validation_columns_problem(table)) {
            summary.refusal = std::move(*problem);
        } else if (auto missing = conversion_columns_problem(table)) {
            summary.refusal = std::move(*missing);
        }
    } catch (const std::exception& e) {
        // The whole summary is replaced, so a snapshot already stored is dropped when summing its
        // table throws.
        summary = ExportSummary{std::string("Could not read file: ") + e.what(), nullptr, true, {}};
    }
    return summary;
}

}  // namespace tallyport
