#pragma once
// The conversion ledger's SQL: statements, transactions and the errors they raise, one rule for
// what counts as a damaged file.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyport::ledger_sql {

// SQLite's codes for a file that is no database or a damaged one.
bool is_damage(int code);
// The message of a failed call in the user's words: the ledger in use by another program, no
// room on the disk, the folder not writable, damaged; SQLite's own text (`sqlite_text`) and
// the system's error number (`system_error`, 0 when none) only refine it, the first in
// parentheses.
std::string failure_text(int code, int system_error, const std::string& sqlite_text);
// Throws the Error of a failed call (LedgerDamaged for damage) with that message.
[[noreturn]] void fail(sqlite3* db, int code, const std::string& doing);
void exec(sqlite3* db, const char* sql, const std::string& doing);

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
    Statement& bind(int at, std::string_view text) {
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
    // Valid until the next step or reset.
    std::string_view text_view(int column) const {
        const auto* bytes = sqlite3_column_text(stmt_, column);
        return bytes ? std::string_view(reinterpret_cast<const char*>(bytes),
                                        size_t(sqlite3_column_bytes(stmt_, column)))
                     : std::string_view();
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

}  // namespace tallyport::ledger_sql
