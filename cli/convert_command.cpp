#include "convert_command.h"

#include <exception>
#include <future>
#include <iostream>
#include <optional>
#include <span>
#include <utility>

#include "data/already_converted.h"
#include "data/history_log.h"
#include "data/ledger_location.h"
#include "data/mapping_files.h"
#include "data/run_input_check.h"
#include "engine/os/atomic_file.h"
#include "engine/run/conversion_ahead.h"
#include "engine/run/run_validation.h"
#include "engine/run/transform_run.h"
#include "engine/validation/validation.h"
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
struct LedgerChoice {
    std::optional<std::filesystem::path> file;
    std::string warning;
};

LedgerChoice ledger_file(const ConvertOptions& options) {
    try {
        return {ledger_path_in_use(options.ledger), {}};
    } catch (const std::exception& e) {
        return {std::nullopt,
                std::string("Warning: no conversion ledger, so tickets converted before are not "
                            "recognised: ") +
                    e.what() + "\n"};
    }
}

// Destroys what it is given on a thread of its own: a large run's cells take a while to free.
template <class... Things>
std::future<void> let_go_beside(Things&&... things) {
    return std::async(std::launch::async, [... held = std::forward<Things>(things)]() mutable {
        ((void)std::exchange(held, std::decay_t<Things>{}), ...);
    });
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

    // The run converts the files as the validation read them.
    RunInputs inputs{options.export_file, files.customer_file, files.tax_file, files.item_file, std::nullopt};
    err << "Validating data..." << std::endl;
    try {
        read_run_inputs(inputs);
    } catch (const std::exception& e) {
        // As in the desktop program, a failed check is no run: nothing is logged.
        err << "ERROR: " << e.what() << "\n";
        return EXIT_RUN_FAILED;
    }
    const DataTable& export_rows = inputs.export_read->table();

    // The conversion and the ledger's look-up run while the export is checked; the conversion's
    // progress shows, and its journal is written, only once the checks let the run go ahead.
    ProgressLine progress(err, &err == &std::cerr && standard_error_is_terminal());
    const ProgressSink show_progress = [&progress](const std::string& text) { progress.show(text); };
    std::optional<ConversionAhead> ahead(std::in_place, inputs, show_progress);
    const LedgerChoice ledger = ledger_file(options);
    std::future<LedgerLookup> looking;
    if (ledger.file && !options.reconvert)
        looking = std::async(std::launch::async, [&] { return look_up_export(*ledger.file, export_rows); });

    std::optional<ValidationReport> overridden;
    try {
        ValidationReport report = validate_billing_data(export_rows, *inputs.mapping_read);
        if (!report.valid) {
            out << validation_issues_text(report);
            if (!options.proceed) {
                out << "\nNothing was written. Fix the mapping files, or run again with --proceed to create "
                       "the file anyway.\n";
                return EXIT_VALIDATION_ISSUES;
            }
            out << "\nProceeding anyway (--proceed).\n\n";
            overridden = std::move(report);
        }
    } catch (const std::exception& e) {
        err << "ERROR: " << e.what() << "\n";
        return EXIT_RUN_FAILED;
    }

    inputs.overridden_report = overridden;
    err << ledger.warning;
    if (looking.valid()) {
        const LedgerLookup lookup = looking.get();
        if (!lookup.warning.empty()) err << "Warning: " << lookup.warning << "\n";
        if (!lookup.found.empty()) {
            out << already_converted_text(lookup.found);
            if (!options.skip_converted) {
                out << "\nNothing was written. Run again with --skip-converted to convert only the orders "
                       "none of whose tickets were converted, or with --reconvert to convert them all "
                       "again.\n";
                return EXIT_ALREADY_CONVERTED;
            }
            if (nothing_new(lookup)) {
                out << "\nNothing new found: every order of this export holds tickets converted before. "
                       "No journal was written.\n";
                return EXIT_RUN_OK;
            }
            out << "\nSkipping those orders (--skip-converted).\n\n";
            inputs.skipped_orders = lookup.found.orders;
            ahead.reset();  // it converted the orders now left out
        }
    }

    PreparedRun prepared = ahead ? ahead->take() : prepare_run(inputs, show_progress);
    ahead.reset();
    // The ledger's record is begun while the journal is written, and committed once it is in
    // place; a failed run records nothing. The tickets stay where they are while it is begun:
    // the finished report takes them over without moving them.
    std::future<std::unique_ptr<RecordAhead>> recording;
    if (ledger.file && prepared.journal_tickets()) {
        const std::span<const JournalTicket> tickets(*prepared.journal_tickets());
        recording = std::async(std::launch::async, [&ledger, &options, tickets] {
            return std::make_unique<RecordAhead>(*ledger.file, options.export_file, tickets);
        });
    }
    RunOutcome outcome = finish_run(prepared, inputs, history_logger());
    progress.finish();
    if (!outcome.log_warning.empty()) out << outcome.log_warning << std::endl;
    std::unique_ptr<RecordAhead> record = recording.valid() ? recording.get() : nullptr;
    // The export's cells are let go of beside the record's commit.
    std::future<void> letting_go = let_go_beside(std::move(prepared), std::move(inputs.export_read));
    if (record) {
        const std::string warning =
            outcome.success && outcome.report ? record->commit(outcome.report->output_path) : record->drop();
        if (!warning.empty()) err << "Warning: " << warning << "\n";
    }
    // Closing the ledger copies its log into the file; that, too, happens beside the rest.
    const std::future<void> closing = let_go_beside(std::move(record));
    err << (outcome.success ? "Complete!" : "Error occurred") << std::endl;
    const std::future<void> letting_go_of_report = let_go_beside(std::move(outcome.report));
    out << outcome.summary << "\n";
    return outcome.success ? EXIT_RUN_OK : EXIT_RUN_FAILED;
}

}  // namespace tallyport::cli
