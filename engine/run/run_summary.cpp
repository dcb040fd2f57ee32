/*
 * Builds the plain text that tells how a run went: a success text from a RunReport, or a failure
 * text from an error message. The success text is made in two halves. summary_after_header writes
 * the invoices, voided tickets, skipped orders, fields Sage would shorten and the closing;
 * success_summary then puts the header in front, and only there are the filename, output folder
 * and totals read. The section helpers append to a Lines object, which places the line breaks, and
 * a list section with nothing to tell adds no lines.
 */
#include "engine/run/run_summary.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "engine/os/utf8_path.h"
#include "engine/table/number_text.h"
#include "engine/table/table_ops.h"
#include "engine/table/text_utils.h"

namespace tallyport {
namespace {

const std::string RULE(49, '-');
const std::string LONG_RULE(54, '-');
constexpr size_t MAX_LISTED_VOIDED = 10;
// Examples listed of a long list (values Sage would cut, orders and tickets converted before).
constexpr size_t MAX_LISTED_EXAMPLES = 20;

// The summary's text, built line by line: lines joined by line breaks, none at the end.
class Lines {
public:
    // `continued`: the text goes on after lines made elsewhere, so its first line starts with a
    // line break too.
    explicit Lines(bool continued = false) : lines_(continued ? 1 : 0) {}
    // One line made of the parts.
    template <class... Parts>
    void add(const Parts&... parts) {
        // The break goes before a line, not after it, so the text never ends in one. The old count
        // decides: 0 means this is the first line and gets no break, while a continued text starts
        // at 1 and gets one.
        if (lines_++) text_.push_back('\n');
        (text_.append(std::string_view(parts)), ...);
    }
    // The views may point into temporary strings built in the caller's braces. Those live until
    // the call's full expression ends, and add copies the bytes before that, so no view may be
    // kept here.
    void add_each(std::initializer_list<std::string_view> lines) {
        for (std::string_view line : lines) add(line);
    }
    void reserve(size_t bytes) { text_.reserve(bytes); }
    // Moves the text out, so this is the last call on the object: the line count is not reset with
    // it.
    std::string take() { return std::move(text_); }

private:
    std::string text_;
    // Lines added so far, plus one for a continued text; only whether it is zero matters.
    size_t lines_ = 0;
};

void add_header(const RunReport& report, Lines& out) {
    out.add_each({
        "✓ TRANSFORMATION SUCCESSFUL!",
        "",
        "CMD billing data has been transformed and is ready for Sage import.",
        "",
        "OUTPUT FILE",
        RULE,
        report.filename,
        "Saved to: " + path_to_utf8(report.output_dir),
        "",
        "SUMMARY",
        RULE,
        "Date Range:     " + report.date_range_str,
        "Total Invoices: " + std::to_string(report.total_invoices),
        "Total Tickets:  " + std::to_string(report.total_tickets),
        "Total Amount:   " + dollars_text(report.total_dollars),
    });
    // The totals above count the export's rows, voided ones included. These lines give what the
    // journal itself holds, so the two sets of figures can differ.
    for (const std::string& line : journal_figure_lines(report)) out.add(line);
    out.add_each({
        "Plants:         " +
            (report.all_locations.empty() ? std::string("N/A") : join(report.all_locations, ", ")),
        "",
        "INVOICE DETAILS",
        RULE,
    });
}

void add_invoice(const InvoiceDetail& d, Lines& out) {
    out.add("");
    out.add("▸ ", text_form(d.customer_id));
    out.add("  Invoice #:    ", text_form(d.invoice_num), "  (", std::to_string(d.ticket_count),
            " ticket(s))");
    out.add("  Order:        ", text_form(d.order));
    out.add("  Total:        ", dollars_text(d.total));
    out.add("  Project:      ", d.project);
    out.add("  Location:     ", d.location);
    out.add("  Customer PO:  ", d.customer_po);
    out.add("  Delivery:     ", d.delivery_addr);
    // A single ticket gets its own wording; from two on, the first and last are shown as a span.
    // An order without tickets prints neither this nor the Sage Data line.
    if (d.ticket_count == 1 && d.ticket_first) {
        out.add("  Ticket:       ", text_form(*d.ticket_first));
    } else if (d.ticket_count >= 2 && d.ticket_first && d.ticket_last) {
        out.add("  Tickets:      ", text_form(*d.ticket_first), " to ", text_form(*d.ticket_last));
        // The 10 must agree with MAX_LISTED_MISSING in run_report.cpp, which empties
        // ticket_missing beyond that many. Tickets 101, 102 and 105 give "101 to 105" with "103,
        // 104" excluded; with 11 or more missing only the count is printed, as there are no
        // numbers left to list.
        if (d.ticket_missing_count > 0 && d.ticket_missing_count <= 10) {
            std::vector<std::string> numbers;
            for (int64_t n : d.ticket_missing) numbers.push_back(std::to_string(n));
            out.add("  Excluded:     ", join(numbers, ", "), " (voided/reassigned)");
        } else if (d.ticket_missing_count > 10) {
            out.add("  Excluded:     ", std::to_string(d.ticket_missing_count),
                    " tickets (voided/reassigned)");
        }
    }
    if (d.ticket_count >= 1) {
        out.add("  Sage Data:    \"", d.sage_detail, "\" (stored in Ship to Name)");
    }
}

// A voided ticket as a whole number; one that is no number keeps its own text.
std::string voided_ticket_text(const CellValue& ticket) {
    if (auto number = to_whole_number(ticket)) return std::to_string(*number);
    return text_form(ticket);
}

// The heading counts all voided tickets, while the list stops at MAX_LISTED_VOIDED: 12 voided
// tickets read as "12 voided ticket(s)", then ten numbers followed by "...".
void add_voided(const std::vector<CellValue>& voided, Lines& out) {
    if (voided.empty()) return;
    std::vector<std::string> shown;
    for (size_t i = 0; i < voided.size() && i < MAX_LISTED_VOIDED; ++i)
        shown.push_back(voided_ticket_text(voided[i]));
    out.add_each({
        "",
        RULE,
        "⚠️ VOIDED TICKETS SKIPPED",
        std::to_string(voided.size()) + " voided ticket(s) were excluded from this import:",
        "  " + join(shown, ", ") + (voided.size() > MAX_LISTED_VOIDED ? "..." : ""),
    });
}

// "4908" as "4,908".
std::string grouped(size_t count) { return format_grouped_fixed(double(count), 0); }

// "  … and {n} more" after the examples shown, when some were not.
void add_more(size_t shown, size_t all, Lines& out) {
    // Callers pass a shown count capped at the full one, so the unsigned subtraction cannot wrap.
    // When everything was shown, no line is added.
    if (all > shown) out.add("  … and ", grouped(all - shown), " more");
}

// At most MAX_LISTED_EXAMPLES of `items`, joined, and "… and {n} more" for the rest.
std::string capped_list(const std::vector<std::string>& items) {
    // With 23 items the first 20 are joined and ", … and 3 more" follows; with exactly 20 the list
    // stands whole.
    if (items.size() <= MAX_LISTED_EXAMPLES) return join(items, ", ");
    const std::vector<std::string> shown(items.begin(), items.begin() + MAX_LISTED_EXAMPLES);
    return join(shown, ", ") + ", … and " + grouped(items.size() - MAX_LISTED_EXAMPLES) + " more";
}

void add_skipped(const std::vector<SkippedOrder>& orders, Lines& out) {
    if (orders.empty()) return;
    out.add_each({
        "",
        RULE,
        "⏭️ ALREADY CONVERTED, SKIPPED",
        std::to_string(skipped_ticket_count(orders)) + " ticket(s) in " + std::to_string(orders.size()) +
            " order(s) were left out: tickets of theirs are in earlier journals.",
    });
    // Two caps apply here: at most 20 orders are listed, and capped_list limits the tickets within
    // an order. The counts in the heading cover all the orders, listed or not.
    const size_t shown = std::min(orders.size(), MAX_LISTED_EXAMPLES);
    for (size_t i = 0; i < shown; ++i) {
        const SkippedOrder& order = orders[i];
        out.add("  Order ", order.order, ": ", capped_list(order.tickets), " (in ",
                join(order.journals, ", "), ")");
    }
    add_more(shown, orders.size(), out);
}

// The values of one column that Sage would cut, as the summary lists them.
struct ShortenedColumn {
    std::string column;
    // Taken from the column's first issue and printed for the whole group, which relies on the
    // issues of a column sharing one limit.
    size_t at_most = 0;
    // Points into the vector given to by_column, which must outlive the groups and stay unchanged
    // while they are used.
    std::vector<const SageFieldIssue*> issues;
};

// Columns come out in order of first appearance, and issues keep their order within a column. The
// search is linear over the columns found so far, not over the issues.
std::vector<ShortenedColumn> by_column(const std::vector<SageFieldIssue>& issues) {
    std::vector<ShortenedColumn> columns;
    for (const SageFieldIssue& issue : issues) {
        auto it = std::find_if(columns.begin(), columns.end(),
                               [&](const ShortenedColumn& c) { return c.column == issue.column; });
        // insert returns an iterator to the new element, so the push below stays valid even when
        // the vector has just reallocated.
        if (it == columns.end())
            it = columns.insert(columns.end(), ShortenedColumn{issue.column, issue.at_most, {}});
        it->issues.push_back(&issue);
    }
    return columns;
}

void add_sage_shortened(const std::vector<SageFieldIssue>& issues, Lines& out) {
    if (issues.empty()) return;
    out.add_each({
        "",
        RULE,
        "⚠️ SAGE WILL SHORTEN THESE FIELDS",
        std::to_string(issues.size()) +
            " value(s) are longer than Sage 50 takes; the journal holds them whole:",
    });
    // One group per column, with a few examples: thousands of lines are read by nobody.
    for (const ShortenedColumn& group : by_column(issues)) {
        const std::string count = grouped(group.issues.size());
        const std::string at_most = std::to_string(group.at_most);
        // For this column the length and limit count an invoice's distributions, not characters,
        // so there is no shortened text to show and the wording differs here and in the examples
        // below.
        if (group.column == DISTRIBUTIONS_COLUMN) {
            out.add(group.column, ": ", count, " invoice(s) over ", at_most,
                    " distributions: Sage will refuse them.");
        } else {
            out.add(group.column, ": ", count, " value(s) over ", at_most, " characters.");
        }
        if (group.column == "Quote #") {
            // The journal writes Quote FALSE, and Sage reads Quote # only for a quote.
            out.add(
                "  Sage uses Quote # only if the Quote field is True; the journal writes Quote FALSE, so "
                "on a regular invoice Sage may not keep the Project at all.");
        }
        const size_t shown = std::min(group.issues.size(), MAX_LISTED_EXAMPLES);
        for (size_t i = 0; i < shown; ++i) {
            const SageFieldIssue& issue = *group.issues[i];
            if (group.column == DISTRIBUTIONS_COLUMN) {
                out.add("  Invoice ", issue.invoice_number, ": ", std::to_string(issue.length),
                        " distributions");
            } else if (group.column == "Quote #") {
                // Gives the length only, without the shortened text that other columns show, since
                // the note above says the value may not be kept at all.
                out.add("  Invoice ", issue.invoice_number, ": ", std::to_string(issue.length),
                        " characters");
            } else {
                out.add("  Invoice ", issue.invoice_number, ": ", std::to_string(issue.length),
                        " characters: \"", issue.shortened, "\"");
            }
        }
        add_more(shown, group.issues.size(), out);
    }
}

// Ends the text in one of three ways: a warning when the overridden report lists customers or
// products, nothing when it lists only tax locations, and the ready message otherwise, which
// includes an overridden report with all three lists empty.
void add_closing(const std::optional<ValidationReport>& overridden, Lines& out) {
    const bool lists_items =
        overridden && (!overridden->missing_customers.empty() || !overridden->missing_products.empty());
    if (lists_items) {
        // One or two parts, so the join reads "3 unfamiliar customer(s) and 2 unfamiliar
        // product(s)", or just the part that applies.
        std::vector<std::string> warnings;
        if (!overridden->missing_customers.empty()) {
            warnings.push_back(std::to_string(overridden->missing_customers.size()) +
                               " unfamiliar customer(s)");
        }
        if (!overridden->missing_products.empty()) {
            warnings.push_back(std::to_string(overridden->missing_products.size()) +
                               " unfamiliar product(s)");
        }
        out.add_each({"", "⚠️ WARNING: Proceeded with " + join(warnings, " and "),
                      "Some items may fail when importing to Sage!"});
        return;
    }
    // A report that lists only tax locations was still overridden: no "ready" promise then.
    if (overridden && !overridden->missing_taxes.empty()) return;
    out.add_each({"", RULE, "✓ Ready to import into Sage 50!",
                  "  Go to: File > Import/Export > Accounts Receivable > Sales Journal"});
}

}  // namespace

// Gives one line, or two when tickets were voided. The voided line depends on the ticket list, not
// on the amount, so voided tickets worth zero are still mentioned.
std::vector<std::string> journal_figure_lines(const RunReport& report) {
    std::vector<std::string> lines = {
        "In the journal:  " + journal_figures_text(report.in_journal.invoices, report.in_journal.total)};
    if (!report.voided_tickets.empty()) {
        lines.push_back("Voided, not billed:  " +
                        voided_figures_text(int64_t(report.voided_tickets.size()), report.voided_dollars));
    }
    return lines;
}

// An amount that is not a number, such as an empty cell, is formatted as zero.
std::string dollars_text(const CellValue& amount) {
    return format_dollars(amount.is_number() ? amount.as_double() : 0.0);
}

std::string summary_after_header(const RunReport& report, const std::optional<ValidationReport>& overridden) {
    // Started as continued, so the text begins with a line break and the header, which ends
    // without one, can go straight in front of it.
    Lines lines(true);
    // A guess at the size, not a limit: 100 invoices reserve 52,224 bytes. Space left over lets
    // the header be inserted later without a new allocation.
    lines.reserve(1024 + 512 * report.invoice_details.size());  // about what an invoice takes
    for (const InvoiceDetail& detail : report.invoice_details) add_invoice(detail, lines);
    add_voided(report.voided_tickets, lines);
    add_skipped(report.skipped_orders, lines);
    add_sage_shortened(report.sage_shortened, lines);
    add_closing(overridden, lines);
    return lines.take();
}

// The header goes in front of the rest where it lies: the room for it was kept there, and a
// large export's summary is tens of MiB.
std::string success_summary(const RunReport& report, std::string&& after_header) {
    Lines lines;
    add_header(report, lines);
    // Shifts the existing text along and reallocates only if the spare capacity is too small for
    // the header.
    after_header.insert(0, lines.take());
    // A named rvalue reference is an lvalue, so the move is spelled out to hand the large buffer
    // on instead of risking a copy. The caller's string is left without its text.
    return std::move(after_header);
}

std::string success_summary(const RunReport& report, const std::optional<ValidationReport>& overridden) {
    // The temporary binds to the rvalue overload above, so both ways of making the summary give
    // the same text.
    return success_summary(report, summary_after_header(report, overridden));
}

std::string failure_summary(const std::string& error_detail, const std::string& cmd_file) {
    const std::vector<std::string> lines = {
        "✗ TRANSFORMATION FAILED",
        "",
        "Something went wrong while processing the billing data.",
        "",
        "ERROR DETAILS",
        RULE,
        error_detail,
        "",
        "WHAT TO DO",
        RULE,
        "1. Check that you selected a valid CMD billing export file (.xlsx)",
        "2. Make sure the file isn't open in another program",
        "3. Try clicking 📁 Data to re-import the Sage mapping files",
        "4. If the problem persists, contact Corvin with the error details above",
        "",
        "INPUT FILE",
        LONG_RULE,
        cmd_file.empty() ? std::string("No file selected") : cmd_file,
    };
    return join(lines, "\n");
}

}  // namespace tallyport
