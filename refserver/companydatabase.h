#pragma once

#include "refserver/database.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace gpc::refserver {

// An open company database as one server object sees it: a read-write connection for
// the report and the business objects, and a separate read-only connection for the
// statements that callers send. Objects made from one application object share it.
class CompanyDatabase {
public:
    // Raises DatabaseError when the file is missing or is no company database.
    explicit CompanyDatabase(const QString& path);
    ~CompanyDatabase();

    const QString& path() const { return m_path; }
    Connection& connection() { return *m_readWrite; }

    // True when the session table names an active user.
    bool isLoggedIn();
    // Raises AutomationError when no user is logged in.
    void requireLogin(const QString& what);

    // Runs one read-only statement and returns its result as a binary data packet.
    // Anything that could change the database or the connection (a write, DDL, a
    // transaction, ATTACH, a PRAGMA other than a query, VACUUM, more than one
    // statement) is refused by the engine before it runs.
    QByteArray executeReadOnly(const QString& sql);

private:
    struct Guard;

    QString m_path;
    std::unique_ptr<Connection> m_readWrite;
    std::unique_ptr<Guard> m_guard;
    std::unique_ptr<Connection> m_readOnly; // closed before the read-write connection
};

} // namespace gpc::refserver
