#pragma once

#include <QString>
#include <sqlite3.h>

namespace gpc {

// SQLite as this program uses it: set up before the first database is opened (each place
// that opens one calls this first; once SQLite is in use, it changes nothing). No memory
// statistics: nothing reads them, and keeping them takes a process-wide lock on every
// allocation SQLite makes, 5% of the instructions of a posting.
inline void setUpSqlite()
{
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)done;
}

// Binds text to a statement's parameter. Text in ASCII (nearly all of it) goes in as the
// UTF-8 it already is, copied once, with no conversion inside SQLite; any other as UTF-16,
// which SQLite converts. Returns SQLite's result code.
inline int bindSqliteText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const qsizetype n = text.size();
    if (auto* bytes = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(n) + 1))) {
        const QChar* from = text.constData();
        char16_t all = 0;
        for (qsizetype i = 0; i < n; ++i) {
            all |= from[i].unicode();
            bytes[i] = char(from[i].unicode());
        }
        if (all < 0x80)
            return sqlite3_bind_text64(stmt, index, bytes, sqlite3_uint64(n), sqlite3_free, SQLITE_UTF8);
        sqlite3_free(bytes);
    }
    return sqlite3_bind_text16(stmt, index, text.utf16(), int(n * 2), SQLITE_TRANSIENT);
}

} // namespace gpc
