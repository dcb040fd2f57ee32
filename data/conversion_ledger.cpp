#include "data/conversion_ledger.h"

#include <sqlite3.h>

#include <system_error>

#include "data/folders.h"
#include "data/history_stamp.h"
#include "data/local_clock.h"
#include "engine/os/utf8_path.h"

namespace tallyport {
namespace {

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

bool is_damage(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

[[noreturn]] void fail(sqlite3* db, int code, const std::string& doing) {
    const std::string message =
        "Conversion ledger: could not " + doing + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    if (is_damage(code)) throw LedgerDamaged(message);
    throw Error(message);
}

void exec(sqlite3* db, const char* sql, const std::string& doing) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, doing);
}

// A prepared statement, finalized on every way out.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK) fail(db, rc, "read it");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Not copied: the text must live until the statement is reset.
    Statement& bind(int at, const std::string& text) {
        sqlite3_bind_text(stmt_, at, text.data(), int(text.size()), SQLITE_STATIC);
        return *this;
    }
    Statement& bind(int at, int64_t number) {
        sqlite3_bind_int64(stmt_, at, number);
        return *this;
    }
    // True while there is a row.
    bool step(const char* doing) {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, rc, doing);
    }
    void run(const char* doing) {
        while (step(doing)) {
        }
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(stmt_, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   size_t(sqlite3_column_bytes(stmt_, column)))
                     : std::string();
    }
    int64_t number(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A write transaction that rolls back unless committed. IMMEDIATE takes the write lock at the
// start, so that two runs queue on the busy timeout instead of failing halfway.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN IMMEDIATE", "start recording"); }
    ~WriteTransaction() {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec(db_, "COMMIT", "finish recording");
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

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

// A read transaction, so that many statements share one snapshot instead of each taking its own.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN", "read it"); }
    ~ReadTransaction() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* db_;
};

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

int64_t ConversionLedger::record(const std::string& journal_file, const std::string& export_file,
                                 const std::string& run_time, const std::vector<JournalTicket>& tickets) {
    WriteTransaction transaction(db_);
    Statement journal(db_, "INSERT INTO journals (journal_file, export_file, run_time) VALUES (?, ?, ?)");
    journal.bind(1, journal_file).bind(2, export_file).bind(3, run_time).run("record the journal");
    const int64_t id = sqlite3_last_insert_rowid(db_);
    Statement ticket(db_,
                     "INSERT INTO tickets (journal_id, ticket, order_id, invoice_number, dispatch_date) "
                     "VALUES (?, ?, ?, ?, ?)");
    for (const JournalTicket& t : tickets) {
        ticket.bind(1, id)
            .bind(2, t.ticket)
            .bind(3, t.order)
            .bind(4, t.invoice_number)
            .bind(5, t.dispatch_date);
        ticket.run("record a ticket");
    }
    transaction.commit();
    return id;
}

std::vector<RecordedTicket> ConversionLedger::find(const std::vector<std::string>& tickets) const {
    const ReadTransaction snapshot(db_);
    Statement query(db_,
                    "SELECT t.ticket, t.order_id, t.invoice_number, j.id, j.journal_file, j.run_time "
                    "FROM tickets t JOIN journals j ON j.id = t.journal_id WHERE t.ticket = ? "
                    "GROUP BY j.id ORDER BY j.run_time, j.id");
    std::vector<RecordedTicket> found;
    for (const std::string& key : tickets) {
        query.bind(1, key);
        while (query.step("look tickets up")) {
            found.push_back(
                {query.text(0), query.text(1), query.text(2), query.number(3), query.text(4), query.text(5)});
        }
        query.reset();
    }
    return found;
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
        std::string name = "conversions.damaged-" + history_stamp(local_now());
        if (n > 1) name += "-" + std::to_string(n);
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

void use_ledger(const std::filesystem::path& file, std::string& warning,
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
}

}  // namespace tallyport
