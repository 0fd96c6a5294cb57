#pragma once

#include "server/variant.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace gpc::refserver {

// The company database refused or failed an operation; the text is SQLite's message,
// with what we were doing in front of it.
class DatabaseError : public AutomationError {
public:
    explicit DatabaseError(const QString& message, int sqliteCode = 0) : AutomationError(message), m_code(sqliteCode) {}
    // SQLite's extended result code when SQLite raised the error, else 0.
    int sqliteCode() const { return m_code; }

private:
    int m_code = 0;
};

// The connection's last error. A file that SQLite finds damaged or not a database at
// all is named in the text, since the message alone does not say which file it means.
DatabaseError lastError(sqlite3* db);

// One prepared statement. Steps raise DatabaseError with the connection's message.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const QByteArray& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    sqlite3* db() const { return m_db; }

    // Binding: indexes from 1, as SQLite counts.
    Statement& bindNull(int index);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, std::int64_t(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, const QString& text); // a null QString binds NULL
    Statement& bind(int index, const QByteArray& utf8Text);
    Statement& bind(int index, const char* utf8Text);

    // true while there is a row; false when done.
    bool step();
    // Runs a statement that returns no rows and resets it.
    void run();
    void reset(); // also clears the bindings

    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    QString text(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// One connection to a company database file.
class Connection {
public:
    enum class Mode {
        ReadWrite, // the file must exist
        ReadOnly,  // the file must exist; nothing can be written through it
        // Read-only, and the file is taken not to change while it is open: for a file
        // in a folder that cannot be written, where SQLite cannot keep the shared index
        // of its write-ahead log.
        ReadOnlyUnchanging,
        Create, // creates the file; it must not exist yet
    };

    Connection(const QString& path, Mode mode);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }

    void exec(const char* sql);
    // A statement prepared once for the life of the connection, reset before it is
    // handed out again.
    Statement& cached(const char* sql);
    std::int64_t lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;

    // Raises DatabaseError when the write-ahead log this connection writes to is no longer
    // the company's. POSIX locks belong to the process: closing any descriptor of the
    // company file in this process (a file dialog that reads the files it lists) drops
    // them all, another program may then take itself for the file's last user and delete
    // the log, and whatever is committed to it afterwards never reaches the file. A write
    // calls this before it commits; the connection is then lost (reopen it).
    void requireOwnLog();
    bool lost() const { return m_lost; }

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    QByteArray m_logPath;                                // the log's canonical path
    std::vector<int> m_logFds;                           // this process's descriptors of the log, found once
    std::vector<std::pair<quint64, quint64>> m_logFiles; // ... and the files they are (device, inode)
    bool m_lost = false;
    std::unordered_map<const char*, std::unique_ptr<Statement>> m_cache;
};

// A transaction: a write one (BEGIN IMMEDIATE), or a read over several statements that
// must agree with each other (BEGIN). Ended by commit(), or rolled back at the end of the
// scope; when an error has already made SQLite roll it back (an I/O error, say), there is
// nothing left to end, and that error is the one the caller sees.
class Transaction {
public:
    enum class Kind { Write, Read };
    explicit Transaction(Connection& connection, Kind kind = Kind::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& m_connection;
    Kind m_kind;
    bool m_open = true;
};

} // namespace gpc::refserver
