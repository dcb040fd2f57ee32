#include "convert_command.h"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/conversion_flow.h"
#include "data/history_log.h"
#include "data/ledger_location.h"
#include "data/mapping_files.h"
#include "data/run_input_check.h"
#include "engine/os/utf8_path.h"
#include "engine/table/text_utils.h"
#include "ledger_listing.h"
#include "progress_line.h"
#include "validation_listing.h"

namespace tallyport::cli {
namespace {

// The current mapping files as the desktop program finds them, then the options over them.
// With all three given the data folder is not asked for, so that a run goes ahead also where it
// cannot be made (a read-only or full home); the log then warns that it could not be written.
MappingFiles chosen_mapping_files(const ConvertOptions& options) {
    MappingFiles files;
    if (!options.customers || !options.items || !options.tax) load_default_paths(files);
    if (options.customers) files.customer_file = *options.customers;
    if (options.items) files.item_file = *options.items;
    if (options.tax) files.tax_file = *options.tax;
    return files;
}

// The ledger of the options, or the one in use; none when that cannot be found,
// with the warning to give.
LedgerChoice ledger_file(const ConvertOptions& options) {
    try {
        return {ledger_path_in_use(options.ledger), {}};
    } catch (const std::exception& e) {
        return {
            std::nullopt,
            std::string("no conversion ledger, so tickets converted before are not recognised: ") + e.what()};
    }
}

// The command line's answers are its options; its output goes to the two streams.
class CommandLineFront : public ConversionFront {
public:
    CommandLineFront(const ConvertOptions& options, std::ostream& out, std::ostream& err)
        : options_(options),
          out_(options.json ? err : out),  // with --json, standard output holds the JSON alone
          err_(err),
          progress_(err, &err == &std::cerr && standard_error_is_terminal()) {}

    std::optional<bool> proceed_despite_issues(const ValidationReport& report) override {
        out_ << validation_issues_text(report);
        if (options_.proceed) out_ << "\nProceeding anyway (--proceed).\n\n";
        return options_.proceed;
    }
    std::optional<bool> convert_large_batch(const ValidationReport&) override { return true; }
    std::optional<ConvertedChoice> choose_for_converted(const LedgerLookup& lookup) override {
        out_ << already_converted_text(lookup.found);
        if (!options_.skip_converted) return ConvertedChoice::Cancel;
        if (!nothing_new(lookup)) out_ << "\nSkipping those orders (--skip-converted).\n\n";
        return ConvertedChoice::SkipThoseTickets;
    }
    void show_progress(const std::string& text) override { progress_.show(text); }
    void warn(const std::string& text) override {
        progress_.finish();
        err_ << "Warning: " << text << "\n";
    }
    void finish_progress() { progress_.finish(); }

private:
    const ConvertOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    ProgressLine progress_;
};

// What a conversion leaves is kept, not freed: the program ends right after it, and the system
// takes a large export's memory back at once, where freeing it piece by piece takes a while.
void keep_until_exit(std::shared_ptr<const void> left) {
    static auto* const kept = new std::vector<std::shared_ptr<const void>>();  // never freed
    kept->push_back(std::move(left));
}

const char* end_name(FlowEnd end) {
    switch (end) {
        case FlowEnd::CheckFailed:
            return "check_failed";
        case FlowEnd::IssuesKept:
        case FlowEnd::BatchDeclined:
            return "validation_issues";
        case FlowEnd::ConvertedKept:
            return "already_converted";
        case FlowEnd::NothingNew:
            return "nothing_new";
        case FlowEnd::Asking:
        case FlowEnd::Ran:
            break;
    }
    return "ran";
}

// The outcome for scripts: the figures, and every list whole where the summary shows twenty.
std::string outcome_json(FlowEnd end, const ConversionFlow& flow) {
    nlohmann::ordered_json doc;
    const RunOutcome& outcome = flow.outcome();
    const bool ran = end == FlowEnd::Ran || end == FlowEnd::Asking;
    doc["outcome"] = ran ? (outcome.success ? "converted" : "failed") : end_name(end);
    if (end == FlowEnd::CheckFailed) doc["error"] = flow.failure();
    if (ran && !outcome.success) doc["error"] = outcome.error_detail;
    if (ran && outcome.success && outcome.report) {
        const RunReport& r = *outcome.report;
        doc["journal"] = path_to_utf8(r.output_path);
        doc["date_range"] = r.date_range_str;
        doc["total_invoices"] = r.total_invoices;
        doc["total_tickets"] = r.total_tickets;
        doc["customers"] = r.customers;
        doc["total_dollars"] = r.total_dollars.is_number() ? r.total_dollars.as_double() : 0.0;
        doc["in_journal"] = {{"invoices", r.in_journal.invoices}, {"total", r.in_journal.total}};
        auto voided = nlohmann::ordered_json::array();
        for (const CellValue& ticket : r.voided_tickets) voided.push_back(text_form(ticket));
        doc["voided"] = {{"tickets", voided}, {"total", r.voided_dollars}};
        auto shortened = nlohmann::ordered_json::array();
        for (const SageFieldIssue& issue : r.sage_shortened) {
            shortened.push_back({{"invoice", issue.invoice_number},
                                 {"column", issue.column},
                                 {"length", issue.length},
                                 {"at_most", issue.at_most}});
        }
        doc["sage_shortened"] = shortened;
        auto skipped = nlohmann::ordered_json::array();
        for (const SkippedOrder& order : r.skipped_orders)
            skipped.push_back(
                {{"order", order.order}, {"tickets", order.tickets}, {"journals", order.journals}});
        doc["skipped_orders"] = skipped;
    }
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

int run_convert_command(const ConvertOptions& options, std::ostream& out, std::ostream& err) {
    MappingFiles files;
    try {
        files = chosen_mapping_files(options);
    } catch (const std::exception& e) {
        err << "ERROR: " << e.what() << "\n";
        return EXIT_RUN_FAILED;
    }
    if (const auto message = missing_run_input(options.export_file, files)) {
        err << "ERROR: " << *message << "\n";
        return EXIT_RUN_FAILED;
    }

    RunInputs inputs{options.export_file, files.customer_file, files.tax_file, files.item_file, std::nullopt};
    const auto kept_flow = std::make_shared<ConversionFlow>(
        std::move(inputs),
        FlowSettings{ledger_file(options), !options.reconvert, history_logger(), keep_until_exit});
    keep_until_exit(kept_flow);  // its outcome holds the report and the summary
    ConversionFlow& flow = *kept_flow;
    CommandLineFront front(options, out, err);
    err << "Validating data..." << std::endl;
    const FlowEnd end = flow.advance(front);
    front.finish_progress();
    if (options.json) out << outcome_json(end, flow);
    std::ostream& text = options.json ? err : out;
    switch (end) {
        case FlowEnd::CheckFailed:
            // As in the desktop program, a failed check is no run: nothing is logged.
            err << "ERROR: " << flow.failure() << "\n";
            return EXIT_RUN_FAILED;
        case FlowEnd::IssuesKept:
        case FlowEnd::BatchDeclined:
            text << "\nNothing was written. Fix the mapping files, or run again with --proceed to create "
                    "the file anyway.\n";
            return EXIT_VALIDATION_ISSUES;
        case FlowEnd::ConvertedKept:
            text << "\nNothing was written. Run again with --skip-converted to convert only the orders "
                    "none of whose tickets were converted, or with --reconvert to convert them all "
                    "again.\n";
            return EXIT_ALREADY_CONVERTED;
        case FlowEnd::NothingNew:
            text << "\nNothing new found: every order of this export holds tickets converted before. "
                    "No journal was written.\n";
            return EXIT_RUN_OK;
        case FlowEnd::Asking:  // every question is answered at once here
        case FlowEnd::Ran:
            break;
    }
    const RunOutcome& outcome = flow.outcome();
    if (!outcome.log_warning.empty()) text << outcome.log_warning << std::endl;
    err << (outcome.success ? "Complete!" : "Error occurred") << std::endl;
    if (!options.json) out << outcome.summary << "\n";
    return outcome.success ? EXIT_RUN_OK : EXIT_RUN_FAILED;
}

}  // namespace tallyport::cli
