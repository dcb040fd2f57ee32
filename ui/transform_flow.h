#pragma once
// Everything between a click on "✨ Transform & Save" and the outcome: input checks, validation
// and conversion on one worker thread at a time, the questions and dialogs in between, and the
// return to idle. The worker never touches a widget: it posts calls, which run here in order.
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "data/already_converted.h"
#include "engine/run/transform_run.h"
#include "engine/validation/validation.h"

namespace tallyport {

class LedgerbeamApp;

class TransformFlow : public QObject {
    Q_OBJECT
public:
    explicit TransformFlow(LedgerbeamApp& app);
    ~TransformFlow() override;

    // The click: nothing while a run is on; else the input checks, then validation on a worker.
    void transform();
    // Yes converts without a report to override; No leaves the window idle.
    void show_large_batch_confirmation(int64_t total_orders, const ValidationReport& report);
    // The converting state and a worker running the transform run with `overridden` remembered.
    void start_transform(std::optional<ValidationReport> overridden);

    // Blocks until the worker, if any, has finished. What it posted stays queued.
    void wait_for_worker();
    const RunInputs& run_inputs() const { return inputs_; }

private:
    void start_worker(std::function<void()> body);
    void post(std::function<void()> call);  // runs on the interface thread, in order
    // Worker thread; `dropped` is the drop zone's reading of the export, if any.
    void validation_step(RunInputs inputs, const std::shared_ptr<const ExportSnapshot>& dropped);
    // worker thread; the ledger look-up comes first unless the user already answered it
    void conversion_step(const RunInputs& inputs, bool ledger_checked = false);
    // Worker thread: true when the export holds tickets converted before and the question is posted.
    bool stop_for_converted_tickets(const RunInputs& inputs);
    void answer_already_converted(const LedgerLookup& lookup);
    // The converting state and a worker on the run's inputs as they stand.
    void start_conversion(bool ledger_checked);
    void record_in_ledger(const RunInputs& inputs, const RunReport& report);  // worker thread
    void keep_tables_for_question(const RunInputs& inputs);                   // worker thread
    void cancel_with_tables_released();
    void post_validation_failure(const QString& message);
    void post_outcome(const RunOutcome& outcome);
    void post_invoices(const RunOutcome& outcome);  // worker thread: reads the written journal

    LedgerbeamApp& app_;
    RunInputs inputs_;
    std::thread worker_;
};

}  // namespace tallyport
