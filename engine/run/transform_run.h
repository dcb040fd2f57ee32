#pragma once
// One transform run: convert, write the journal next to the export, build the results report,
// log the run. Called by the desktop program's worker and by the command line alike.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/journal/mapping_tables.h"
#include "engine/journal/sage_field_limits.h"
#include "engine/run/export_snapshot.h"
#include "engine/run/journal_figures.h"
#include "engine/run/journal_tickets.h"
#include "engine/run/run_folder.h"
#include "engine/run/run_log_entry.h"
#include "engine/table/cell_value.h"
#include "engine/validation/validation.h"

namespace tallyport {

struct InvoiceDetail {
    CellValue customer_id;  // "N/A" text when the first row's Customer is empty
    CellValue invoice_num;
    CellValue order;
    std::string project;
    std::string location;
    std::string delivery_addr;
    std::string customer_po;
    CellValue total;
    int64_t ticket_count = 0;
    std::optional<CellValue> ticket_first;
    std::optional<CellValue> ticket_last;
    int64_t ticket_missing_count = 0;
    std::vector<int64_t> ticket_missing;  // listed only when the count is 10 or less
    std::string sage_detail;
};

struct RunReport {
    std::filesystem::path output_path;
    std::string filename;
    std::filesystem::path output_dir;
    std::string date_range_str;
    int64_t total_invoices = 0;
    int64_t total_tickets = 0;
    CellValue total_dollars;
    int64_t customers = 0;
    std::vector<std::string> all_locations;
    std::vector<InvoiceDetail> invoice_details;
    std::vector<CellValue> voided_tickets;
    // What Sage will get: the figures above count every row, voided ones too.
    JournalFigures in_journal;
    double voided_dollars = 0;                   // the Total of the voided rows
    std::vector<SageFieldIssue> sage_shortened;  // values Sage would cut or refuse; written whole
    std::vector<SkippedOrder> skipped_orders;    // left out: converted before
    std::vector<JournalTicket> journal_tickets;  // what the journal holds, for the conversion ledger
    // The same when they are the ones the look-up took (RunInputs::export_tickets): shared, not
    // copied, and journal_tickets is left empty.
    std::shared_ptr<const std::vector<JournalTicket>> looked_up_tickets;
    const std::vector<JournalTicket>& tickets_to_record() const {
        return looked_up_tickets ? *looked_up_tickets : journal_tickets;
    }
};

// Asked once the journal is complete and its final name claimed, before it takes the name:
// true places it, false withdraws it (the run then ends with nothing written). The report holds
// what the journal will: its tickets, and `output_path` the name claimed.
using JournalPlacing = std::function<bool(const RunReport& report)>;
// Asked once, beside the journal's writing, when the run has a JournalPlacing: the report as
// that will get it, but with `output_path` the name the journal is to take, which another file
// may still take first. Work that the placing would do and that needs no more can be done here,
// so that the journal waits for less once complete; it ends before the placing is asked. Must
// not throw.
using JournalWriting = std::function<void(const RunReport& report)>;

struct RunInputs {
    std::filesystem::path cmd_file;
    std::filesystem::path customer_file;
    std::filesystem::path tax_file;
    std::filesystem::path item_file;  // may be empty
    std::optional<ValidationReport> overridden_report;
    // Whether the run may write into the export's folder; empty asks folder_accepts_new_file.
    FolderCheck folder_is_writable = {};
    // Orders left out whole because tickets of theirs were converted before.
    std::vector<SkippedOrder> skipped_orders = {};
    // The export and the mapping files as the user's action read them already; when missing
    // (or the export has changed since), the run reads the files itself.
    std::shared_ptr<const ExportSnapshot> export_read = nullptr;
    std::shared_ptr<const MappingTables> mapping_read = nullptr;
    // The journal tickets of export_read's table, when taken already (the ledger's look-up takes
    // them); the run uses them only when it converts that very table whole.
    std::shared_ptr<const std::vector<JournalTicket>> export_tickets = nullptr;
    // Empty: the journal takes its name as soon as it is complete.
    JournalPlacing before_placing = {};
    JournalWriting while_writing = {};
};

using ProgressSink = std::function<void(const std::string& text)>;

// What the interface is handed, in order: success (summary, "Complete!", dialog) or failure
// (failure summary, "Error occurred", error dialog); the end notice follows either way.
struct RunOutcome {
    bool success = false;
    std::optional<RunReport> report;  // success only
    std::string error_detail;         // failure only
    std::string summary;              // the Results panel text (success or failure summary)
    // "Warning: Could not write to log: {e}" when the logger threw; the outcome stands regardless.
    std::string log_warning;
    // The run's before_placing withdrew the journal: neither success nor failure, nothing
    // written or logged.
    bool withdrawn = false;
};

// A run's conversion made and held, nothing written yet: the first half of run_transform, so
// that a caller can convert while it still asks whether to go ahead.
class PreparedRun {
public:
    PreparedRun();
    PreparedRun(PreparedRun&&) noexcept;
    PreparedRun& operator=(PreparedRun&&) noexcept;
    ~PreparedRun();

    // The tickets the journal will hold; none when the conversion failed.
    const std::vector<JournalTicket>* journal_tickets() const;

    struct Held;

private:
    friend PreparedRun prepare_run(const RunInputs& inputs, const ProgressSink& progress);
    friend RunOutcome finish_run(PreparedRun& prepared, const RunInputs& inputs, const RunLogger& log);
    std::shared_ptr<const ExportSnapshot> export_;  // the table the held cells come from
    std::unique_ptr<Held> held_;
    std::exception_ptr failure_;  // the conversion's error, reported by finish_run
};

// Never throws: an error is kept for finish_run. Progress texts go to `progress`; a progress
// sink that throws ends the conversion, so that a caller can give up on it.
PreparedRun prepare_run(const RunInputs& inputs, const ProgressSink& progress);

// The journal of a prepared run written, the report completed, the run logged. Never throws.
// `inputs` are the run's as prepared; only the overridden report may have been set since. The
// prepared run keeps its cells, so that the caller lets go of them where that costs no time:
// freeing a large export's takes a while.
RunOutcome finish_run(PreparedRun& prepared, const RunInputs& inputs, const RunLogger& log);

// prepare_run, then finish_run. Never throws. Progress texts go to `progress`; the log entry
// goes to `log`.
RunOutcome run_transform(const RunInputs& inputs, const ProgressSink& progress, const RunLogger& log);

// The run's refusal of an export's folder that takes no new file ("Cannot write to folder: ..."),
// or none. The conversion flow asks it before any question; the run asks again before writing.
std::optional<std::string> unwritable_folder_problem(const RunInputs& inputs);

std::string failure_summary(const std::string& error_detail, const std::string& cmd_file);

}  // namespace tallyport
