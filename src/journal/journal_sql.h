#pragma once

#include "journal/journal_store.h"
#include "platform/sqlite_setup.h"

#include <sqlite3.h>

namespace gpc::journal_sql {

// What the user reads when the journal cannot be used: the file, and SQLite's reason.
inline QString failure(sqlite3* db, const char* why)
{
    const char* file = sqlite3_db_filename(db, "main");
    return QStringLiteral("The posting journal \"%1\" could not be used: %2")
        .arg(QString::fromUtf8(file ? file : ""), QString::fromUtf8(why));
}

// A prepared statement of the journal, finalised with the object.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, qint64 v)
    {
        check(sqlite3_bind_int64(m_st, i, v));
        return *this;
    }
    Statement& bind(int i, int v) { return bind(i, qint64(v)); }
    Statement& bind(int i, const QString& v)
    {
        check(bindSqliteText(m_st, i, v));
        return *this;
    }
    Statement& bind(int i, const JournalText& v)
    {
        if (v)
            return bind(i, *v);
        check(sqlite3_bind_null(m_st, i));
        return *this;
    }
    Statement& bind(int i, const std::optional<qint64>& v)
    {
        if (v)
            return bind(i, *v);
        check(sqlite3_bind_null(m_st, i));
        return *this;
    }
    // Text as UTF-8 bytes that stay where they are until the statement has run.
    Statement& bindKept(int i, const char* bytes, qsizetype n)
    {
        check(sqlite3_bind_text64(m_st, i, n ? bytes : "", sqlite3_uint64(n), SQLITE_STATIC, SQLITE_UTF8));
        return *this;
    }
    Statement& bind(int i, const QByteArray& blob)
    {
        check(sqlite3_bind_blob64(m_st, i, blob.constData(), sqlite3_uint64(blob.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // A blob that stays where it is until the statement has run.
    Statement& bindKeptBlob(int i, const QByteArray& blob)
    {
        check(sqlite3_bind_blob64(m_st, i, blob.isEmpty() ? "" : blob.constData(), sqlite3_uint64(blob.size()),
                                  SQLITE_STATIC));
        return *this;
    }
    Statement& bindNull(int i)
    {
        check(sqlite3_bind_null(m_st, i));
        return *this;
    }

    // True while there is a row.
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    void run()
    {
        step();
        reset();
    }
    // Ready for the next run, with the bindings kept (for callers that bind them all).
    void rewind() { sqlite3_reset(m_st); }
    void reset()
    {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }

    bool isNull(int c) const { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }
    qint64 int64(int c) const { return sqlite3_column_int64(m_st, c); }
    QString text(int c) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st, c));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_st, c)) : QString();
    }
    JournalText optionalText(int c) const
    {
        if (isNull(c))
            return std::nullopt;
        return text(c);
    }
    QByteArray blob(int c) const
    {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(m_st, c));
        return p ? QByteArray(p, sqlite3_column_bytes(m_st, c)) : QByteArray();
    }
    std::optional<qint64> optionalInt(int c) const
    {
        if (isNull(c))
            return std::nullopt;
        return int64(c);
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail() { throw JournalError(failure(m_db, sqlite3_errmsg(m_db))); }

    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

// As exec, waiting up to ten seconds while another program holds the lock (statements SQLite
// runs without its busy handler when that could deadlock: a change of the journal mode,
// the first write of a database that another program is setting up).
void execWaiting(sqlite3* db, const char* sql);

inline void exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = failure(db, message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw JournalError(text);
    }
}

inline void execWaiting(sqlite3* db, const char* sql)
{
    for (int waited = 0;; waited += 10) {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return;
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
            break;
        if (waited >= 10000)
            break;
        sqlite3_sleep(10);
    }
    exec(db, sql); // once more, for its error
}

} // namespace gpc::journal_sql
