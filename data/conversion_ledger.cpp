#include "data/conversion_ledger.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "data/folders.h"
#include "data/history_stamp.h"
#include "data/ledger_location.h"
#include "data/ledger_look_up.h"
#include "data/ledger_sql.h"
#include "data/local_clock.h"
#include "engine/os/atomic_file.h"
#include "engine/os/exclusive_rename.h"
#include "engine/os/file_identity.h"
#include "engine/os/network_folder.h"
#include "engine/os/utf8_path.h"

namespace tallyport {
namespace {

using namespace ledger_sql;

constexpr int BUSY_TIMEOUT_MS = 15000;  // another run's transaction takes well under a second
// When this is raised, the number written out in the constructor's user_version statement has to
// follow.
constexpr int SCHEMA_VERSION = 1;

// The index on ticket is not unique, because several journals may hold the same ticket. An INTEGER
// PRIMARY KEY is SQLite's own row id, which is why insert_journal can read a new journal's id from
// the connection.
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

// Run times compare as text, which works because they are written year first with padded fields.
// The id settles equal times, so that different journals never tie and the order is the same on
// each call.
bool older_journal(const TicketRows::Journal* a, const TicketRows::Journal* b) {
    if (a->run_time != b->run_time) return a->run_time < b->run_time;
    return a->id < b->id;
}

// A check that costs the same however long the history: one step down each table and index
// reads its root page and the pages on one path to a leaf, where a file overwritten or cut
// short fails as damaged. Damage deeper in fails the statement that meets it in the same way.
void touch_every_tree(sqlite3* db) {
    // INDEXED BY makes SQLite refuse the statement instead of choosing another way to the rows, so
    // the two index probes really read their index.
    for (const char* sql : {"SELECT id FROM journals ORDER BY id DESC LIMIT 1",
                            "SELECT rowid FROM tickets ORDER BY rowid DESC LIMIT 1",
                            "SELECT ticket FROM tickets INDEXED BY tickets_by_ticket ORDER BY ticket LIMIT 1",
                            "SELECT journal_id FROM tickets INDEXED BY tickets_by_journal "
                            "ORDER BY journal_id DESC LIMIT 1"}) {
        Statement probe(db, sql);
        // Whether a row comes back does not matter, as an empty ledger is sound too; damage shows
        // as an exception.
        probe.step("check it");
    }
}

}  // namespace

namespace {

// The ledger's journal, by where the file lies. SQLite's write-ahead log keeps its index in
// memory shared between the programs of one computer, so a ledger that several computers open
// must use the rollback journal; and one that is in that mode already (a shared ledger opened
// on the computer that holds the share) stays in it, or the other computers would meet a log
// they cannot see.
enum class Journal { Wal, Rollback };

// What the first bytes of an existing ledger file say.
struct FileHead {
    bool found = false;     // the file could be read
    bool database = false;  // it begins as every SQLite database does
    bool rollback = false;  // its header names the rollback journal
};

FileHead read_head(const std::filesystem::path& file) {
    FileHead head;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return head;  // missing, or left to SQLite to refuse
    std::ifstream in(file, std::ios::binary);
    if (!in) return head;
    head.found = true;
    char bytes[100] = {};
    in.read(bytes, sizeof bytes);
    static constexpr char MAGIC[] = "SQLite format 3";  // and its closing zero
    head.database =
        in.gcount() == std::streamsize(sizeof bytes) && std::memcmp(bytes, MAGIC, sizeof MAGIC) == 0;
    head.rollback = head.database && bytes[18] == 1;
    return head;
}

int64_t user_version(sqlite3* db) {
    Statement version(db, "PRAGMA user_version");
    return version.step("open it") ? version.number(0) : 0;
}

void refuse_newer(int64_t version) {
    if (version > SCHEMA_VERSION)
        throw Error("The conversion ledger was written by a newer version of the program; use that version.");
}

// The journal set (and the answer checked: a ledger on a network folder that SQLite keeps in
// write-ahead mode would be shared unsafely) and the settings that go with it.
void set_journal(sqlite3* db, Journal wanted, bool leaving_wal) {
    const char* sql = wanted == Journal::Wal ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE";
    sqlite3_stmt* mode = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &mode, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, "open it");
    rc = sqlite3_step(mode);
    const auto* answer = rc == SQLITE_ROW ? sqlite3_column_text(mode, 0) : nullptr;
    const bool wal = answer && std::string_view(reinterpret_cast<const char*>(answer)) == "wal";
    sqlite3_finalize(mode);
    // Leaving the write-ahead log needs the ledger to oneself: busy means another program
    // holds it with the log.
    if (wanted == Journal::Rollback && (wal || (leaving_wal && (rc & 0xFF) == SQLITE_BUSY)))
        throw Error(
            "The conversion ledger lies in a network folder, but another program holds it in a way that "
            "works "
            "on one computer only, so it cannot be shared safely. Close the other programs that use it and "
            "try "
            "again.");
    if (rc != SQLITE_ROW) fail(db, rc, "open it");
    // Under WAL a crash can lose the last transaction but never damages the file; the rollback
    // journal needs every write on the disk before the next.
    exec(db, wal ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = FULL", "open it");
}

void close_quietly(sqlite3*& db) noexcept {
    sqlite3_close_v2(db);
    db = nullptr;
}

// Opens `file` as an SQLite database, created when `create`. An Error unless it opened.
sqlite3* open_database(const std::filesystem::path& file, bool create) {
    sqlite3* db = nullptr;
    // Each ledger object is used from one thread only: no locking per call.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path_to_utf8(file).c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        try {
            fail(db, rc, "open it");
        } catch (...) {
            close_quietly(db);
            throw;
        }
    }
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    return db;
}

// The tables made, when the ledger has none yet, under the write lock: two programs that open a
// new ledger at once wait for each other instead of failing.
void prepare_schema(sqlite3* db) {
    int64_t found = user_version(db);
    refuse_newer(found);
    if (found == SCHEMA_VERSION) return;
    WriteTransaction transaction(db);
    found = user_version(db);
    refuse_newer(found);
    if (found < SCHEMA_VERSION) {
        exec(db, SCHEMA, "prepare it");
        exec(db, "PRAGMA user_version = 1", "prepare it");
    }
    transaction.commit();
}

// The tables of a new ledger, written into its temporary file with one sync: nobody else can
// open that file yet, so no journal is kept and nothing is synced until the last write, which
// puts the whole file on the disk before it takes the ledger's name.
void build_schema(sqlite3* db, Journal journal) {
    exec(db, "PRAGMA journal_mode = OFF", "prepare it");
    exec(db, "PRAGMA synchronous = OFF", "prepare it");
    const std::string version = "PRAGMA user_version = " + std::to_string(SCHEMA_VERSION);
    WriteTransaction tables(db);
    exec(db, SCHEMA, "prepare it");
    // For the write-ahead log the last write is the mark of its mode in the file's header.
    if (journal == Journal::Wal) exec(db, version.c_str(), "prepare it");
    tables.commit();
    exec(db, "PRAGMA synchronous = FULL", "prepare it");
    if (journal == Journal::Rollback) exec(db, version.c_str(), "prepare it");
    set_journal(db, journal, false);
}

// A new ledger put in place whole: made under a temporary name, then given its own name unless a
// file has taken it meanwhile (another program making the ledger at the same moment), so that
// nobody ever finds a half-made ledger, and an empty file under the name always means damage.
void create_ledger(const std::filesystem::path& file, Journal journal) {
    const auto unwritable = [&](const std::string& why) {
        return Error("The conversion ledger could not be made: its folder " +
                     path_to_utf8(file.parent_path()) + " cannot be written (" + why + ").");
    };
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::optional<AtomicFile> made;
    try {
        made.emplace(file);
        made->close_temp_file();
    } catch (const Error& e) {
        throw unwritable(e.what());
    }
    sqlite3* db = open_database(made->temp_path(), false);
    try {
        build_schema(db, journal);
    } catch (...) {
        close_quietly(db);
        throw;
    }
    // Closing the last connection folds the write-ahead log into the file and removes it.
    const int closed = sqlite3_close(db);
    if (closed != SQLITE_OK) {
        close_quietly(db);
        throw unwritable(sqlite3_errstr(closed));
    }
    ec = rename_without_replacing(made->temp_path(), file);
    if (ec && ec != std::errc::file_exists) throw unwritable(ec.message());
}

}  // namespace

ConversionLedger::ConversionLedger(const std::filesystem::path& file, Missing missing) {
    const bool network = on_network_folder(file);
    // A missing ledger is made; one that disappears between (set aside as damaged by another
    // program) is made again.
    for (int attempt = 0;; ++attempt) {
        const std::optional<FileIdentity> found = identify_file(file);
        FileHead head = read_head(file);
        std::error_code ec;
        if (!head.found && !std::filesystem::exists(file, ec) && !ec) {
            if (missing == Missing::MakeUnlessShared && is_shared_ledger(file))
                throw Error(shared_ledger_out_of_reach(file));
            create_ledger(file, network ? Journal::Rollback : Journal::Wal);
            head = read_head(file);
        }
        if (head.found && !head.database) {
            LedgerDamaged damaged("The conversion ledger is empty or is not a ledger at all.");
            damaged.found = found;
            throw damaged;
        }
        const Journal journal = network || head.rollback ? Journal::Rollback : Journal::Wal;
        try {
            db_ = open_database(file, false);
            exec(db_, "PRAGMA foreign_keys = ON", "open it");
            set_journal(db_, journal, head.database && !head.rollback);
            wal_ = journal == Journal::Wal;
            // A whole run's tickets fit in the cache, so that recording never spills halfway.
            exec(db_, "PRAGMA cache_size = -32768", "open it");
            prepare_schema(db_);
            touch_every_tree(db_);
            return;
        } catch (LedgerDamaged& damaged) {
            close_quietly(db_);
            damaged.found = found;
            throw;
        } catch (const Error&) {
            if (db_) close_quietly(db_);
            std::error_code ec;
            if (attempt < 3 && !std::filesystem::exists(file, ec) && !ec) continue;
            throw;
        }
    }
}

namespace {

// The INSERT of `rows` tickets at once: one statement for many rows costs far less per row.
std::string insert_tickets_sql(size_t rows) {
    std::string sql =
        "INSERT INTO tickets (journal_id, ticket, order_id, invoice_number, dispatch_date) VALUES ";
    for (size_t r = 0; r < rows; ++r) sql += r ? ",(?,?,?,?,?)" : "(?,?,?,?,?)";
    return sql;
}

// The order to insert the tickets in: by ticket, so that the index by ticket grows at its end
// as a table by its row numbers does, instead of splitting pages all over; a ticket's own rows
// keep the order they came in, which is the order a look-up gives them back.
std::vector<uint32_t> insert_order(std::span<const JournalTicket> tickets) {
    std::vector<uint32_t> order(tickets.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
    const auto by_ticket = [&](uint32_t a, uint32_t b) { return tickets[a].ticket < tickets[b].ticket; };
    // Tickets are numbered as they are made, so an export's mostly come in order already.
    if (!std::is_sorted(order.begin(), order.end(), by_ticket))
        std::stable_sort(order.begin(), order.end(), by_ticket);
    return order;
}

// The tickets of journal `id` inserted, within the caller's transaction.
void insert_tickets(sqlite3* db, int64_t id, std::span<const JournalTicket> tickets) {
    constexpr size_t BATCH = 64;
    const std::vector<uint32_t> order = insert_order(tickets);
    const auto insert = [&](Statement& statement, size_t first, size_t count) {
        int at = 1;
        for (size_t i = first; i < first + count; ++i) {
            const JournalTicket& t = tickets[order[i]];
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

namespace {

// For a transaction that inserts journals with their tickets: each ticket's journal is inserted
// just before it in the same transaction, so its reference holds by construction, and checking
// it row by row took a fifth of a large record. The setting has no effect inside a transaction,
// so this comes before the transaction and goes after it.
class ReferencesUnchecked {
public:
    explicit ReferencesUnchecked(sqlite3* db) : db_(db) {
        exec(db_, "PRAGMA foreign_keys = OFF", "start recording");
    }
    ~ReferencesUnchecked() { sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr); }
    ReferencesUnchecked(const ReferencesUnchecked&) = delete;
    ReferencesUnchecked& operator=(const ReferencesUnchecked&) = delete;

private:
    sqlite3* db_;
};

}  // namespace

// A record started: the journal inserted, its tickets too, under the write lock.
struct ConversionLedger::OpenRecord {
    ReferencesUnchecked unchecked;
    WriteTransaction transaction;
    int64_t id = 0;
    std::string journal_file;  // as inserted

    explicit OpenRecord(sqlite3* db) : unchecked(db), transaction(db) {}
};

ConversionLedger::~ConversionLedger() {
    open_record_.reset();  // rolled back while the ledger is still open
    if (db_) sqlite3_close_v2(db_);
}

// Opens no transaction of its own: the caller must hold one, or a failure halfway would leave a
// journal with part of its tickets.
int64_t ConversionLedger::insert_journal(const std::string& journal_file, const std::string& export_file,
                                         const std::string& run_time,
                                         std::span<const JournalTicket> tickets) {
    Statement journal(db_, "INSERT INTO journals (journal_file, export_file, run_time) VALUES (?, ?, ?)");
    journal.bind(1, journal_file).bind(2, export_file).bind(3, run_time).run("record the journal");
    // Read before the tickets go in, since each of their inserts changes the connection's last row
    // id.
    const int64_t id = sqlite3_last_insert_rowid(db_);
    insert_tickets(db_, id, tickets);
    return id;
}

int64_t ConversionLedger::record(const std::string& journal_file, const std::string& export_file,
                                 const std::string& run_time, const std::vector<JournalTicket>& tickets) {
    const ReferencesUnchecked unchecked(db_);
    WriteTransaction transaction(db_);
    const int64_t id = insert_journal(journal_file, export_file, run_time, tickets);
    transaction.commit();
    return id;
}

void ConversionLedger::fold_within(const std::vector<PendingJournal>& pending) {
    for (const PendingJournal& journal : pending) {
        // A pending file whose removal failed after an earlier fold is folded again: once is enough.
        Statement known(db_,
                        "SELECT 1 FROM journals WHERE journal_file = ? AND export_file = ? AND run_time = ? "
                        "LIMIT 1");
        known.bind(1, journal.journal_file).bind(2, journal.export_file).bind(3, journal.run_time);
        if (known.step("record the journal")) continue;
        insert_journal(journal.journal_file, journal.export_file, journal.run_time, journal.tickets);
    }
}

void ConversionLedger::fold(const std::vector<PendingJournal>& pending) {
    if (pending.empty()) return;
    const ReferencesUnchecked unchecked(db_);
    WriteTransaction transaction(db_);
    fold_within(pending);
    transaction.commit();
    make_durable();  // before the caller removes the pending files
}

std::optional<int64_t> ConversionLedger::record_if(const std::string& journal_file,
                                                   const std::string& export_file,
                                                   const std::string& run_time,
                                                   const std::vector<JournalTicket>& tickets,
                                                   const std::function<bool(const LedgerHits&)>& accept,
                                                   const std::vector<PendingJournal>& pending) {
    if (!start_record_if(journal_file, export_file, run_time, tickets, accept, pending)) return std::nullopt;
    return finish_record(journal_file);
}

bool ConversionLedger::start_record_if(const std::string& journal_file, const std::string& export_file,
                                       const std::string& run_time, const std::vector<JournalTicket>& tickets,
                                       const std::function<bool(const LedgerHits&)>& accept,
                                       const std::vector<PendingJournal>& pending) {
    open_record_.reset();
    // The commit leaves copying the log into the file to make_durable, which does it whole.
    exec(db_, "PRAGMA wal_autocheckpoint = 0", "start recording");
    auto record = std::make_unique<OpenRecord>(db_);
    fold_within(pending);
    std::vector<std::string_view> keys;
    keys.reserve(tickets.size());
    for (const JournalTicket& t : tickets) keys.push_back(t.ticket);
    if (!accept(hits_of(keys))) {
        if (!pending.empty()) {
            record->transaction.commit();
            make_durable();  // before the pending files it holds now are removed
        }
        return false;
    }
    record->id = insert_journal(journal_file, export_file, run_time, tickets);
    record->journal_file = journal_file;
    open_record_ = std::move(record);
    return true;
}

int64_t ConversionLedger::finish_record(const std::string& journal_file) {
    if (!open_record_) throw Error("The conversion ledger has no record to finish.");
    const std::unique_ptr<OpenRecord> record = std::move(open_record_);
    if (journal_file != record->journal_file) {
        Statement name(db_, "UPDATE journals SET journal_file = ? WHERE id = ?");
        name.bind(1, journal_file).bind(2, record->id).run("record the journal");
    }
    record->transaction.commit();
    make_durable();
    return record->id;
}

// The journal takes its name only once the record is on the disk: a power cut after the rename
// must not leave a journal the ledger lost. In the write-ahead log's mode the commit is not
// synced; copying the log into the ledger file syncs the log, then the file, and leaves the
// ledger whole in its one file when closed. A reader still on the state before the commit keeps
// the copy from finishing: it is waited for as for a writer, up to the busy timeout.
void ConversionLedger::make_durable() {
    if (!wal_) return;  // the rollback journal syncs each commit
    int logged = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, &logged, &copied);
    if (rc != SQLITE_OK) fail(db_, rc, "finish recording");
    if (copied < logged) fail(db_, SQLITE_BUSY, "finish recording");
}

std::vector<RecordedTicket> ConversionLedger::find(const std::vector<std::string>& tickets) const {
    const std::vector<std::string_view> keys(tickets.begin(), tickets.end());
    return find_keys(keys);
}

std::vector<RecordedTicket> ConversionLedger::find_keys(std::span<const std::string_view> tickets) const {
    // Taken before the first query, so that the quick check and the look-up agree even while
    // another program records.
    const ReadTransaction snapshot(db_);
    if (tickets.empty() || !holds_tickets(db_)) return {};
    const TicketRows rows = look_up_tickets(db_, tickets, true);
    size_t count = 0;
    // Positions with the same same_as value share one list of rows, which is counted and returned
    // for each of them. Asking A, B, A with A in two journals and B in one gives five entries.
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
    return hits_of(tickets);
}

LedgerHits ConversionLedger::hits_of(std::span<const std::string_view> tickets) const {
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
    // The LEFT JOIN keeps journals without tickets. Counting t.ticket gives 0 for them, where
    // COUNT(*) would count the joined row of nulls as 1.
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
    // A ticket held by two journals counts once here, so the total can be lower than the sum of
    // the counts that journals() gives.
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
    // Counts the rows of the latest statement, the delete from journals, and so must be read
    // before another change. An unknown id gives 0 and the result false.
    const bool removed = sqlite3_changes(db_) > 0;
    transaction.commit();
    return removed;
}

TicketsHeldElsewhere ConversionLedger::held_elsewhere(int64_t journal_id) const {
    const ReadTransaction snapshot(db_);
    TicketsHeldElsewhere held;
    Statement count(
        db_,
        "SELECT COUNT(DISTINCT a.ticket), COUNT(DISTINCT CASE WHEN EXISTS (SELECT 1 FROM tickets b "
        "WHERE b.ticket = a.ticket AND b.journal_id <> ?1) THEN a.ticket END) "
        "FROM tickets a WHERE a.journal_id = ?1");
    count.bind(1, journal_id);
    if (count.step("look tickets up")) {
        held.of_journal = count.number(0);
        held.tickets = count.number(1);
    }
    if (held.tickets == 0) return held;
    Statement journals(
        db_,
        "SELECT j.id, j.journal_file, j.export_file, j.run_time, COUNT(DISTINCT b.ticket) "
        "FROM tickets a JOIN tickets b ON b.ticket = a.ticket AND b.journal_id <> a.journal_id "
        "JOIN journals j ON j.id = b.journal_id WHERE a.journal_id = ? "
        "GROUP BY j.id ORDER BY j.run_time, j.id");
    journals.bind(1, journal_id);
    while (journals.step("look tickets up")) {
        LedgerJournal j;
        j.id = journals.number(0);
        j.journal_file = journals.text(1);
        j.export_file = journals.text(2);
        j.run_time = journals.text(3);
        j.tickets = journals.number(4);
        held.journals.push_back(std::move(j));
    }
    return held;
}

std::filesystem::path default_ledger_path() { return get_user_data_dir() / "conversions.sqlite"; }

std::optional<std::filesystem::path> set_damaged_ledger_aside(const std::filesystem::path& file,
                                                              const std::optional<FileIdentity>& found) {
    if (found && identify_file(file) != found) return std::nullopt;
    const std::filesystem::path folder = file.parent_path();
    const std::string stamp = history_stamp(local_now());
    for (int n = 1;; ++n) {
        std::string name = std::string("conversions.damaged-").append(stamp);
        if (n > 1) name.append(1, '-').append(std::to_string(n));
        const std::filesystem::path aside = folder / (name + ".sqlite");
        std::error_code ec = rename_without_replacing(file, aside);
        // Another program that found the same file may still be closing it.
        for (int wait = 0; held_open_by_another(ec) && wait < 100; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (found && identify_file(file) != found) return std::nullopt;
            ec = rename_without_replacing(file, aside);
        }
        if (ec == std::errc::file_exists) continue;
        if (ec == std::errc::no_such_file_or_directory) return std::nullopt;  // set aside by another
        if (ec) throw std::filesystem::filesystem_error("could not rename", file, aside, ec);
        for (const char* side : {"-wal", "-shm"}) {
            std::error_code side_ec;
            const std::filesystem::path from = file.string() + side;
            if (std::filesystem::exists(from, side_ec))
                std::filesystem::rename(from, aside.string() + side, side_ec);
        }
        return aside;
    }
}

namespace {

// The damaged ledger set aside and a fresh one opened in its place; `warning` says so. When
// another program has set it aside meanwhile, the ledger it left (perhaps one it started) is
// opened instead.
std::unique_ptr<ConversionLedger> start_afresh(const std::filesystem::path& file,
                                               const LedgerDamaged& damaged, std::string& warning) {
    std::optional<std::filesystem::path> aside;
    try {
        aside = set_damaged_ledger_aside(file, damaged.found);
    } catch (const std::exception& e) {
        throw Error(std::string(damaged.what()) + "\nIt could not be set aside: " + e.what());
    }
    warning = aside ? "The conversion ledger was damaged. It was kept as " + path_to_utf8(aside->filename()) +
                          " and a new ledger was started, so tickets converted before are not recognised."
                    : "The conversion ledger was damaged. Another program set it aside and started a new "
                      "ledger, so tickets converted before are not recognised.";
    return std::make_unique<ConversionLedger>(file, ConversionLedger::Missing::Make);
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
    // The warning must come in empty, because the check below takes any text in it as a
    // replacement made while opening.
    auto ledger = open_ledger(file, warning);
    try {
        use(*ledger);
    } catch (const LedgerDamaged& damaged) {
        if (!warning.empty()) throw;  // the fresh ledger itself failed
        ledger.reset();               // closed, so that the file can be moved
        ledger = start_afresh(file, damaged, warning);
        // Runs everything in the callback again from the start, since the new ledger holds nothing
        // of the first attempt.
        use(*ledger);
    }
    return ledger;
}

void use_ledger(const std::filesystem::path& file, std::string& warning,
                const std::function<void(ConversionLedger&)>& use) {
    // The returned ledger is dropped at once, which closes the connection before this function
    // returns.
    open_and_use_ledger(file, warning, use);
}

}  // namespace tallyport
