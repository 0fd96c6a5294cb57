#pragma once

#include "platform/sqlite_setup.h"

#include <gtest/gtest.h>
#include <memory>

namespace gpc::test {

// "SELECT ?1" on a database in memory: a value bound to it reads back as SQLite stored it.
class SqliteSelect {
public:
    SqliteSelect()
    {
        setUpSqlite();
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        m_db.reset(db);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT ?1", -1, &st, nullptr), SQLITE_OK);
        m_st.reset(st);
    }
    // Ready for a new value at parameter 1.
    sqlite3_stmt* fresh()
    {
        sqlite3_reset(m_st.get());
        return m_st.get();
    }
    // Runs it: the value stands in column 0.
    void step() { EXPECT_EQ(sqlite3_step(m_st.get()), SQLITE_ROW); }

private:
    // The statement goes before the database.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> m_db{nullptr, &sqlite3_close};
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> m_st{nullptr, &sqlite3_finalize};
};

} // namespace gpc::test
