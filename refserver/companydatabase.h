#pragma once

#include "refserver/database.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace gpc::refserver {

// An open company database as one server object sees it: a read-write connection for
// the report and the business objects, and a separate read-only connection for the
// statements that callers send. Objects made from one application object share it.
//
// A company whose file or folder cannot be written is opened for reading only: it lists
// and answers statements as any other, and refuses to save (requireWritable).
class CompanyDatabase {
public:
    // Raises DatabaseError when the file is missing or is no company database, or when
    // a setting (CORLEX_SQLITE_SYNCHRONOUS, CORLEX_SQL_TIMEOUT) holds a wrong value.
    explicit CompanyDatabase(const QString& path);
    ~CompanyDatabase();

    const QString& path() const { return m_path; }
    // The read-write connection; opened again when a write found its log lost.
    Connection& connection();
    // Whether a table has a column: a company written by an older server lacks the ones
    // added since (a unit's barcode, a supplier row's item code).
    bool hasColumn(const QString& table, const QString& column);

    // Why nothing can be saved in this company (empty when it can).
    const QString& readOnlyReason() const { return m_readOnlyReason; }
    // Raises AutomationError, saying why, when nothing can be saved.
    void requireWritable(const QString& what) const;

    // True when the session table names an active user.
    bool isLoggedIn();
    // Raises AutomationError when no user is logged in.
    void requireLogin(const QString& what);

    // Runs one read-only statement and returns its result as a binary data packet.
    // Anything that could change the database or the connection (a write, DDL, a
    // transaction, ATTACH, a PRAGMA other than a query, VACUUM, more than one
    // statement) is refused by the engine before it runs, and so is a function that
    // would show the server's memory addresses. A statement that runs longer than
    // CORLEX_SQL_TIMEOUT seconds (default 30; 0 for no limit) is stopped.
    QByteArray executeReadOnly(const QString& sql);

    // Test hook CORLEX_REFSERVER_FAIL_SAVE=N, read whenever a business object is made:
    // whether this save, counted over every document of this application object since N
    // was last set, is the N-th.
    void setSaveFault(int n);
    bool saveFaultDue();
    int saveFaultAt() const { return m_failAtSave; }

private:
    struct Guard;
    void openConnections();

    QString m_path;
    QString m_readOnlyReason;
    qint64 m_sqlTimeoutMs = 0; // 0: no limit
    QString m_synchronous;
    std::unique_ptr<Connection> m_readWrite;
    std::unique_ptr<Guard> m_guard;
    std::unique_ptr<Connection> m_readOnly; // closed before the read-write connection
    int m_failAtSave = 0;
    int m_saves = 0;
};

} // namespace gpc::refserver
