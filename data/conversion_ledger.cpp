#include "data/conversion_ledger.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "data/folders.h"
#include "data/history_stamp.h"
#include "data/ledger_look_up.h"
#include "data/ledger_sql.h"
#include "data/local_clock.h"
#include "engine/os/utf8_path.h"

namespace tallyport {
namespace {

using namespace ledger_sql;

constexpr int BUSY_TIMEOUT_MS = 15000;  // another run's transaction takes well under a second
constexpr int SCHEMA_VERSION = 1;

const char* const SCHEMA = R"(
CREATE TABLE IF NOT EXISTS journals (
    id INTEGER PRIMARY KEY,
    journal_file TEXT NOT NULL,
    export_file TEXT NOT NULL,
    run_time TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tickets (
    journal_id INTEGER NOT NULL REFERENCES journals(id) ON DELETE CASCADE,
    ticket TEXT NOT NULL,
    order_id TEXT NOT NULL,
    invoice_number TEXT NOT NULL,
    dispatch_date TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS tickets_by_ticket ON tickets(ticket);
CREATE INDEX IF NOT EXISTS tickets_by_journal ON tickets(journal_id);
)";

// False for a ledger without tickets, as on the first run: a look-up is answered at once.
bool holds_tickets(sqlite3* db) {
    Statement any(db, "SELECT 1 FROM tickets LIMIT 1");
    return any.step("look tickets up");
}

bool older_journal(const TicketRows::Journal* a, const TicketRows::Journal* b) {
    if (a->run_time != b->run_time) return a->run_time < b->run_time;
    return a->id < b->id;
}

// A check that costs the same however long the history: one step down each table and index
// reads its root page and the pages on one path to a leaf, where a file overwritten or cut
// short fails as damaged. Damage deeper in fails the statement that meets it in the same way.
void touch_every_tree(sqlite3* db) {
    for (const char* sql : {"SELECT id FROM journals ORDER BY id DESC LIMIT 1",
                            "SELECT rowid FROM tickets ORDER BY rowid DESC LIMIT 1",
                            "SELECT ticket FROM tickets INDEXED BY tickets_by_ticket ORDER BY ticket LIMIT 1",
                            "SELECT journal_id FROM tickets INDEXED BY tickets_by_journal "
                            "ORDER BY journal_id DESC LIMIT 1"}) {
        Statement probe(db, sql);
        probe.step("check it");
    }
}

}  // namespace

ConversionLedger::ConversionLedger(const std::filesystem::path& file) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // Each ledger object is used from one thread only: no locking per call.
    const int rc = sqlite3_open_v2(path_to_utf8(file).c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK) fail(db_, rc, "open " + path_to_utf8(file));
        sqlite3_busy_timeout(db_, BUSY_TIMEOUT_MS);
        exec(db_, "PRAGMA foreign_keys = ON", "open it");
        // The first read of the file: a file that is no database fails here.
        exec(db_, "PRAGMA journal_mode = WAL", "open it");
        // Under WAL a crash can lose the last transaction but never damages the file.
        exec(db_, "PRAGMA synchronous = NORMAL", "open it");
        // A whole run's tickets fit in the cache, so that recording never spills halfway.
        exec(db_, "PRAGMA cache_size = -32768", "open it");
        Statement version(db_, "PRAGMA user_version");
        const int64_t found = version.step("open it") ? version.number(0) : 0;
        if (found > SCHEMA_VERSION)
            throw Error("Conversion ledger: the file was written by a newer version of the program");
        exec(db_, SCHEMA, "prepare it");
        if (found < SCHEMA_VERSION) exec(db_, "PRAGMA user_version = 1", "prepare it");
        touch_every_tree(db_);
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

ConversionLedger::~ConversionLedger() {
    if (db_) sqlite3_close_v2(db_);
}

namespace {

// The INSERT of `rows` tickets at once: one statement for many rows costs far less per row.
std::string insert_tickets_sql(size_t rows) {
    std::string sql =
        "INSERT INTO tickets (journal_id, ticket, order_id, invoice_number, dispatch_date) VALUES ";
    for (size_t r = 0; r < rows; ++r) sql += r ? ",(?,?,?,?,?)" : "(?,?,?,?,?)";
    return sql;
}

// The tickets of journal `id` inserted in their order, within the caller's transaction.
void insert_tickets(sqlite3* db, int64_t id, std::span<const JournalTicket> tickets) {
    constexpr size_t BATCH = 64;
    const auto insert = [&](Statement& statement, size_t first, size_t count) {
        int at = 1;
        for (size_t i = first; i < first + count; ++i) {
            const JournalTicket& t = tickets[i];
            statement.bind(at, id)
                .bind(at + 1, t.ticket)
                .bind(at + 2, t.order)
                .bind(at + 3, t.invoice_number);
            statement.bind(at + 4, t.dispatch_date);
            at += 5;
        }
        statement.run("record a ticket");
    };
    size_t done = 0;
    if (tickets.size() >= BATCH) {
        Statement batch(db, insert_tickets_sql(BATCH).c_str());
        for (; tickets.size() - done >= BATCH; done += BATCH) insert(batch, done, BATCH);
    }
    if (done < tickets.size()) {
        Statement rest(db, insert_tickets_sql(tickets.size() - done).c_str());
        insert(rest, done, tickets.size() - done);
    }
}

}  // namespace

int64_t ConversionLedger::insert_journal(const std::string& journal_file, const std::string& export_file,
                                         const std::string& run_time,
                                         std::span<const JournalTicket> tickets) {
    Statement journal(db_, "INSERT INTO journals (journal_file, export_file, run_time) VALUES (?, ?, ?)");
    journal.bind(1, journal_file).bind(2, export_file).bind(3, run_time).run("record the journal");
    const int64_t id = sqlite3_last_insert_rowid(db_);
    insert_tickets(db_, id, tickets);
    return id;
}

int64_t ConversionLedger::record(const std::string& journal_file, const std::string& export_file,
                                 const std::string& run_time, const std::vector<JournalTicket>& tickets) {
    WriteTransaction transaction(db_);
    const int64_t id = insert_journal(journal_file, export_file, run_time, tickets);
    transaction.commit();
    return id;
}

std::vector<RecordedTicket> ConversionLedger::find(const std::vector<std::string>& tickets) const {
    const std::vector<std::string_view> keys(tickets.begin(), tickets.end());
    return find_keys(keys);
}

std::vector<RecordedTicket> ConversionLedger::find_keys(std::span<const std::string_view> tickets) const {
    const ReadTransaction snapshot(db_);
    if (tickets.empty() || !holds_tickets(db_)) return {};
    const TicketRows rows = look_up_tickets(db_, tickets, true);
    size_t count = 0;
    for (size_t at = 0; at < tickets.size(); ++at) count += rows.rows_of[rows.same_as[at]].size();
    std::vector<RecordedTicket> found;
    found.reserve(count);
    for (size_t at = 0; at < tickets.size(); ++at) {
        for (const TicketRows::Row& r : rows.rows_of[rows.same_as[at]]) {
            found.push_back({std::string(tickets[at]), r.order, r.invoice_number, r.journal->id,
                             r.journal->file, r.journal->run_time});
        }
    }
    return found;
}

LedgerHits ConversionLedger::find_hits(std::span<const std::string_view> tickets) const {
    const ReadTransaction snapshot(db_);
    LedgerHits hits;
    hits.starts.assign(tickets.size() + 1, 0);
    if (tickets.empty() || !holds_tickets(db_)) return hits;
    const TicketRows rows = look_up_tickets(db_, tickets, false);
    // The journals that hold any, numbered oldest first.
    std::vector<const TicketRows::Journal*> holding;
    for (const auto& of_key : rows.rows_of)
        for (const TicketRows::Row& r : of_key) holding.push_back(r.journal);
    std::sort(holding.begin(), holding.end(), older_journal);
    holding.erase(std::unique(holding.begin(), holding.end()), holding.end());
    std::unordered_map<const TicketRows::Journal*, uint32_t> number;
    for (const TicketRows::Journal* j : holding) {
        number.emplace(j, uint32_t(hits.journals.size()));
        hits.journals.push_back({j->id, j->file, j->run_time});
    }
    for (size_t at = 0; at < tickets.size(); ++at) {
        for (const TicketRows::Row& r : rows.rows_of[rows.same_as[at]])
            hits.journal_of.push_back(number.at(r.journal));
        hits.starts[at + 1] = hits.journal_of.size();
    }
    return hits;
}

std::vector<LedgerJournal> ConversionLedger::journals() const {
    Statement query(db_,
                    "SELECT j.id, j.journal_file, j.export_file, j.run_time, "
                    "COUNT(DISTINCT t.invoice_number), COUNT(t.ticket) "
                    "FROM journals j LEFT JOIN tickets t ON t.journal_id = j.id "
                    "GROUP BY j.id ORDER BY j.run_time, j.id");
    std::vector<LedgerJournal> list;
    while (query.step("list the journals")) {
        list.push_back(
            {query.number(0), query.text(1), query.text(2), query.text(3), query.number(4), query.number(5)});
    }
    return list;
}

LedgerTotals ConversionLedger::totals() const {
    Statement query(db_,
                    "SELECT (SELECT COUNT(DISTINCT ticket) FROM tickets), (SELECT COUNT(*) FROM journals), "
                    "(SELECT MIN(run_time) FROM journals)");
    LedgerTotals totals;
    if (query.step("count the tickets")) {
        totals.tickets = query.number(0);
        totals.journals = query.number(1);
        totals.since = query.text(2);
    }
    return totals;
}

bool ConversionLedger::forget(int64_t journal_id) {
    WriteTransaction transaction(db_);
    Statement tickets(db_, "DELETE FROM tickets WHERE journal_id = ?");
    tickets.bind(1, journal_id).run("forget the journal");
    Statement journal(db_, "DELETE FROM journals WHERE id = ?");
    journal.bind(1, journal_id).run("forget the journal");
    const bool removed = sqlite3_changes(db_) > 0;
    transaction.commit();
    return removed;
}

std::filesystem::path default_ledger_path() { return get_user_data_dir() / "conversions.sqlite"; }

std::filesystem::path set_damaged_ledger_aside(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    std::filesystem::path aside;
    for (int n = 1;; ++n) {
        std::string name = std::string("conversions.damaged-").append(history_stamp(local_now()));
        if (n > 1) name.append(1, '-').append(std::to_string(n));
        aside = folder / (name + ".sqlite");
        std::error_code ec;
        if (!std::filesystem::exists(aside, ec)) break;
    }
    std::filesystem::rename(file, aside);
    for (const char* side : {"-wal", "-shm"}) {
        std::error_code ec;
        const std::filesystem::path from = file.string() + side;
        if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, aside.string() + side, ec);
    }
    return aside;
}

namespace {

// The damaged ledger set aside and a fresh one opened in its place; `warning` says so.
std::unique_ptr<ConversionLedger> start_afresh(const std::filesystem::path& file,
                                               const LedgerDamaged& damaged, std::string& warning) {
    std::filesystem::path aside;
    try {
        aside = set_damaged_ledger_aside(file);
    } catch (const std::exception& e) {
        throw Error(std::string(damaged.what()) + "\nIt could not be set aside: " + e.what());
    }
    warning = "The conversion ledger was damaged. It was kept as " + path_to_utf8(aside.filename()) +
              " and a new ledger was started, so tickets converted before are not recognised.";
    return std::make_unique<ConversionLedger>(file);
}

}  // namespace

std::unique_ptr<ConversionLedger> open_ledger(const std::filesystem::path& file, std::string& warning) {
    try {
        return std::make_unique<ConversionLedger>(file);
    } catch (const LedgerDamaged& damaged) {
        return start_afresh(file, damaged, warning);
    }
}

std::unique_ptr<ConversionLedger> open_and_use_ledger(const std::filesystem::path& file, std::string& warning,
                                                      const std::function<void(ConversionLedger&)>& use) {
    auto ledger = open_ledger(file, warning);
    try {
        use(*ledger);
    } catch (const LedgerDamaged& damaged) {
        if (!warning.empty()) throw;  // the fresh ledger itself failed
        ledger.reset();               // closed, so that the file can be moved
        ledger = start_afresh(file, damaged, warning);
        use(*ledger);
    }
    return ledger;
}

void use_ledger(const std::filesystem::path& file, std::string& warning,
                const std::function<void(ConversionLedger&)>& use) {
    open_and_use_ledger(file, warning, use);
}

}  // namespace tallyport
