#include "data/already_converted.h"

#include <algorithm>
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
    std::vector<std::string_view> keys;
    keys.reserve(export_tickets.size());
    for (const JournalTicket& t : export_tickets) keys.push_back(t.ticket);
    const LedgerHits hits = ledger.find_hits(keys);

    AlreadyConverted found;
    if (hits.journal_of.empty()) return found;
    // The journals that hold any of them, oldest first.
    std::vector<std::string> names;  // file name by journal number
    std::set<std::string> named;
    for (const LedgerHits::Journal& j : hits.journals) {
        names.push_back(file_name_of(j.journal_file));
        if (named.insert(names.back()).second) found.journals.push_back(names.back());
        found.by_journal.push_back({names.back(), j.run_time, {}});
    }
    found.earliest_run = hits.journals.front().run_time;
    found.latest_run = hits.journals.back().run_time;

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
            last_at = order_at.try_emplace(t.order, orders.size()).first->second;
            if (last_at == orders.size()) orders.emplace_back();
            last_order = &t.order;
        }
        OrderHits& order = orders[last_at];
        order.tickets.push_back(i);
        if (hits.starts[i] == hits.starts[i + 1]) continue;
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
    LedgerLookup lookup;
    std::vector<JournalTicket> tickets;
    try {
        JournalTicketList list = journal_ticket_list(export_rows);
        tickets = std::move(list.tickets);
        lookup.export_orders = list.order_count;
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

namespace {

// The warning of a record that failed, after the ledger's own warning when there is one.
std::string unrecorded_warning(std::string warning, const std::string& failure) {
    if (!warning.empty()) warning += "\n\n";
    return warning +
           "The journal was written, but its tickets could not be recorded in the conversion ledger:\n\n" +
           failure;
}

}  // namespace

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
        warning = unrecorded_warning(std::move(warning), e.what());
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
