#include "ui/transform_flow.h"

#include <exception>
#include <iostream>

#include "data/history_log.h"
#include "data/ledger_location.h"
#include "data/run_input_check.h"
#include "engine/journal/journal_preview.h"
#include "engine/os/utf8_path.h"
#include "engine/run/run_validation.h"
#include "ui/dialogs/already_converted_question.h"
#include "ui/dialogs/outcome_dialogs.h"
#include "ui/dialogs/validation_dialog.h"
#include "ui/ledgerbeam_app.h"
#include "ui/path_text.h"
#include "ui/platform/prompts.h"

namespace tallyport {
namespace {

QString message_of(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The ledger in use; none (and a warning) when that folder cannot be had.
std::optional<std::filesystem::path> ledger_file(std::string& warning) {
    try {
        return ledger_path_in_use();
    } catch (const std::exception& e) {
        warning = std::string(
                      "The conversion ledger could not be found, so tickets converted before are not "
                      "recognised:\n\n") +
                  e.what();
        return std::nullopt;
    }
}

}  // namespace

TransformFlow::TransformFlow(LedgerbeamApp& app) : QObject(&app), app_(app) {}

TransformFlow::~TransformFlow() { wait_for_worker(); }

void TransformFlow::wait_for_worker() {
    if (worker_.joinable()) worker_.join();
}

void TransformFlow::post(std::function<void()> call) {
    // Queued on this object: once the window is gone the call is dropped with it; once it is
    // closed (the program ending while the run writes) the call is dropped as it comes.
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            if (!app_.closed()) call();
        },
        Qt::QueuedConnection);
}

void TransformFlow::start_worker(std::function<void()> body) {
    // The previous worker has posted its last call by now and is only ending.
    wait_for_worker();
    worker_ = std::thread(std::move(body));
}

void TransformFlow::transform() {
    if (app_.transform_running()) return;
    const MappingFiles& files = app_.mapping_files();
    const std::filesystem::path export_file = path_of_qt_text(app_.cmd_file());
    if (const auto problem = missing_run_input(export_file, files)) {
        Prompts::current().error(&app_, "Error", qt_text(*problem));
        return;
    }
    app_.set_skipped_validation(std::nullopt);
    inputs_ = RunInputs{export_file, files.customer_file, files.tax_file, files.item_file, std::nullopt};
    app_.show_run_state(RunState::Validating);
    app_.update_progress("Validating data...");
    start_worker([this, inputs = inputs_, dropped = app_.take_export_snapshot()] {
        validation_step(inputs, dropped);
    });
}

void TransformFlow::validation_step(RunInputs inputs, const std::shared_ptr<const ExportSnapshot>& dropped) {
    ValidationReport report;
    try {
        report = validate_run_inputs(inputs, dropped);
    } catch (const std::exception& e) {
        post_validation_failure(message_of(e));
        return;
    } catch (...) {
        post_validation_failure("Unexpected error while checking the billing data.");
        return;
    }
    if (!report.valid) {
        keep_tables_for_question(inputs);
        post([this] { app_.show_run_state(RunState::Idle); });
        post([this, report] { show_validation_issues(app_, report); });
        return;
    }
    if (report.total_orders >= 100) {
        keep_tables_for_question(inputs);
        post([this] { app_.show_run_state(RunState::Idle); });
        post([this] { app_.update_progress(""); });  // not "Validating data..." under the question
        post([this, report] { show_large_batch_confirmation(report.total_orders, report); });
        return;
    }
    conversion_step(inputs);
}

void TransformFlow::keep_tables_for_question(const RunInputs& inputs) {
    // A conversion after the user's answer takes the files as read for the validation.
    post([this, export_read = inputs.export_read, mapping_read = inputs.mapping_read] {
        inputs_.export_read = export_read;
        inputs_.mapping_read = mapping_read;
    });
}

void TransformFlow::post_validation_failure(const QString& message) {
    post([this, message] { app_.update_status("ERROR: " + message); });
    post([this] { app_.update_progress("Error occurred"); });
    post([this, message] { Prompts::current().error(&app_, "Error", message); });
    post([this] { app_.show_run_state(RunState::Done); });
}

void TransformFlow::show_large_batch_confirmation(int64_t total_orders, const ValidationReport&) {
    const QString text = QString(
                             "This file contains %1 invoices.\n\n"
                             "Processing large batches may take a minute or two.\n\n"
                             "Do you want to continue?")
                             .arg(total_orders);
    if (Prompts::current().ask_yes_no_info(&app_, "Large Batch Detected", text))
        start_transform(std::nullopt);
    else
        cancel_with_tables_released();
}

void TransformFlow::cancel_with_tables_released() {
    inputs_.export_read.reset();
    inputs_.mapping_read.reset();
    app_.update_progress("Cancelled by user");
}

void TransformFlow::start_transform(std::optional<ValidationReport> overridden) {
    if (app_.transform_running()) return;
    app_.set_skipped_validation(std::move(overridden));
    inputs_.overridden_report = app_.skipped_validation();
    inputs_.skipped_orders.clear();
    start_conversion(false);
}

void TransformFlow::start_conversion(bool ledger_checked) {
    if (app_.transform_running()) return;
    app_.show_run_state(RunState::Converting);
    start_worker([this, inputs = inputs_, ledger_checked] { conversion_step(inputs, ledger_checked); });
    // The worker holds the tables now; they go with it when the run ends.
    inputs_.export_read.reset();
    inputs_.mapping_read.reset();
}

bool TransformFlow::stop_for_converted_tickets(const RunInputs& inputs) {
    LedgerLookup lookup;
    if (const auto ledger = ledger_file(lookup.warning)) {
        // The export as the validation read it, if the file is still that one.
        lookup = inputs.export_read && inputs.export_read->is_current()
                     ? look_up_export(*ledger, inputs.export_read->table())
                     : look_up_export(*ledger, inputs.cmd_file);
    }
    if (!lookup.warning.empty()) {
        post([this, text = qt_text(lookup.warning)] {
            Prompts::current().warning(&app_, "Conversion Ledger", text);
        });
    }
    if (lookup.found.empty()) return false;
    keep_tables_for_question(inputs);
    post([this] { app_.show_run_state(RunState::Idle); });
    post([this] { app_.update_progress("Waiting for your choice..."); });
    post([this, lookup] { answer_already_converted(lookup); });
    return true;
}

void TransformFlow::answer_already_converted(const LedgerLookup& lookup) {
    switch (ask_already_converted(&app_, lookup.found)) {
        case ConvertedChoice::SkipThoseTickets:
            if (nothing_new(lookup)) {
                app_.update_progress("Nothing new to convert");
                Prompts::current().info(&app_, "Nothing New to Convert",
                                        "Every order in this export holds tickets that were converted "
                                        "before.\n\nNo journal was written.");
                return;
            }
            inputs_.skipped_orders = lookup.found.orders;
            start_conversion(true);
            return;
        case ConvertedChoice::ConvertAllAnyway:
            inputs_.skipped_orders.clear();
            start_conversion(true);
            return;
        case ConvertedChoice::Cancel:
            cancel_with_tables_released();
            return;
    }
}

void TransformFlow::record_in_ledger(const RunInputs& inputs, const RunReport& report) {
    std::string warning;
    if (const auto ledger = ledger_file(warning)) warning = record_run(*ledger, inputs.cmd_file, report);
    if (!warning.empty()) {
        post([this, text = qt_text(warning)] {
            Prompts::current().warning(&app_, "Conversion Ledger", text);
        });
    }
}

void TransformFlow::conversion_step(const RunInputs& inputs, bool ledger_checked) {
    if (!ledger_checked && stop_for_converted_tickets(inputs)) return;
    RunOutcome outcome;
    try {
        outcome = run_transform(
            inputs,
            [this](const std::string& text) {
                post([this, message = qt_text(text)] { app_.update_progress(message); });
            },
            history_logger());
        if (!outcome.log_warning.empty()) std::cout << outcome.log_warning << std::endl;
    } catch (const std::exception& e) {
        // run_transform reports its own failures; this only keeps a surprise off the thread's top.
        outcome.success = false;
        outcome.error_detail = e.what();
        outcome.summary = failure_summary(outcome.error_detail, path_to_utf8(inputs.cmd_file));
    } catch (...) {
        outcome.success = false;
        outcome.error_detail = "Unexpected error during the transformation.";
        outcome.summary = failure_summary(outcome.error_detail, path_to_utf8(inputs.cmd_file));
    }
    // Recorded once the journal is in place; a failed run records nothing.
    if (outcome.success && outcome.report) record_in_ledger(inputs, *outcome.report);
    post_invoices(outcome);
    post_outcome(outcome);
}

void TransformFlow::post_invoices(const RunOutcome& outcome) {
    if (!outcome.success || !outcome.report) {
        post([this] { app_.hide_invoices(); });
        return;
    }
    try {
        // Read back through our own CSV reader: the preview is what Sage will import.
        post([this, invoices = read_journal_preview(outcome.report->output_path)] {
            app_.show_invoices(invoices);
        });
    } catch (const std::exception&) {
        post([this] { app_.hide_invoices(); });
    }
}

void TransformFlow::post_outcome(const RunOutcome& outcome) {
    const QString summary = qt_text(outcome.summary);
    post([this, summary] { app_.update_status(summary); });
    if (outcome.success && outcome.report) {
        post([this] { app_.update_progress("Complete!"); });
        post([this, report = *outcome.report] { show_success_dialog(&app_, report); });
    } else {
        post([this] { app_.update_progress("Error occurred"); });
        post([this, detail = qt_text(outcome.error_detail)] { show_error_dialog(&app_, detail); });
    }
    post([this] { app_.show_run_state(RunState::Done); });
}

}  // namespace tallyport
