/*
 * Runs plain SQL and turns SQLite's failure codes into exceptions, with damage to the file kept
 * apart as its own type.
 */
#include "data/ledger_sql.h"

#include "data/conversion_ledger.h"

namespace tallyport::ledger_sql {

bool is_damage(int code) {
    // Extended codes hold the primary code in their low byte: 267 & 0xFF is 11, SQLITE_CORRUPT.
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

}  // namespace tallyport::ledger_sql
