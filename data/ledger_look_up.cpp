#include "data/ledger_look_up.h"

#include <algorithm>

#include "data/ledger_sql.h"

namespace tallyport {

using namespace ledger_sql;

TicketRows look_up_tickets(sqlite3* db, std::span<const std::string_view> tickets, bool with_texts) {
    TicketRows found;
    // The journals are few: held here, so that each ticket is looked up in its index alone.
    Statement journal_rows(db, "SELECT id, journal_file, run_time FROM journals");
    while (journal_rows.step("look tickets up")) {
        const int64_t id = journal_rows.number(0);
        found.journals.emplace(id, TicketRows::Journal{id, journal_rows.text(1), journal_rows.text(2)});
    }

    // The distinct keys in the index's order (byte order, as SQLite's own for texts).
    std::vector<size_t> by_key(tickets.size());
    for (size_t i = 0; i < by_key.size(); ++i) by_key[i] = i;
    std::sort(by_key.begin(), by_key.end(), [&](size_t a, size_t b) {
        const int order = tickets[a].compare(tickets[b]);
        return order != 0 ? order < 0 : a < b;
    });
    found.same_as.resize(tickets.size());
    std::vector<size_t> distinct;
    for (size_t k = 0; k < by_key.size(); ++k) {
        const size_t at = by_key[k];
        const bool repeated = k > 0 && tickets[by_key[k - 1]] == tickets[at];
        found.same_as[at] = repeated ? found.same_as[by_key[k - 1]] : at;
        if (!repeated) distinct.push_back(at);
    }

    // The keys and the index walked side by side: a run of keys the ledger lacks costs one
    // step, and past a few index entries between two keys the walk seeks instead. The rows of
    // a ticket come in the order recorded.
    Statement walk(db,
                   "SELECT ticket, rowid FROM tickets INDEXED BY tickets_by_ticket WHERE ticket >= ? "
                   "ORDER BY ticket, rowid");
    constexpr int STEPS_BEFORE_SEEKING = 8;
    std::vector<std::pair<size_t, int64_t>> matches;  // (first position asked, rowid)
    size_t next = 0;
    bool index_left = true;
    while (next < distinct.size() && index_left) {
        walk.bind(1, tickets[distinct[next]]);
        index_left = walk.step("look tickets up");
        int passed = 0;
        while (index_left && next < distinct.size() && passed < STEPS_BEFORE_SEEKING) {
            const std::string_view recorded = walk.text_view(0);
            while (next < distinct.size() && tickets[distinct[next]] < recorded) ++next;
            if (next == distinct.size()) break;
            if (tickets[distinct[next]] == recorded) {
                matches.emplace_back(distinct[next], walk.number(1));
                passed = 0;
            } else {
                ++passed;
            }
            index_left = walk.step("look tickets up");
        }
        walk.reset();
    }

    // Each ticket once per journal: of its rows in one journal the first recorded.
    Statement row(db, with_texts ? "SELECT journal_id, order_id, invoice_number FROM tickets WHERE rowid = ?"
                                 : "SELECT journal_id FROM tickets WHERE rowid = ?");
    found.rows_of.resize(tickets.size());
    for (const auto& [at, rowid] : matches) {
        row.bind(1, rowid);
        if (row.step("look tickets up")) {
            std::vector<TicketRows::Row>& rows = found.rows_of[at];
            const auto journal = found.journals.find(row.number(0));
            if (journal != found.journals.end() &&
                std::none_of(rows.begin(), rows.end(),
                             [&](const TicketRows::Row& r) { return r.journal == &journal->second; })) {
                rows.push_back({&journal->second, with_texts ? row.text(1) : std::string(),
                                with_texts ? row.text(2) : std::string()});
            }
        }
        row.reset();
    }
    for (std::vector<TicketRows::Row>& rows : found.rows_of) {
        if (rows.size() < 2) continue;
        std::sort(rows.begin(), rows.end(), [](const TicketRows::Row& a, const TicketRows::Row& b) {
            if (a.journal->run_time != b.journal->run_time) return a.journal->run_time < b.journal->run_time;
            return a.journal->id < b.journal->id;
        });
    }
    return found;
}

}  // namespace tallyport
