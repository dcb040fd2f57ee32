/*
 * Finds which tickets of an export were converted before, and records the tickets of a new
 * journal. A look-up folds the pending files into the ledger if it can, takes the ledger's hits,
 * adds those of journals still pending, and turns them into whole orders to skip. Recording takes
 * two steps: the CheckedRecording constructor repeats the check and starts the record, and finish
 * commits it. Failures of the ledger become warnings, and tickets that could not be recorded go to
 * a pending file that the next look-up reads.
 */
#include "data/already_converted.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "data/local_clock.h"
#include "engine/os/utf8_path.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport {
namespace {

std::string file_name_of(const std::string& journal_file) {
    return path_to_utf8(path_from_utf8(journal_file).filename());
}

// The keys view the strings inside `tickets`, which must outlive them and stay unchanged.
std::vector<std::string_view> ticket_keys(const std::vector<JournalTicket>& tickets) {
    std::vector<std::string_view> keys;
    keys.reserve(tickets.size());
    for (const JournalTicket& t : tickets) keys.push_back(t.ticket);
    return keys;
}

// A journal stands under its name when a file with something in it does: a crash between the
// record and the placing leaves the empty placeholder, or nothing.
bool journal_stands(const std::string& journal_file) {
    // With an error code, file_size reports a missing file through ec instead of throwing.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_from_utf8(journal_file), ec);
    return !ec && size > 0;
}

// Largest unit first and padded with zeros, so that comparing two texts compares the times:
// "2025-03-03 14:05:09" sorts before "2025-03-04 08:00:00". already_converted_of relies on this
// for the earliest and latest run.
std::string run_time_text(const DateTime& when) {
    const auto f = when.fields();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return text;
}

}  // namespace

// Asks the ledger alone; journals still pending are not counted here, unlike in
// look_up_export_tickets.
AlreadyConverted find_already_converted(const ConversionLedger& ledger,
                                        const std::vector<JournalTicket>& export_tickets) {
    return already_converted_of(ledger.find_hits(ticket_keys(export_tickets)), export_tickets);
}

// The journals of ticket i are the numbers in journal_of from starts[i] up to starts[i + 1], so
// adding any means rebuilding both arrays. For two tickets with starts {0, 1, 1} and journal_of
// {0}, a pending journal 1 holding both gives starts {0, 2, 3} and journal_of {0, 1, 1}.
void add_pending_hits(LedgerHits& hits, std::span<const std::string_view> tickets,
                      const std::vector<PendingJournal>& pending) {
    // Each pending journal that holds any of the tickets, numbered after the ledger's journals.
    std::vector<std::unordered_set<std::string_view>> held;
    std::vector<uint32_t> number;
    for (const PendingJournal& journal : pending) {
        std::unordered_set<std::string_view> keys;
        for (const JournalTicket& t : journal.tickets) keys.insert(t.ticket);
        // A journal without any of these tickets must stay out: already_converted_of lists each
        // entry of hits.journals and counts its run time in the span.
        if (std::none_of(tickets.begin(), tickets.end(),
                         [&](std::string_view t) { return keys.contains(t); }))
            continue;
        held.push_back(std::move(keys));
        number.push_back(uint32_t(hits.journals.size()));
        hits.journals.push_back({0, journal.journal_file, journal.run_time});
    }
    if (held.empty()) return;
    std::vector<size_t> starts(tickets.size() + 1, 0);
    std::vector<uint32_t> journal_of;
    for (size_t at = 0; at < tickets.size(); ++at) {
        // After a failed ledger read `starts` is empty; the bound then gives each ticket no ledger
        // hits instead of reading past the end.
        if (at + 1 < hits.starts.size())
            journal_of.insert(journal_of.end(), hits.journal_of.begin() + std::ptrdiff_t(hits.starts[at]),
                              hits.journal_of.begin() + std::ptrdiff_t(hits.starts[at + 1]));
        for (size_t p = 0; p < held.size(); ++p)
            if (held[p].contains(tickets[at])) journal_of.push_back(number[p]);
        starts[at + 1] = journal_of.size();
    }
    hits.starts = std::move(starts);
    hits.journal_of = std::move(journal_of);
}

// Unless there are no hits at all, hits.starts must hold one entry more than export_tickets, in
// the same order, since both are walked by the same index.
AlreadyConverted already_converted_of(const LedgerHits& hits,
                                      const std::vector<JournalTicket>& export_tickets) {
    AlreadyConverted found;
    // Also keeps minmax_element below from being dereferenced on an empty list of journals.
    if (hits.journal_of.empty()) return found;
    // The journals that hold any of them, oldest first.
    std::vector<std::string> names;  // file name by journal number
    std::set<std::string> named;
    for (const LedgerHits::Journal& j : hits.journals) {
        names.push_back(file_name_of(j.journal_file));
        // Two journals of the same file name in different folders are named once here, but
        // by_journal gets an entry for each, so that a journal's number stays its index there.
        if (named.insert(names.back()).second) found.journals.push_back(names.back());
        found.by_journal.push_back(
            {names.back(), j.journal_file, j.run_time, {}, !journal_stands(j.journal_file)});
    }
    // Pending journals stand after the ledger's whatever their run time, so the first and last
    // entries cannot be taken for the two ends.
    const auto [earliest, latest] = std::minmax_element(
        hits.journals.begin(), hits.journals.end(),
        [](const LedgerHits::Journal& a, const LedgerHits::Journal& b) { return a.run_time < b.run_time; });
    found.earliest_run = earliest->run_time;
    found.latest_run = latest->run_time;

    // An order is skipped whole when any of its tickets was converted: a split order would be
    // billed under a new invoice number for the rest.
    struct OrderHits {
        std::vector<size_t> tickets;  // into export_tickets
        std::vector<std::string> journals;
    };
    std::vector<OrderHits> orders;
    std::unordered_map<std::string_view, size_t> order_at;
    const std::string* last_order = nullptr;  // an order's tickets follow one another
    size_t last_at = 0;
    std::unordered_set<std::string_view> listed;
    for (size_t i = 0; i < export_tickets.size(); ++i) {
        const JournalTicket& t = export_tickets[i];
        if (!last_order || *last_order != t.order) {
            // The map is asked only when the order changes, and still joins an order that comes
            // back later: for A, A, B, A the fourth ticket returns to entry 0, and no third entry
            // is made.
            last_at = order_at.try_emplace(t.order, orders.size()).first->second;
            if (last_at == orders.size()) orders.emplace_back();
            last_order = &t.order;
        }
        OrderHits& order = orders[last_at];
        // Noted before the test for hits, because a skipped order lists its unconverted tickets
        // too.
        order.tickets.push_back(i);
        if (hits.starts[i] == hits.starts[i + 1]) continue;
        // A ticket standing twice in the export is listed once, but its later occurrence still
        // marks the order it belongs to.
        const bool first_time = listed.insert(t.ticket).second;
        if (first_time) found.tickets.push_back(t.ticket);
        for (size_t h = hits.starts[i]; h < hits.starts[i + 1]; ++h) {
            const uint32_t number = hits.journal_of[h];
            if (first_time) found.by_journal[number].tickets.push_back(t.ticket);
            const std::string& name = names[number];
            if (std::find(order.journals.begin(), order.journals.end(), name) == order.journals.end())
                order.journals.push_back(name);
        }
    }
    // Orders come out as they first appear in the export; those no journal touched are dropped.
    for (OrderHits& o : orders) {
        if (o.journals.empty()) continue;
        SkippedOrder& skipped = found.orders.emplace_back();
        skipped.order = export_tickets[o.tickets.front()].order;
        skipped.tickets.reserve(o.tickets.size());
        for (const size_t i : o.tickets) skipped.tickets.push_back(export_tickets[i].ticket);
        skipped.journals = std::move(o.journals);
    }
    return found;
}

LedgerLookup look_up_export(const std::filesystem::path& ledger_file,
                            const std::filesystem::path& export_file) {
    try {
        return look_up_export(ledger_file, read_workbook(export_file));
    } catch (const std::exception&) {
        // Looked up as holding no tickets; the conversion reports what is wrong with the export.
        return {};
    }
}

LedgerLookup look_up_export(const std::filesystem::path& ledger_file, const DataTable& export_rows) {
    std::optional<JournalTicketList> list;
    try {
        list = journal_ticket_list(export_rows);
    } catch (const std::exception&) {
        // The conversion reports what is wrong with the export.
    }
    return look_up_export_tickets(ledger_file, std::move(list));
}

LedgerLookup look_up_export_tickets(const std::filesystem::path& ledger_file,
                                    std::optional<JournalTicketList> export_tickets) {
    LedgerLookup lookup;
    // Tickets that could not be taken give an empty look-up without a warning, and the ledger is
    // not opened.
    if (!export_tickets) return lookup;
    std::vector<JournalTicket> tickets = std::move(export_tickets->tickets);
    lookup.export_orders = export_tickets->order_count;
    if (tickets.empty()) return lookup;
    const std::vector<std::string_view> keys = ticket_keys(tickets);
    // Read before the ledger is opened, so that these tickets are at hand even when opening it
    // fails.
    std::vector<PendingJournal> pending = read_pending_journals(ledger_file);
    LedgerHits hits;
    try {
        use_ledger(ledger_file, lookup.warning, [&](ConversionLedger& ledger) {
            // Tickets kept aside while the ledger could not be written go into it now, if it can be.
            try {
                // The files go only after the fold has succeeded. The list is then cleared because
                // find_hits now returns those journals, and add_pending_hits would add them a
                // second time.
                ledger.fold(pending);
                remove_pending_files(pending);
                pending.clear();
            } catch (const LedgerDamaged&) {
                // Passed on to use_ledger; the handler below would swallow it and the look-up
                // would go on with the damaged ledger.
                throw;
            } catch (const std::exception&) {
                // Still counted as converted below, and folded by a later run.
            }
            hits = ledger.find_hits(keys);
        });
    } catch (const std::exception& e) {
        // The pending files are still read: their tickets are recognised all the same.
        lookup.warning = std::string(
                             "The conversion ledger could not be read, so tickets converted before are not "
                             "recognised") +
                         (pending.empty() ? std::string()
                                          : ", apart from those of " + std::to_string(pending.size()) +
                                                " run(s) kept aside until the ledger can record them") +
                         ":\n\n" + e.what();
        // Drops whatever was found before the failure, so that the result agrees with the warning;
        // add_pending_hits copes with the empty starts.
        hits = LedgerHits{};
    }
    add_pending_hits(hits, keys, pending);
    lookup.found = already_converted_of(hits, tickets);
    // Moved only now, since the keys view these strings and already_converted_of reads them.
    lookup.tickets = std::make_shared<const std::vector<JournalTicket>>(std::move(tickets));
    return lookup;
}

namespace {

std::mutex record_seam_mutex;
std::function<void()> record_seam;

void at_record_start() {
    std::function<void()> seam;
    {
        // Copied under the lock but called outside it, so that a seam may itself call
        // set_record_seam_for_testing without a deadlock.
        const std::lock_guard lock(record_seam_mutex);
        seam = record_seam;
    }
    if (seam) seam();
}

// The warning of a record that failed, after the ledger's own warning when there is one.
std::string unrecorded_warning(std::string warning, const std::string& failure) {
    if (!warning.empty()) warning += "\n\n";
    return warning +
           "The journal was written, but its tickets could not be recorded in the conversion ledger:\n\n" +
           failure;
}

}  // namespace

// Failures are kept in failure_ rather than thrown, and finish turns them into a pending file and
// a warning. started_ staying false without a failure means that the check refused the record.
CheckedRecording::CheckedRecording(const std::filesystem::path& ledger_file,
                                   const std::filesystem::path& export_file, const RunReport& report,
                                   bool check, const AlreadyConverted& accepted)
    : ledger_file_(ledger_file),
      export_name_(path_to_utf8(export_file)),
      run_time_(run_time_text(local_now())) {
    at_record_start();
    // Read afresh, since another run may have left a pending file after this run's look-up.
    pending_ = read_pending_journals(ledger_file);
    const std::string journal_file = path_to_utf8(report.output_path);
    // Journals are known by file and run time, so that one found pending at the look-up and
    // folded into the ledger since is still the one the user accepted.
    std::set<std::pair<std::string, std::string>> known;
    for (const JournalHits& j : accepted.by_journal) known.emplace(j.journal_file, j.run_time);
    // Judges the hits by journal, not by ticket: one hit in a journal the user was not shown
    // refuses the whole record. Without `check` it accepts anything.
    const auto accept = [&](const LedgerHits& hits) {
        if (!check) return true;
        for (const uint32_t number : hits.journal_of) {
            const LedgerHits::Journal& j = hits.journals[number];
            if (!known.contains({j.journal_file, j.run_time})) return false;
        }
        return true;
    };
    try {
        ledger_ = open_and_use_ledger(ledger_file, warning_, [&](ConversionLedger& ledger) {
            started_ = ledger.start_record_if(journal_file, export_name_, run_time_,
                                              report.tickets_to_record(), accept, pending_);
        });
    } catch (const std::exception& e) {
        failure_ = e.what();
        ledger_.reset();
    }
}

// Three outcomes: committed, withdrawn, or failed. A failure leaves `withdrawn` false, so the
// journal still takes its name and only the warning tells of the missing record.
CheckedRecord CheckedRecording::finish(const RunReport& report) {
    CheckedRecord result;
    result.warning = std::move(warning_);
    // Taken from the report again, because the name claimed by now may differ from the one the
    // record was started under.
    const std::string journal_file = path_to_utf8(report.output_path);
    if (!failure_) {
        try {
            if (started_) ledger_->finish_record(journal_file);
            // A commit that throws skips this, so the pending files stay for a later run.
            remove_pending_files(pending_);
            result.withdrawn = !started_;
            result.ledger = std::move(ledger_);
            return result;
        } catch (const std::exception& e) {
            // A failed commit goes the same way as a record that never started.
            failure_ = e.what();
        }
    }
    ledger_.reset();
    std::string warning = unrecorded_warning(std::move(result.warning), *failure_);
    try {
        const std::filesystem::path kept = write_pending_journal(
            ledger_file_, {journal_file, export_name_, run_time_, report.tickets_to_record(), {}});
        // write_pending_journal returns where the file went; the full path is given only when that
        // is not the ledger's own folder.
        warning += kept.parent_path() == ledger_file_.parent_path()
                       ? "\n\nThey are kept in " + path_to_utf8(kept.filename()) +
                             " beside the ledger and count as converted until a later run records them."
                       : "\n\nThey are kept in " + path_to_utf8(kept) +
                             " and count as converted until a run that reaches the ledger records them.";
    } catch (const std::exception& kept_failure) {
        warning += "\n\nThey could not be kept beside the ledger either (" +
                   std::string(kept_failure.what()) + "): the next run will not recognise them.";
    }
    result.warning = std::move(warning);
    return result;
}

// Both steps at once, for a caller with no writing to do in between.
CheckedRecord record_checked(const std::filesystem::path& ledger_file,
                             const std::filesystem::path& export_file, const RunReport& report, bool check,
                             const AlreadyConverted& accepted) {
    return CheckedRecording(ledger_file, export_file, report, check, accepted).finish(report);
}

void set_record_seam_for_testing(std::function<void()> seam) {
    const std::lock_guard lock(record_seam_mutex);
    record_seam = std::move(seam);
}

std::vector<std::string> missing_journal_notes(const AlreadyConverted& found) {
    std::vector<std::string> notes;
    for (const JournalHits& j : found.by_journal) {
        if (j.missing)
            notes.push_back("recorded, but the journal " + j.journal +
                            " is missing: forget it if it was never imported");
    }
    return notes;
}

// For the tickets A, B and C with at_most 2 the text is "A, B and 1 more"; with at_most 3 it is
// "A, B, C".
std::string listed_tickets(const std::vector<std::string>& tickets, size_t at_most) {
    std::string text;
    for (size_t i = 0; i < tickets.size() && i < at_most; ++i) {
        if (i) text += ", ";
        text += tickets[i];
    }
    if (tickets.size() > at_most) text += " and " + std::to_string(tickets.size() - at_most) + " more";
    return text;
}

// A single run, or several within the same second, gives one time; a finding without journals
// gives an empty text.
std::string run_span_text(const AlreadyConverted& found) {
    if (found.earliest_run == found.latest_run) return found.earliest_run;
    return found.earliest_run + " to " + found.latest_run;
}

}  // namespace tallyport
