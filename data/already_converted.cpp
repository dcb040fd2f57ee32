#include "data/already_converted.h"

#include <algorithm>
#include <map>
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

std::string run_time_text(const DateTime& when) {
    const auto f = when.fields();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return text;
}

}  // namespace

AlreadyConverted find_already_converted(const ConversionLedger& ledger,
                                        const std::vector<JournalTicket>& export_tickets) {
    std::vector<std::string> keys;
    std::unordered_set<std::string> asked;
    for (const JournalTicket& t : export_tickets)
        if (asked.insert(t.ticket).second) keys.push_back(t.ticket);
    const std::vector<RecordedTicket> recorded = ledger.find(keys);

    AlreadyConverted found;
    if (recorded.empty()) return found;
    std::unordered_map<std::string, std::set<std::pair<std::string, int64_t>>> journals_of_ticket;
    std::map<std::pair<std::string, int64_t>, std::string> journals;  // (run time, id) -> file
    for (const RecordedTicket& r : recorded) {
        journals_of_ticket[r.ticket].insert({r.run_time, r.journal_id});
        journals[{r.run_time, r.journal_id}] = r.journal_file;
    }
    found.earliest_run = journals.begin()->first.first;
    found.latest_run = journals.rbegin()->first.first;
    std::set<std::string> names;
    std::map<std::pair<std::string, int64_t>, size_t> hits_at;
    for (const auto& [when, file] : journals) {
        if (names.insert(file_name_of(file)).second) found.journals.push_back(file_name_of(file));
        hits_at[when] = found.by_journal.size();
        found.by_journal.push_back({file_name_of(file), when.first, {}});
    }

    // An order is skipped whole when any of its tickets was converted: a split order would be
    // billed under a new invoice number for the rest.
    std::vector<std::string> order_sequence;
    std::unordered_map<std::string, SkippedOrder> by_order;
    std::unordered_set<std::string> listed;
    for (const JournalTicket& t : export_tickets) {
        auto [slot, added] = by_order.try_emplace(t.order);
        if (added) {
            slot->second.order = t.order;
            order_sequence.push_back(t.order);
        }
        slot->second.tickets.push_back(t.ticket);
        const auto hit = journals_of_ticket.find(t.ticket);
        if (hit == journals_of_ticket.end()) continue;
        const bool first_time = listed.insert(t.ticket).second;
        if (first_time) found.tickets.push_back(t.ticket);
        for (const auto& journal : hit->second) {
            if (first_time) found.by_journal[hits_at[journal]].tickets.push_back(t.ticket);
            const std::string name = file_name_of(journals[journal]);
            auto& names_of_order = slot->second.journals;
            if (std::find(names_of_order.begin(), names_of_order.end(), name) == names_of_order.end())
                names_of_order.push_back(name);
        }
    }
    for (const std::string& order : order_sequence) {
        SkippedOrder& o = by_order[order];
        if (!o.journals.empty()) found.orders.push_back(std::move(o));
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
    LedgerLookup lookup;
    std::vector<JournalTicket> tickets;
    try {
        tickets = journal_tickets(export_rows);
        lookup.export_orders = journal_order_count(export_rows);
    } catch (const std::exception&) {
        // The conversion reports what is wrong with the export.
        return lookup;
    }
    if (tickets.empty()) return lookup;
    try {
        use_ledger(ledger_file, lookup.warning,
                   [&](ConversionLedger& ledger) { lookup.found = find_already_converted(ledger, tickets); });
    } catch (const std::exception& e) {
        lookup.warning = std::string(
                             "The conversion ledger could not be read, so tickets converted before "
                             "are not recognised:\n\n") +
                         e.what();
    }
    return lookup;
}

std::string record_run(const std::filesystem::path& ledger_file, const std::filesystem::path& export_file,
                       const RunReport& report) {
    std::string warning;
    try {
        const std::string run_time = run_time_text(local_now());
        use_ledger(ledger_file, warning, [&](ConversionLedger& ledger) {
            ledger.record(path_to_utf8(report.output_path), path_to_utf8(export_file), run_time,
                          report.journal_tickets);
        });
    } catch (const std::exception& e) {
        if (!warning.empty()) warning += "\n\n";
        warning += std::string(
                       "The journal was written, but its tickets could not be recorded in the "
                       "conversion ledger:\n\n") +
                   e.what();
    }
    return warning;
}

std::string listed_tickets(const std::vector<std::string>& tickets, size_t at_most) {
    std::string text;
    for (size_t i = 0; i < tickets.size() && i < at_most; ++i) {
        if (i) text += ", ";
        text += tickets[i];
    }
    if (tickets.size() > at_most) text += " and " + std::to_string(tickets.size() - at_most) + " more";
    return text;
}

std::string run_span_text(const AlreadyConverted& found) {
    if (found.earliest_run == found.latest_run) return found.earliest_run;
    return found.earliest_run + " to " + found.latest_run;
}

}  // namespace tallyport
