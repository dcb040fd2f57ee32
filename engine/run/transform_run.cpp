#include "engine/run/transform_run.h"

#include <exception>
#include <functional>
#include <optional>

#include "engine/csv/write_csv.h"
#include "engine/journal/sage_columns.h"
#include "engine/journal/transform.h"
#include "engine/os/executor.h"
#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/run/export_snapshot.h"
#include "engine/run/journal_file.h"
#include "engine/run/journal_name.h"
#include "engine/run/run_folder.h"
#include "engine/run/run_report.h"
#include "engine/run/run_summary.h"
#include "engine/table/error.h"

namespace tallyport {
namespace {

void post(const ProgressSink& progress, const std::string& text) {
    if (progress) progress(text);
}

// The export's folder, absolute, so that the summary names a real place also for a relative path.
std::filesystem::path folder_of(const std::filesystem::path& cmd_file) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(cmd_file, ec);
    return (ec ? cmd_file : absolute).parent_path();
}

// What the report takes from the export: its figures, invoice details and dates.
struct ExportFigures {
    RunReport report;  // date range, figures and invoice details filled in
    std::string base_name;
    // A failure of the figures themselves; it is reported only after the folder check, which
    // comes first in a run.
    std::exception_ptr figures_failure;
};

// `known`: the journal tickets of the whole export, when taken before.
ExportFigures export_figures(const DataTable& whole_export, const std::vector<SkippedOrder>& skipped_orders,
                             const std::shared_ptr<const std::vector<JournalTicket>>& known) {
    // The report covers what the journal holds: skipped orders are listed in a block of their own.
    std::optional<DataTable> kept;
    if (!skipped_orders.empty()) kept = without_orders(whole_export, skipped_orders);
    const DataTable& export_rows = kept ? *kept : whole_export;
    const auto [first_date, last_date] = dispatch_date_span(export_rows);
    ExportFigures figures;
    figures.base_name = journal_base_name(first_date, last_date);
    figures.report.date_range_str = date_range_text(first_date, last_date);
    try {
        fill_report_and_tickets(export_rows, figures.report, kept ? nullptr : known);
    } catch (...) {
        figures.figures_failure = std::current_exception();
    }
    return figures;
}

}  // namespace

// The conversion made and held: everything that can fail on the export's contents is computed
// before the journal is written, so a failed run leaves no journal that could be imported (and
// billed a second time after a re-run).
struct PreparedRun::Held {
    HeldRows journal{sage_column_names()};
    RunReport report;
    std::string base_name;
    std::exception_ptr figures_failure;
};

PreparedRun::PreparedRun() = default;
PreparedRun::PreparedRun(PreparedRun&&) noexcept = default;
PreparedRun& PreparedRun::operator=(PreparedRun&&) noexcept = default;
PreparedRun::~PreparedRun() = default;

const std::vector<JournalTicket>* PreparedRun::journal_tickets() const {
    if (failure_ || !held_ || held_->figures_failure) return nullptr;
    return &held_->report.tickets_to_record();
}

PreparedRun prepare_run(const RunInputs& inputs, const ProgressSink& progress) {
    PreparedRun prepared;
    try {
        post(progress, "Transforming data...");
        post(progress, "Loading CMD billing data...");
        // One table of the export serves the conversion and the report: the action's own when the
        // file is unchanged since, else the file read now.
        prepared.export_ = current_export(inputs.cmd_file, inputs.export_read);
        const DataTable& export_rows = prepared.export_->table();
        std::optional<MappingTables> own_mapping;
        if (!inputs.mapping_read)
            own_mapping = read_mapping_tables(inputs.customer_file, inputs.tax_file, inputs.item_file);
        const MappingTables& mapping = inputs.mapping_read ? *inputs.mapping_read : *own_mapping;

        // The report's figures do not depend on the conversion, so they are taken beside it. Their
        // errors count only after the conversion's, in the order of the steps.
        ExportFigures figures;
        TaskGroup beside(export_rows.row_count() >= ROWS_WORTH_A_THREAD);
        // The tickets the look-up took serve only for the table they were taken of.
        const std::shared_ptr<const std::vector<JournalTicket>> known =
            prepared.export_ == inputs.export_read ? inputs.export_tickets : nullptr;
        beside.run([&] { figures = export_figures(export_rows, inputs.skipped_orders, known); });
        std::vector<std::string> skipped;
        for (const SkippedOrder& order : inputs.skipped_orders) skipped.push_back(order.order);
        auto held = std::make_unique<PreparedRun::Held>();
        // The journal is held compactly and checked against Sage's limits as its rows are made.
        // On an error the group's end waits for the figures, while the table they read still stands.
        ConvertedJournal converted = convert_export_journal(export_rows, mapping, progress, skipped);
        held->journal = std::move(converted.journal);
        const JournalFigures in_journal = held_journal_figures(held->journal);
        // What follows (the report's read, the checks, the write) takes seconds on a big export; the
        // progress line says so instead of standing on the last order.
        post(progress, "Writing journal...");
        beside.wait();
        held->report = std::move(figures.report);
        held->base_name = std::move(figures.base_name);
        held->figures_failure = figures.figures_failure;
        held->report.voided_tickets = std::move(converted.voided_tickets);
        held->report.in_journal = in_journal;
        held->report.sage_shortened = std::move(converted.sage_shortened);
        held->report.skipped_orders = inputs.skipped_orders;
        prepared.held_ = std::move(held);
    } catch (...) {
        prepared.failure_ = std::current_exception();
    }
    return prepared;
}

std::optional<std::string> unwritable_folder_problem(const RunInputs& inputs) {
    const std::filesystem::path folder = folder_of(inputs.cmd_file);
    const bool writable =
        inputs.folder_is_writable ? inputs.folder_is_writable(folder) : folder_accepts_new_file(folder);
    if (writable) return std::nullopt;
    return "Cannot write to folder:\n" + shown_path(folder) +
           "\n\nTry saving the CMD file to a different location (like your Desktop).";
}

namespace {

// Thrown past the run's steps when before_placing withdrew the journal.
struct Withdrawn {};

// The journal written and the report completed. `written` is handed the report while the
// run's tables still stand: letting go of a large export's takes a while, and the log entry is
// to follow the journal at once.
RunReport write_prepared(PreparedRun::Held& held, const RunInputs& inputs,
                         const std::function<void(const RunReport&)>& written, std::string& summary) {
    RunReport& report = held.report;
    report.output_dir = folder_of(inputs.cmd_file);
    if (auto problem = unwritable_folder_problem(inputs)) throw Error(*problem);
    if (held.figures_failure) std::rethrow_exception(held.figures_failure);
    std::string summary_rest;
    const bool large = held.journal.row_count() >= ROWS_WORTH_A_THREAD;
    // The name is claimed only by the finished file, so the summary follows the writing.
    if (inputs.before_placing) {
        report.output_path = first_journal_name(report.output_dir, held.base_name);
        const std::filesystem::path first = report.output_path;
        // First, so that it has the free thread: the placing waits for it.
        TaskGroup recording(large && inputs.while_writing);
        if (inputs.while_writing) recording.run([&] { inputs.while_writing(report); });
        // Made while the journal is written; it reads none of what the writing fills in.
        TaskGroup beside(large);
        beside.run([&] { summary_rest = summary_after_header(report, inputs.overridden_report); });
        const auto placed = write_journal_file(held.journal, report.output_dir, held.base_name, first,
                                               [&](const std::filesystem::path& claimed) {
                                                   recording.wait();
                                                   report.output_path = claimed;
                                                   return inputs.before_placing(report);
                                               });
        if (!placed) throw Withdrawn{};
        report.output_path = *placed;
        beside.wait();
    } else {
        TaskGroup beside(large);
        beside.run([&] { summary_rest = summary_after_header(report, inputs.overridden_report); });
        report.output_path = write_journal_file(held.journal, report.output_dir, held.base_name);
        beside.wait();
    }
    report.filename = path_to_utf8(report.output_path.filename());
    summary = success_summary(report, std::move(summary_rest));
    written(report);
    return std::move(report);
}

// The real logger reports its own failures; one that throws still leaves the outcome as it is.
void log_safely(const RunLogger& log, const RunLogEntry& entry, RunOutcome& outcome) {
    if (!log) return;
    try {
        log(entry);
    } catch (const std::exception& e) {
        outcome.log_warning = std::string("Warning: Could not write to log: ") + e.what();
    } catch (...) {
        outcome.log_warning = "Warning: Could not write to log: unknown error";
    }
}

}  // namespace

RunOutcome finish_run(PreparedRun& prepared, const RunInputs& inputs, const RunLogger& log) {
    const std::string input_file = path_to_utf8(inputs.cmd_file);
    std::string error_detail;
    try {
        if (prepared.failure_) std::rethrow_exception(prepared.failure_);
        RunOutcome outcome;
        std::string summary;
        RunReport report = write_prepared(
            *prepared.held_, inputs,
            [&](const RunReport& done) {
                const RunStats stats{done.total_invoices,
                                     done.total_tickets,
                                     done.customers,
                                     done.total_dollars,
                                     int64_t(skipped_ticket_count(done.skipped_orders)),
                                     done.in_journal,
                                     int64_t(done.voided_tickets.size()),
                                     done.voided_dollars};
                log_safely(log,
                           RunLogEntry::succeeded(input_file, path_to_utf8(done.output_path), stats,
                                                  inputs.overridden_report),
                           outcome);
            },
            summary);
        outcome.success = true;
        outcome.summary = std::move(summary);
        outcome.report = std::move(report);
        return outcome;
    } catch (const Withdrawn&) {
        RunOutcome outcome;
        outcome.withdrawn = true;
        return outcome;
    } catch (const std::exception& e) {
        error_detail = e.what();
    } catch (...) {
        error_detail = "Unknown error";
    }
    RunOutcome outcome;
    outcome.error_detail = error_detail;
    try {
        outcome.summary = failure_summary(error_detail, input_file);
    } catch (...) {
        outcome.summary = error_detail;
    }
    log_safely(log, RunLogEntry::failed(input_file, error_detail), outcome);
    return outcome;
}

RunOutcome run_transform(const RunInputs& inputs, const ProgressSink& progress, const RunLogger& log) {
    PreparedRun prepared = prepare_run(inputs, progress);
    return finish_run(prepared, inputs, log);
}

}  // namespace tallyport
