#include "data/conversion_flow.h"

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "engine/os/utf8_path.h"
#include "engine/run/run_validation.h"

namespace tallyport {

ConversionFlow::ConversionFlow(RunInputs inputs, FlowSettings settings,
                               std::shared_ptr<const ExportSnapshot> earlier)
    : inputs_(std::move(inputs)), settings_(std::move(settings)), earlier_(std::move(earlier)) {}

FlowEnd ConversionFlow::end(FlowEnd how) {
    step_ = Step::Ended;
    return how;
}

FlowEnd ConversionFlow::advance(ConversionFront& front) {
    if (step_ == Step::Validate) return validate(front);
    if (step_ == Step::LookUp) {
        if (const auto stop = look_up(front)) return *stop;
    }
    if (step_ == Step::Convert) return convert(front);
    return FlowEnd::Asking;
}

FlowEnd ConversionFlow::validate(ConversionFront& front) {
    ValidationReport report;
    try {
        // A folder that takes no journal is said first, not after every question has been answered.
        if (auto problem = unwritable_folder_problem(inputs_)) {
            failure_ = std::move(*problem);
            return end(FlowEnd::CheckFailed);
        }
        // The look-up's tickets are taken from the table beside the checks.
        taken_tickets_.reset();
        std::function<void(const DataTable&)> take_tickets;
        if (settings_.ledger.file && settings_.look_up) {
            take_tickets = [this](const DataTable& export_rows) {
                std::optional<JournalTicketList> list;
                try {
                    list = journal_ticket_list(export_rows);
                } catch (const std::exception&) {
                    // The conversion reports what is wrong with the export.
                }
                taken_tickets_ = std::move(list);
            };
        }
        report = validate_run_inputs(inputs_, earlier_, take_tickets);
    } catch (const std::exception& e) {
        failure_ = e.what();
        return end(FlowEnd::CheckFailed);
    } catch (...) {
        failure_ = "Unexpected error while checking the billing data.";
        return end(FlowEnd::CheckFailed);
    }
    earlier_.reset();
    std::optional<bool> go_on;
    if (!report.valid) {
        go_on = front.proceed_despite_issues(report);
        if (!go_on) return FlowEnd::Asking;
        if (!*go_on) return end(FlowEnd::IssuesKept);
        go_ahead(std::move(report));
    } else if (report.total_orders >= 100) {
        go_on = front.convert_large_batch(report);
        if (!go_on) return FlowEnd::Asking;
        if (!*go_on) return end(FlowEnd::BatchDeclined);
        go_ahead(std::nullopt);
    } else {
        go_ahead(std::nullopt);
    }
    return advance(front);
}

void ConversionFlow::go_ahead(std::optional<ValidationReport> overridden) {
    inputs_.overridden_report = std::move(overridden);
    inputs_.skipped_orders.clear();
    step_ = Step::LookUp;
}

std::optional<FlowEnd> ConversionFlow::look_up(ConversionFront& front) {
    step_ = Step::Convert;
    const LedgerChoice& ledger = settings_.ledger;
    inputs_.export_tickets = nullptr;
    if (!ledger.warning.empty()) front.warn(ledger.warning);
    if (!ledger.file || !settings_.look_up) return std::nullopt;
    // The export as the validation read it, if the file is still that one: the run then records
    // the tickets looked up rather than taking them again.
    if (inputs_.export_read && inputs_.export_read->is_current()) {
        lookup_ = taken_tickets_ ? look_up_export_tickets(*ledger.file, std::move(*taken_tickets_))
                                 : look_up_export(*ledger.file, inputs_.export_read->table());
        taken_tickets_.reset();
        inputs_.export_tickets = lookup_.tickets;
    } else {
        lookup_ = look_up_export(*ledger.file, inputs_.cmd_file);
    }
    if (!lookup_.warning.empty()) front.warn(lookup_.warning);
    if (lookup_.found.empty()) return std::nullopt;
    step_ = Step::LookUp;  // until answered
    const std::optional<ConvertedChoice> choice = front.choose_for_converted(lookup_);
    if (!choice) return FlowEnd::Asking;
    if (const auto stop = answer_converted(*choice)) return *stop;
    return std::nullopt;
}

std::optional<FlowEnd> ConversionFlow::answer_converted(ConvertedChoice choice) {
    switch (choice) {
        case ConvertedChoice::SkipThoseTickets:
            if (nothing_new(lookup_)) return end(FlowEnd::NothingNew);
            inputs_.skipped_orders = lookup_.found.orders;
            break;
        case ConvertedChoice::ConvertAllAnyway:
            inputs_.skipped_orders.clear();
            break;
        case ConvertedChoice::Cancel:
            return end(FlowEnd::ConvertedKept);
    }
    step_ = Step::Convert;
    return std::nullopt;
}

FlowEnd ConversionFlow::convert(ConversionFront& front) {
    step_ = Step::Ended;
    const ProgressSink progress = [&front](const std::string& text) { front.show_progress(text); };
    const LedgerChoice& ledger = settings_.ledger;
    std::string record_warning;
    std::shared_ptr<ConversionLedger> recorded_in;  // closed once the journal is in place
    std::optional<CheckedRecording> recording;
    if (ledger.file) {
        // The check and the record are made while the journal is written, under the ledger's
        // write lock, and committed just before the journal takes its name.
        inputs_.while_writing = [&](const RunReport& report) {
            recording.emplace(*ledger.file, inputs_.cmd_file, report, settings_.look_up, lookup_.found);
        };
        inputs_.before_placing = [&](const RunReport& report) {
            CheckedRecord record = recording ? recording->finish(report)
                                             : record_checked(*ledger.file, inputs_.cmd_file, report,
                                                              settings_.look_up, lookup_.found);
            recording.reset();
            record_warning = std::move(record.warning);
            recorded_in = std::move(record.ledger);
            return !record.withdrawn;
        };
    }
    try {
        auto prepared = std::make_shared<PreparedRun>(prepare_run(inputs_, progress));
        outcome_ = finish_run(*prepared, inputs_, settings_.log);
        let_go(std::move(prepared));
    } catch (const std::exception& e) {
        // run_transform reports its own failures; this only keeps a surprise off the thread's top.
        outcome_ = RunOutcome{};
        outcome_.error_detail = e.what();
        outcome_.summary = failure_summary(outcome_.error_detail, path_to_utf8(inputs_.cmd_file));
    } catch (...) {
        outcome_ = RunOutcome{};
        outcome_.error_detail = "Unexpected error during the transformation.";
        outcome_.summary = failure_summary(outcome_.error_detail, path_to_utf8(inputs_.cmd_file));
    }
    inputs_.before_placing = nullptr;
    inputs_.while_writing = nullptr;
    recording.reset();  // a record the run did not come to place is rolled back
    recorded_in.reset();
    if (!record_warning.empty()) front.warn(record_warning);
    if (outcome_.withdrawn) {
        // Another run recorded some of these tickets while this one converted: asked again, as
        // if they had been found at the start.
        inputs_.skipped_orders.clear();
        step_ = Step::LookUp;
        if (const auto stop = look_up(front)) return *stop;
        return convert(front);
    }
    // The tables are let go of here, not when the flow goes.
    let_go(std::move(inputs_.export_read));
    let_go(std::move(inputs_.mapping_read));
    let_go(std::move(inputs_.export_tickets));
    return FlowEnd::Ran;
}

void ConversionFlow::let_go(std::shared_ptr<const void> left) const {
    if (settings_.let_go && left) settings_.let_go(std::move(left));
}

}  // namespace tallyport
