#pragma once
// One conversion from the user's action to the recorded journal, the same for the window and
// the command line: the validation, the ledger's look-up, the user's decision, the run and its
// record, one after another. A front end supplies only its questions and its output.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/already_converted.h"
#include "engine/run/export_snapshot.h"
#include "engine/run/run_log_entry.h"
#include "engine/run/transform_run.h"
#include "engine/validation/validation.h"

namespace tallyport {

enum class ConvertedChoice { SkipThoseTickets, ConvertAllAnyway, Cancel };

// The ledger a run uses, or none (with the warning to give) when it cannot be found.
struct LedgerChoice {
    std::optional<std::filesystem::path> file;
    std::string warning;
};

// The questions and output of a front end. Each question answers at once, or gives no answer
// and has it asked later: the flow then stops with FlowEnd::Asking, and goes on once the answer
// is handed to it (go_ahead, answer_converted) and it is advanced again.
class ConversionFront {
public:
    virtual ~ConversionFront() = default;
    // The export has missing customers, products or tax locations: convert regardless?
    virtual std::optional<bool> proceed_despite_issues(const ValidationReport& report) = 0;
    // A valid export of 100 orders or more: convert?
    virtual std::optional<bool> convert_large_batch(const ValidationReport& report) = 0;
    // Tickets of the export are in journals converted before.
    virtual std::optional<ConvertedChoice> choose_for_converted(const LedgerLookup& lookup) = 0;
    virtual void show_progress(const std::string& text) = 0;
    // The ledger could not be used, or was damaged and set aside; the run goes on.
    virtual void warn(const std::string& text) = 0;
};

enum class FlowEnd {
    Asking,         // a question is out: answer it, then advance again
    CheckFailed,    // the export or a mapping file could not be checked: failure()
    IssuesKept,     // validation issues, and the user did not proceed
    BatchDeclined,  // the large batch was not confirmed
    ConvertedKept,  // tickets converted before, and the user cancelled
    NothingNew,     // every order holds tickets converted before: nothing to write
    Ran,            // the transform run ended: outcome(), success or failure
};

struct FlowSettings {
    LedgerChoice ledger;
    bool look_up = true;  // false: every ticket is converted again, unasked
    RunLogger log;
    // What a run leaves once it ended (the export's table, the mapping, the converted journal:
    // a large export's take a while to free) is handed here; empty: it is freed at once.
    std::function<void(std::shared_ptr<const void> left)> let_go = {};
};

class ConversionFlow {
public:
    // `earlier`: the export as the user's action read it already, taken while it is unchanged.
    ConversionFlow(RunInputs inputs, FlowSettings settings,
                   std::shared_ptr<const ExportSnapshot> earlier = nullptr);

    // Runs the steps from where the flow stands until a question waits for its answer or the
    // flow ends. Never throws.
    FlowEnd advance(ConversionFront& front);

    // The answer to the validation or large-batch question: go ahead, overriding `overridden`
    // (none for a clean export). The next advance looks the tickets up.
    void go_ahead(std::optional<ValidationReport> overridden);
    // The answer to the Already Converted question: the flow's end when the answer ends it,
    // none when the next advance converts.
    std::optional<FlowEnd> answer_converted(ConvertedChoice choice);

    const RunInputs& inputs() const { return inputs_; }
    const std::string& failure() const { return failure_; }
    const RunOutcome& outcome() const { return outcome_; }
    const LedgerLookup& lookup() const { return lookup_; }

private:
    enum class Step { Validate, LookUp, Convert, Ended };

    FlowEnd validate(ConversionFront& front);
    std::optional<FlowEnd> look_up(ConversionFront& front);
    FlowEnd convert(ConversionFront& front);
    FlowEnd end(FlowEnd how);
    void let_go(std::shared_ptr<const void> left) const;

    RunInputs inputs_;
    FlowSettings settings_;
    std::shared_ptr<const ExportSnapshot> earlier_;
    Step step_ = Step::Validate;
    LedgerLookup lookup_;
    // The journal tickets of inputs_.export_read's table, taken for the look-up beside the
    // validation: the outer none when not taken, the inner when they could not be.
    std::optional<std::optional<JournalTicketList>> taken_tickets_;
    std::string failure_;
    RunOutcome outcome_;
};

}  // namespace tallyport
