#pragma once

#include <sqlite3.h>

namespace gpc {

// SQLite as this program uses it, set before the first database is opened (each place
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

} // namespace gpc
