/*
 * Turns SQLite's result codes into exceptions with a message for the user. Failed calls go through
 * fail, which has failure_text choose the wording and throws LedgerDamaged for a damaged file,
 * Error for the rest, so that callers can tell the two apart.
 */
#include "data/ledger_sql.h"

#include <cerrno>

#include "data/conversion_ledger.h"

namespace tallyport::ledger_sql {

bool is_damage(int code) {
    // The low byte holds the primary code: SQLITE_CORRUPT_INDEX, 779, gives 11, which is
    // SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string failure_text(int code, int system_error, const std::string& sqlite_text) {
    const int primary = code & 0xFF;
    const bool no_room = primary == SQLITE_FULL || system_error == ENOSPC
#ifdef EDQUOT
                         || system_error == EDQUOT
#endif
        ;
    const bool not_writable = primary == SQLITE_READONLY || primary == SQLITE_PERM ||
                              system_error == EACCES || system_error == EPERM || system_error == EROFS;
    std::string text;
    // The order matters: specific causes come before general codes, so SQLITE_CANTOPEN with EACCES
    // is reported as missing permission, not as a missing folder.
    if (is_damage(code))
        text = "The conversion ledger is damaged.";
    else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        text =
            "The conversion ledger is in use by another program and did not become free in time. Wait for "
            "other "
            "conversions to finish (or close a backup or sync program that holds the file) and try again.";
    else if (no_room)
        text = "There is no room left on the disk that holds the conversion ledger.";
    else if (not_writable)
        text =
            "The conversion ledger cannot be changed: the file or its folder is read-only, or you do not "
            "have "
            "permission to write there.";
    else if (primary == SQLITE_CANTOPEN)
        text = "The conversion ledger could not be opened: its folder may be missing or out of reach.";
    else if (primary == SQLITE_IOERR)
        text =
            "The conversion ledger could not be read or written: the disk or the network reported an error.";
    else
        text = "The conversion ledger could not be used.";
    if (!sqlite_text.empty()) text += " (" + sqlite_text + ")";
    return text;
}

// What was being done is SQLite's concern, not the user's: the message says what is wrong.
[[noreturn]] void fail(sqlite3* db, int code, const std::string& /*doing*/) {
    const int system_error = db ? sqlite3_system_errno(db) : 0;
    // The text is copied before the throw, because a rollback during unwinding uses the same
    // connection and can replace its message. Without a connection only the code's general text is
    // available.
    const std::string message =
        failure_text(code, system_error, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    if (is_damage(code)) throw LedgerDamaged(message);
    throw Error(message);
}

void exec(sqlite3* db, const char* sql, const std::string& doing) {
    // Any rows are discarded, and the error text is left with the connection, where fail reads it.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, doing);
}

}  // namespace tallyport::ledger_sql
