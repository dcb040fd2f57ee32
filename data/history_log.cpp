/*
 * Turns the outcome of one run into a block of plain text and appends it to transform_history.log
 * in the log folder. log_transform takes the local time, has format_log_entry build the whole
 * entry in memory and hands that to append_to_log, which cuts a short write back off. Errors
 * travel up as exceptions and end in log_transform as a warning on standard output, so a run does
 * not fail because of its log. The one piece of shared state is the write limit that tests set.
 */
#include "data/history_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "data/folders.h"
#include "data/local_clock.h"
#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"
#include "engine/table/text_utils.h"

namespace tallyport {
namespace fs = std::filesystem;
namespace {

const std::string RULE(60, '=');

class EntryBuilder {
public:
    void line(const std::string& text = {}) {
        // Line breaks inside a value (an error's detail) end lines the same way.
        for (size_t i = 0; i < text.size(); ++i) {
            // Drops only the \r of a \r\n pair, since the \n after it writes the line end:
            // "a\r\nb" becomes two lines, while a lone \r stays in the text.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            if (text[i] == '\n')
                text_ += PLATFORM_LINE_END;
            else
                text_ += text[i];
        }
        text_ += PLATFORM_LINE_END;
    }
    // Moves the text out, so this is the last call on a builder.
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

std::string log_timestamp(const DateTime& when) {
    const DateTime::Fields f = when.fields();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return buffer;
}

std::string value_or_na(const CellValue& value) { return value.is_empty() ? "N/A" : text_form(value); }

// None means no limit, while 0 is a limit that lets no byte through.
std::optional<size_t> log_write_limit;  // tests: the disk fills after this many bytes

// Takes errno numbers only; the generic category would misread a Windows system error code.
std::string system_message(int err) { return std::generic_category().message(err); }

// Appends the entry in one write; a write that stops short is cut back off, so the log never
// ends in half an entry.
void append_to_log(const std::string& entry) {
    const fs::path file = get_log_dir() / "transform_history.log";
#ifdef _WIN32
    // Binary mode, because the entry already carries its line ends and text mode would translate
    // them again.
    std::FILE* out = _wfopen(file.c_str(), L"ab");
#else
    std::FILE* out = std::fopen(file.c_str(), "ab");
#endif
    if (!out) throw Error(system_message(errno) + ": '" + shown_path(file) + "'");
    // Without a buffer a full disk shows in fwrite's count; with one it might show only in fclose,
    // after the chance to cut the file back.
    std::setvbuf(out, nullptr, _IONBF, 0);
    // In append mode the position before the first write need not be the end, so it is set before
    // the size is read. A size of -1 means it is unknown, and the cut below is skipped.
    std::fseek(out, 0, SEEK_END);
    const long old_size = std::ftell(out);

    size_t to_write = entry.size();
    // With a limit of 100 and an entry of 400 bytes, 100 bytes are written in full, and the second
    // branch below reports ENOSPC.
    if (log_write_limit && *log_write_limit < to_write) to_write = *log_write_limit;
    // Cleared so that a number left by an earlier call is not blamed on this write; EIO stands in
    // when fwrite sets none.
    errno = 0;
    const size_t written = std::fwrite(entry.data(), 1, to_write, out);
    int error = 0;
    if (written < to_write)
        error = errno != 0 ? errno : EIO;
    else if (to_write < entry.size())
        error = ENOSPC;
    if (error != 0 && old_size >= 0) {
#ifdef _WIN32
        [[maybe_unused]] const auto cut = _chsize_s(_fileno(out), old_size);
#else
        [[maybe_unused]] const int cut = ::ftruncate(fileno(out), old_size);
#endif
    }
    // fclose comes first in the condition, so the file is closed after a failed write too, and the
    // earlier error is the one kept.
    if (std::fclose(out) != 0 && error == 0) error = errno;
    if (error != 0) throw Error(system_message(error) + ": '" + shown_path(file) + "'");
}

}  // namespace

std::string format_log_entry(const DateTime& when, const RunLogEntry& run) {
    const std::optional<RunStats>& summary_stats = run.stats;
    const std::optional<ValidationReport>& validation_issues = run.overridden_report;
    EntryBuilder entry;
    // The blank line sets the entry apart from the one before it in the file.
    entry.line();
    entry.line(RULE);
    entry.line("TRANSFORM LOG - " + log_timestamp(when));
    entry.line(RULE);
    entry.line(std::string("Status: ") + (run.success ? "SUCCESS" : "FAILED"));
    // Names and values from files are written with their control characters escaped, so that
    // one run is always one entry, whatever a file name holds.
    entry.line("Input File: " + escape_control_characters(run.input_file));
    entry.line("Output File: " +
               (run.output_file.empty() ? std::string("N/A") : escape_control_characters(run.output_file)));

    if (summary_stats) {
        entry.line();
        entry.line("Summary:");
        entry.line("  - Invoices: " + std::to_string(summary_stats->total_invoices));
        entry.line("  - Tickets: " + std::to_string(summary_stats->total_tickets));
        entry.line("  - Customers: " + std::to_string(summary_stats->customers));
        entry.line("  - Total $: " + value_or_na(summary_stats->total_dollars));
        if (summary_stats->in_journal) {
            entry.line("  - In the journal: " + journal_figures_text(summary_stats->in_journal->invoices,
                                                                     summary_stats->in_journal->total));
        }
        if (summary_stats->voided_tickets > 0) {
            entry.line("  - Voided, not billed: " +
                       voided_figures_text(summary_stats->voided_tickets, summary_stats->voided_dollars));
        }
        if (summary_stats->skipped_converted > 0) {
            entry.line("  - Skipped (already converted): " +
                       std::to_string(summary_stats->skipped_converted) + " tickets");
        }
    }

    // A report whose two lists are both empty gets no heading.
    if (validation_issues &&
        (!validation_issues->missing_customers.empty() || !validation_issues->missing_products.empty())) {
        entry.line();
        entry.line("Validation Issues (User proceeded anyway):");
        const auto& customers = validation_issues->missing_customers;
        if (!customers.empty()) {
            entry.line("  Missing Customers (" + std::to_string(customers.size()) + "):");
            for (const CellValue& c : customers)
                entry.line("    - " + escape_control_characters(text_form(c)));
        }
        const auto& products = validation_issues->missing_products;
        if (!products.empty()) {
            entry.line("  Missing Products (" + std::to_string(products.size()) + "):");
            for (const auto& [pid, pname] : products)
                entry.line("    - " + escape_control_characters(text_form(pid)) + ": " +
                           escape_control_characters(text_form(pname)));
        }
    }

    if (!run.error_msg.empty()) {
        entry.line();
        // Line breaks are kept here, and EntryBuilder turns them into the platform's line ends.
        entry.line("Error: " + escape_control_characters_but_line_breaks(run.error_msg));
    }
    entry.line(RULE);
    return entry.take();
}

void log_transform(const RunLogEntry& entry) {
    try {
        // The clock and the formatting are inside the try as well, so their exceptions also end as
        // a warning.
        append_to_log(format_log_entry(local_now(), entry));
    } catch (const std::exception& e) {
        std::cout << "Warning: Could not write to log: " << e.what() << std::endl;
    } catch (...) {
        std::cout << "Warning: Could not write to log: unknown error" << std::endl;
    }
}

// The limit is compared with each entry afresh and not counted down, so it holds until it is set
// again.
void set_log_write_limit_for_testing(std::optional<size_t> bytes) { log_write_limit = bytes; }

RunLogger history_logger() {
    return [](const RunLogEntry& entry) { log_transform(entry); };
}

}  // namespace tallyport
