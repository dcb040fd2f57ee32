#pragma once
// Everything between a click on "✨ Transform & Save" and the outcome, as the window shows it:
// the conversion flow's steps on one worker thread at a time, its questions and dialogs on the
// interface thread in between, and the return to idle. The worker never touches a widget: it
// posts calls, which run here in order.
#include <QFont>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "data/conversion_flow.h"
#include "engine/run/transform_run.h"
#include "engine/validation/validation.h"
#include "ui/widgets/sized_text.h"

namespace tallyport {

class LedgerbeamApp;

// Tests stand in for the check whether the export's folder takes a new file (a process of the
// administrator may write anywhere); an empty check restores the real one.
void set_folder_check_for_testing(FolderCheck check);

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

private:
    class WindowFront;

    void start_worker(std::function<void()> body);
    void post(std::function<void()> call);  // runs on the interface thread, in order
    // Worker thread: the flow advanced and its end shown.
    void advance();
    void answer_already_converted(const LedgerLookup& lookup);
    // The converting state and a worker advancing the flow.
    void start_conversion();
    void cancel_with_tables_released();
    void post_validation_failure(const QString& message);
    // Worker thread: the run's summary ready to be shown; none when it could not be made.
    std::shared_ptr<PreparedText> prepared_summary(const RunOutcome& outcome) const;
    void post_outcome(const RunOutcome& outcome, const std::shared_ptr<PreparedText>& summary);
    void post_invoices(const RunOutcome& outcome);  // worker thread: reads the written journal
    // The flow as it stands, once no worker holds it.
    ConversionFlow& held_flow();

    LedgerbeamApp& app_;
    RunInputs inputs_;           // taken when the click was accepted
    QFont list_font_;            // the Invoices tab's, for the worker to measure its lines in
    DocumentLook summary_look_;  // the summary's, for the worker to lay out its text in
    // Used by one thread at a time: the worker while it runs, else the interface thread.
    std::unique_ptr<ConversionFlow> flow_;
    std::unique_ptr<WindowFront> front_;
    std::thread worker_;
};

}  // namespace tallyport
