/*
 * Builds the Results panel texts for a finished or failed run as lists of lines that are joined
 * once at the end. For a success, the helpers append to one shared list in a fixed order: header,
 * invoices, voided tickets, closing. The sections after the header open with an empty line of
 * their own, so one that has nothing to say leaves no gap. The failure text needs no report, only
 * the error and the input path.
 */
#include "engine/run_summary.h"

#include <vector>

#include "engine/atomic_file.h"
#include "engine/table_ops.h"
#include "engine/text_utils.h"

namespace tallyport {
namespace {

const std::string RULE(49, '-');
const std::string LONG_RULE(54, '-');
// Caps only the numbers listed, not the count stated above them. The limit of 10 in add_invoice is
// separate and follows how the report fills ticket_missing.
constexpr size_t MAX_LISTED_VOIDED = 10;

using Lines = std::vector<std::string>;

void add_header(const RunReport& report, Lines& out) {
    out.insert(out.end(), {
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
        "Plants:         " + (report.all_locations.empty() ? std::string("N/A") : join(report.all_locations, ", ")),
        "",
        "INVOICE DETAILS",
        RULE,
    });
}

void add_invoice(const InvoiceDetail& d, Lines& out) {
    out.insert(out.end(), {
        "",
        "▸ " + text_form(d.customer_id),
        "  Invoice #:    " + text_form(d.invoice_num) + "  (" + std::to_string(d.ticket_count) + " ticket(s))",
        "  Order:        " + text_form(d.order),
        "  Total:        " + dollars_text(d.total),
        "  Project:      " + d.project,
        "  Location:     " + d.location,
        "  Customer PO:  " + d.customer_po,
        "  Delivery:     " + d.delivery_addr,
    });
    // One ticket shows a single number, two or more show a range, and the line is left out when an
    // end value it needs is missing. Gaps are reported only under a range: 101 to 105 without 102
    // and 104 gives "Excluded: 102, 104".
    if (d.ticket_count == 1 && d.ticket_first) {
        out.push_back("  Ticket:       " + text_form(*d.ticket_first));
    } else if (d.ticket_count >= 2 && d.ticket_first && d.ticket_last) {
        out.push_back("  Tickets:      " + text_form(*d.ticket_first) + " to " + text_form(*d.ticket_last));
        // The count, not the list's length, picks the form, since the report lists the numbers
        // only up to 10; with 11 missing the line says "11 tickets".
        if (d.ticket_missing_count > 0 && d.ticket_missing_count <= 10) {
            std::vector<std::string> numbers;
            for (int64_t n : d.ticket_missing) numbers.push_back(std::to_string(n));
            out.push_back("  Excluded:     " + join(numbers, ", ") + " (voided/reassigned)");
        } else if (d.ticket_missing_count > 10) {
            out.push_back("  Excluded:     " + std::to_string(d.ticket_missing_count) + " tickets (voided/reassigned)");
        }
    }
    // Depends on the count alone, so it appears even when the first or last ticket is unknown.
    if (d.ticket_count >= 1) {
        out.push_back("  Sage Data:    \"" + d.sage_detail + "\" (stored in Ship to Name)");
    }
}

// A voided ticket as a whole number; one that is no number keeps its own text.
std::string voided_ticket_text(const CellValue& ticket) {
    if (auto number = to_whole_number(ticket)) return std::to_string(*number);
    return text_form(ticket);
}

void add_voided(const std::vector<CellValue>& voided, Lines& out) {
    if (voided.empty()) return;
    std::vector<std::string> shown;
    // With 12 voided tickets the text states 12 and lists the first ten followed by "..."; with
    // exactly ten no dots follow.
    for (size_t i = 0; i < voided.size() && i < MAX_LISTED_VOIDED; ++i) shown.push_back(voided_ticket_text(voided[i]));
    out.insert(out.end(), {
        "",
        RULE,
        "⚠️ VOIDED TICKETS SKIPPED",
        std::to_string(voided.size()) + " voided ticket(s) were excluded from this import:",
        "  " + join(shown, ", ") + (voided.size() > MAX_LISTED_VOIDED ? "..." : ""),
    });
}

void add_closing(const std::optional<ValidationReport>& overridden, Lines& out) {
    // An overridden report changes the ending only through its lists; one with all three empty
    // still gets the ready line.
    const bool lists_items = overridden && (!overridden->missing_customers.empty() ||
                                            !overridden->missing_products.empty());
    if (lists_items) {
        std::vector<std::string> warnings;
        if (!overridden->missing_customers.empty()) {
            warnings.push_back(std::to_string(overridden->missing_customers.size()) + " unfamiliar customer(s)");
        }
        if (!overridden->missing_products.empty()) {
            warnings.push_back(std::to_string(overridden->missing_products.size()) + " unfamiliar product(s)");
        }
        // With 2 customers and 1 product this reads "2 unfamiliar customer(s) and 1 unfamiliar
        // product(s)"; with one kind alone no "and" appears.
        out.insert(out.end(), {"", "⚠️ WARNING: Proceeded with " + join(warnings, " and "),
                               "Some items may fail when importing to Sage!"});
        return;
    }
    // A report that lists only tax locations was still overridden: no "ready" promise then.
    if (overridden && !overridden->missing_taxes.empty()) return;
    out.insert(out.end(), {"", RULE, "✓ Ready to import into Sage 50!",
                           "  Go to: File > Import/Export > Accounts Receivable > Sales Journal"});
}

}  // namespace

std::string dollars_text(const CellValue& amount) {
    return format_dollars(amount.is_number() ? amount.as_double() : 0.0);
}

std::string success_summary(const RunReport& report, const std::optional<ValidationReport>& overridden) {
    Lines lines;
    add_header(report, lines);
    // Invoices keep the report's order and none are cut, so the text grows with the export.
    for (const InvoiceDetail& detail : report.invoice_details) add_invoice(detail, lines);
    add_voided(report.voided_tickets, lines);
    add_closing(overridden, lines);
    return join(lines, "\n");
}

std::string failure_summary(const std::string& error_detail, const std::string& cmd_file) {
    // The error text goes in as it stands, so a message of several lines keeps its line breaks.
    const Lines lines = {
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
