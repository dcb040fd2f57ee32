#include "ui/transform_flow.h"

#include <exception>
#include <iostream>
#include <memory>

#include "data/history_log.h"
#include "data/ledger_location.h"
#include "data/run_input_check.h"
#include "engine/journal/journal_preview.h"
#include "engine/os/executor.h"
#include "engine/os/utf8_path.h"
#include "engine/run/journal_figures.h"
#include "ui/dialogs/already_converted_question.h"
#include "ui/dialogs/outcome_dialogs.h"
#include "ui/dialogs/validation_dialog.h"
#include "ui/ledgerbeam_app.h"
#include "ui/path_text.h"
#include "ui/platform/prompts.h"
#include "ui/widgets/invoices_view.h"

namespace tallyport {
namespace {

// The ledger in use; none (and a warning) when that folder cannot be had.
LedgerChoice ledger_file() {
    try {
        return {ledger_path_in_use(), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, std::string("The conversion ledger could not be found, so tickets converted "
                                          "before are not recognised:\n\n") +
                                  e.what()};
    }
}

FolderCheck& folder_check() {
    static FolderCheck check;  // empty: the real test
    return check;
}

// The end of a run in a sentence, for a user who hears the window instead of seeing it.
QString outcome_heard(const RunOutcome& outcome) {
    if (outcome.success && outcome.report) {
        const RunReport& report = *outcome.report;
        return qt_text("Transformation successful. " + report.filename + " written. In the journal: " +
                       journal_figures_text(report.in_journal.invoices, report.in_journal.total) + ".");
    }
    const std::string& detail = outcome.error_detail;
    return qt_text("Transformation failed. " + detail.substr(0, detail.find('\n')));
}

}  // namespace

void set_folder_check_for_testing(FolderCheck check) { folder_check() = std::move(check); }

// The window's questions are asked on the interface thread: each is posted, and the flow
// stops until the answer starts a worker again.
class TransformFlow::WindowFront : public ConversionFront {
public:
    explicit WindowFront(TransformFlow& flow) : flow_(flow) {}

    std::optional<bool> proceed_despite_issues(const ValidationReport& report) override {
        flow_.post([&app = flow_.app_] { app.show_run_state(RunState::Idle); });
        flow_.post([&app = flow_.app_, report] { show_validation_issues(app, report); });
        return std::nullopt;
    }
    std::optional<bool> convert_large_batch(const ValidationReport& report) override {
        flow_.post([&app = flow_.app_] { app.show_run_state(RunState::Idle); });
        flow_.post([&app = flow_.app_] { app.update_progress(""); });  // not "Validating data..." under it
        flow_.post(
            [&flow = flow_, report] { flow.show_large_batch_confirmation(report.total_orders, report); });
        return std::nullopt;
    }
    std::optional<ConvertedChoice> choose_for_converted(const LedgerLookup& lookup) override {
        flow_.post([&app = flow_.app_] { app.show_run_state(RunState::Idle); });
        flow_.post([&app = flow_.app_] { app.update_progress("Waiting for your choice..."); });
        flow_.post([&flow = flow_, lookup] { flow.answer_already_converted(lookup); });
        return std::nullopt;
    }
    void show_progress(const std::string& text) override {
        flow_.post([&app = flow_.app_, message = qt_text(text)] { app.update_progress(message); });
    }
    void warn(const std::string& text) override {
        flow_.post([&app = flow_.app_, message = qt_text(text)] {
            Prompts::current().warning(&app, "Conversion Ledger", message);
        });
    }

private:
    TransformFlow& flow_;
};

TransformFlow::TransformFlow(LedgerbeamApp& app)
    : QObject(&app), app_(app), front_(std::make_unique<WindowFront>(*this)) {}

// Worker bodies capture this object, so they must end before it does. Destroying a std::thread
// that is still joinable would also end the program.
TransformFlow::~TransformFlow() { wait_for_worker(); }

// Joining from the interface thread does not deadlock on posted calls, because workers queue them
// and never wait for them to run. With no worker, or one already joined, this returns at once.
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
    // Assigning to a thread that is still joinable would end the program, hence the join first.
    worker_ = std::thread(std::move(body));
}

ConversionFlow& TransformFlow::held_flow() {
    wait_for_worker();
    if (!flow_)
        flow_ =
            std::make_unique<ConversionFlow>(inputs_, FlowSettings{ledger_file(), true, history_logger()});
    return *flow_;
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
    inputs_.folder_is_writable = folder_check();
    wait_for_worker();
    list_font_ = app_.invoices_view()->font();
    summary_look_ = app_.summary_look();
    flow_ = std::make_unique<ConversionFlow>(inputs_, FlowSettings{ledger_file(), true, history_logger()},
                                             app_.take_export_snapshot());
    app_.show_run_state(RunState::Validating);
    app_.update_progress("Validating data...");
    start_worker([this] { advance(); });
}

void TransformFlow::advance() {
    switch (flow_->advance(*front_)) {
        case FlowEnd::Asking:
            return;
        case FlowEnd::CheckFailed:
            post_validation_failure(qt_text(flow_->failure()));
            return;
        case FlowEnd::Ran: {
            const RunOutcome& outcome = flow_->outcome();
            if (!outcome.log_warning.empty()) std::cout << outcome.log_warning << std::endl;
            // The summary is laid out beside the reading of the journal back for the Invoices tab.
            std::shared_ptr<PreparedText> summary;
            TaskGroup beside;
            beside.run([&] { summary = prepared_summary(outcome); });
            post_invoices(outcome);
            beside.wait();
            post_outcome(outcome, summary);
            return;
        }
        case FlowEnd::IssuesKept:  // the window's answers come back by the other way
        case FlowEnd::BatchDeclined:
        case FlowEnd::ConvertedKept:
        case FlowEnd::NothingNew:
            return;
    }
}

void TransformFlow::post_validation_failure(const QString& message) {
    // Nothing was written: the Invoices tab of a run before would pass for this one's.
    post([this, message] { app_.show_no_journal("ERROR: " + message + "\n\nNo journal was written."); });
    post([this] { app_.update_progress("Error occurred"); });
    post([this, heard = "Transformation failed. " + message.section('\n', 0, 0)] {
        app_.announce_outcome(heard);
    });
    post([this, message] { Prompts::current().error(&app_, "Error", message); });
    post([this] { app_.show_run_state(RunState::Done); });
}

void TransformFlow::show_large_batch_confirmation(int64_t total_orders, const ValidationReport&) {
    const QString text = QString(
                             "This file contains %1 invoices.\n\n"
                             "Processing large batches may take a minute or two.\n\n"
                             "Do you want to continue?")
                             .arg(total_orders);
    if (Prompts::current().ask_yes_no_info(&app_, "Large Batch Detected", text)) {
        start_transform(std::nullopt);
        return;
    }
    // The summary stays as it was; the invoices of a run before would pass for this export's.
    app_.hide_invoices();
    cancel_with_tables_released();
}

void TransformFlow::cancel_with_tables_released() {
    wait_for_worker();
    flow_.reset();
    app_.update_progress("Cancelled by user");
}

void TransformFlow::start_transform(std::optional<ValidationReport> overridden) {
    if (app_.transform_running()) return;
    app_.set_skipped_validation(std::move(overridden));
    held_flow().go_ahead(app_.skipped_validation());
    start_conversion();
}

void TransformFlow::start_conversion() {
    if (app_.transform_running()) return;
    app_.show_run_state(RunState::Converting);
    start_worker([this] { advance(); });
}

void TransformFlow::answer_already_converted(const LedgerLookup& lookup) {
    const ConvertedChoice choice = ask_already_converted(&app_, lookup.found);
    const std::optional<FlowEnd> end = held_flow().answer_converted(choice);
    if (!end) {
        start_conversion();
        return;
    }
    if (*end == FlowEnd::NothingNew) {
        flow_.reset();
        const QString why =
            "Every order in this export holds tickets that were converted before.\n\nNo journal was written.";
        app_.update_progress("Nothing new to convert");
        app_.show_no_journal(why);
        Prompts::current().info(&app_, "Nothing New to Convert", why);
        return;
    }
    cancel_with_tables_released();
    app_.show_no_journal("The conversion was cancelled.\n\nNo journal was written.");
}

void TransformFlow::post_invoices(const RunOutcome& outcome) {
    if (!outcome.success || !outcome.report) {
        post([this] { app_.hide_invoices(); });
        return;
    }
    try {
        // Read back through our own CSV reader: the preview is what Sage will import. The lines
        // are made here, so that a journal of thousands of invoices does not hold up the window.
        auto prepared =
            std::make_shared<PreparedInvoices>(read_journal_preview(outcome.report->output_path), list_font_);
        post([this, prepared] { app_.show_invoices(*prepared); });
    } catch (const std::exception&) {
        post([this] { app_.hide_invoices(); });
    }
}

std::shared_ptr<PreparedText> TransformFlow::prepared_summary(const RunOutcome& outcome) const {
    try {
        // Laid out away from the window: a large run's summary holds a paragraph for each invoice.
        return std::make_shared<PreparedText>(qt_text(outcome.summary), summary_look_);
    } catch (const std::exception&) {
        return nullptr;  // the window sets the text itself
    }
}

void TransformFlow::post_outcome(const RunOutcome& outcome, const std::shared_ptr<PreparedText>& summary) {
    if (summary)
        post([this, summary] { app_.show_summary(*summary); });
    else
        post([this, text = qt_text(outcome.summary)] { app_.update_status(text); });
    if (outcome.success && outcome.report) {
        post([this] { app_.update_progress("Complete!"); });
        post([this, heard = outcome_heard(outcome)] { app_.announce_outcome(heard); });
        post([this, report = *outcome.report] { show_success_dialog(&app_, report); });
    } else {
        post([this] { app_.update_progress("Error occurred"); });
        post([this, heard = outcome_heard(outcome)] { app_.announce_outcome(heard); });
        post([this, detail = qt_text(outcome.error_detail)] { show_error_dialog(&app_, detail); });
    }
    post([this] { app_.show_run_state(RunState::Done); });
}

}  // namespace tallyport
