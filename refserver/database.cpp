/*
 * Wraps SQLite in three types that turn its error codes into DatabaseError exceptions. A
 * Connection opens and configures the database and keeps a cache of prepared Statements; a
 * Statement is bound, stepped and reset; a Transaction begins on construction and rolls back on
 * destruction unless commit() succeeded. Before a write transaction commits, the connection also
 * checks that the write-ahead log it holds open is still the one on disk.
 */
#include "refserver/database.h"

#include "platform/sqlite_setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gpc::refserver {

namespace {

// How long a connection waits for another writer before it reports the database busy.
constexpr int kBusyTimeoutMs = 10000;

} // namespace

// Reads the error state kept on the connection, so it must be called before another SQLite call
// replaces it.
DatabaseError lastError(sqlite3* db)
{
    const int code = sqlite3_extended_errcode(db);
    QString message = QString::fromUtf8(sqlite3_errmsg(db));
    if (message.isEmpty())
        message = QString::fromUtf8(sqlite3_errstr(code));
    const char* file = sqlite3_db_filename(db, "main");
    const QString path = QString::fromUtf8(file ? file : "");
    // The low byte of an extended code is its primary code: 267 (SQLITE_CORRUPT_VTAB) & 0xff is
    // 11, SQLITE_CORRUPT. The exception keeps the full code.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return DatabaseError(QStringLiteral("%1 is not a company database: %2").arg(path, message), code);
    case SQLITE_CORRUPT:
        return DatabaseError(
            QStringLiteral("The company database %1 is damaged (cut short or overwritten): %2").arg(path, message),
            code);
    default:
        return DatabaseError(message, code);
    }
}

// ----------------------------------------------------------------------------------------
// Statement

Statement::Statement(sqlite3* db, const QByteArray& sql) : m_db(db)
{
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) !=
        SQLITE_OK) {
        // The error is taken before the clean-up can change it. The clean-up is done here because
        // the destructor does not run after a throwing constructor.
        const DatabaseError error = lastError(db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw error;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
{
    // Leaves the source with a null handle, which its destructor can finalize without effect.
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement& Statement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

Statement& Statement::bind(int index, const QString& text)
{
    // A null string stores NULL, an empty one an empty text. The length is in bytes, two per
    // UTF-16 unit, and SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go
    // away before the step.
    if (text.isNull())
        sqlite3_bind_null(m_stmt, index);
    else
        sqlite3_bind_text16(m_stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& utf8Text)
{
    if (utf8Text.isNull())
        sqlite3_bind_null(m_stmt, index);
    else
        sqlite3_bind_text(m_stmt, index, utf8Text.constData(), int(utf8Text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, const char* utf8Text)
{
    sqlite3_bind_text(m_stmt, index, utf8Text, -1, SQLITE_TRANSIENT);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Fetched before the reset, which ends the failed execution so that the statement does not
    // stay active.
    const DatabaseError error = lastError(m_db);
    sqlite3_reset(m_stmt);
    throw error;
}

void Statement::run()
{
    // Any rows are discarded; the loop only drives the statement to its end.
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bound values. Clearing them makes a parameter that is not bound next
    // time NULL, which CompanyWriter relies on for keys left to SQLite.
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    // The text is fetched before its byte count, so that the count is that of the UTF-8 form. NULL
    // comes back as a null string, distinct from an empty one.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!data)
        return QString();
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

// ----------------------------------------------------------------------------------------
// Connection

Connection::Connection(const QString& path, Mode mode) : m_path(path)
{
    const QFileInfo info(path);
    if (mode == Mode::Create && info.exists())
        throw DatabaseError(QStringLiteral("The file %1 already exists").arg(path));
    if (mode != Mode::Create) {
        if (info.isDir())
            throw DatabaseError(QStringLiteral("The company database %1 is a folder, not a database file").arg(path));
        if (!info.exists())
            throw DatabaseError(QStringLiteral("The company database %1 does not exist").arg(path));
        if (!info.isFile())
            throw DatabaseError(
                QStringLiteral("The company database %1 is not a regular file (a device or a pipe)").arg(path));
    }

    // Without SQLite's own mutex, a connection must not be used by two threads at the same time.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    QByteArray name = path.toUtf8();
    switch (mode) {
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::ReadOnlyUnchanging:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        // With immutable=1 SQLite takes no locks and looks for no changes, so the file must not
        // change while it is open. Going through QUrl escapes characters such as ? and # in the
        // file name, which would otherwise end the path.
        name = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded() + "?immutable=1";
        break;
    case Mode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    setUpSqlite();
    const int rc = sqlite3_open_v2(name.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed. It is null only when memory ran out.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError(QStringLiteral("Cannot open the company database %1: %2").arg(path, message), rc);
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // Hardening that costs nothing: no attached databases, no writable schema, no
    // extension loading.
    sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // With these two off, a misspelt name in double quotes is an error instead of quietly becoming
    // a string.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Foreign keys are enforced per connection, and the setting is ignored inside a transaction,
    // so it is made here, before one can begin.
    if (mode == Mode::ReadWrite || mode == Mode::Create)
        exec("PRAGMA foreign_keys = ON");
}

Connection::~Connection()
{
    // The cached statements belong to this database handle and are finalized before it is closed.
    m_cache.clear();
    sqlite3_close_v2(m_db);
}

void Connection::exec(const char* sql)
{
    // Runs several statements separated by semicolons and stops at the first that fails.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw lastError(m_db);
}

// The same text gives the same Statement, so a caller must finish with one before asking for it
// again. The entries are held by pointer, so a reference stays valid as the cache grows.
Statement& Connection::cached(const char* sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end())
        it = m_cache.emplace(sql, std::make_unique<Statement>(m_db, QByteArray(sql))).first;
    else
        it->second->reset();
    return *it->second;
}

std::int64_t Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const
{
    return sqlite3_changes(m_db);
}

// Raises DatabaseError when the log this connection has open was deleted or replaced on disk,
// since commits written to it would be lost to everybody else.
void Connection::requireOwnLog()
{
    auto lostLog = [&] {
        m_lost = true;
        return DatabaseError(QStringLiteral("the company file was opened and closed elsewhere in this program; nothing "
                                            "more was written; list again"));
    };
    // Once lost, always lost: this connection refuses every later check too.
    if (m_lost)
        throw lostLog();
    if (m_logPath.isEmpty()) {
        // Symbolic links are resolved, because the names read from /proc below are resolved ones.
        const QString canonical = QFileInfo(m_path).canonicalFilePath();
        if (canonical.isEmpty())
            return;
        m_logPath = QFile::encodeName(canonical) + "-wal";
    }
    auto fileOf = [](const struct stat& st) { return std::pair<quint64, quint64>(st.st_dev, st.st_ino); };
    // The descriptors are looked for once: the log stays open as long as the connection.
    bool known = !m_logFds.empty();
    // A descriptor number can be closed and given to another file, so device and inode are
    // compared with those noted earlier. A mismatch starts a new search.
    for (std::size_t i = 0; known && i < m_logFds.size(); ++i) {
        struct stat st;
        known = ::fstat(m_logFds[i], &st) == 0 && fileOf(st) == m_logFiles[i];
    }
    if (!known) {
        m_logFds.clear();
        m_logFiles.clear();
        QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& name : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
            char target[4096];
            const QByteArray link = QFile::encodeName(fds.filePath(name));
            const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            // readlink adds no terminator, hence the explicit length. Linux appends " (deleted)"
            // to the name of a removed file that is still open.
            const QByteArray t(target, n);
            struct stat st;
            if ((t == m_logPath || t == m_logPath + " (deleted)") && ::fstat(name.toInt(), &st) == 0) {
                m_logFds.push_back(name.toInt());
                m_logFiles.push_back(fileOf(st));
            }
        }
    }
    if (m_logFds.empty())
        return; // no log open yet: nothing written to one
    struct stat onDisk;
    const bool there = ::stat(m_logPath.constData(), &onDisk) == 0;
    for (std::size_t i = 0; i < m_logFds.size(); ++i) {
        struct stat own;
        // The log is lost if its descriptor is dead, its last link is gone, nothing stands at its
        // path, or another file does.
        if (::fstat(m_logFds[i], &own) != 0 || own.st_nlink == 0 || !there || fileOf(onDisk) != m_logFiles[i])
            throw lostLog();
    }
}

bool Connection::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

// ----------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Connection& connection, Kind kind) : m_connection(connection), m_kind(kind)
{
    // A write transaction takes the write lock at once, waiting up to the busy timeout, instead of
    // failing later at its first write.
    m_connection.cached(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN").run();
}

Transaction::~Transaction()
{
    // SQLite rolls back by itself after some errors, so the state is asked first. The plain call
    // is used because exec() could throw from a destructor.
    if (m_open && m_connection.inTransaction())
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    if (m_kind == Kind::Write)
        m_connection.requireOwnLog(); // else the scope's end rolls the writes back
    m_connection.cached("COMMIT").run();
    // Reached only if COMMIT succeeded; otherwise the destructor still rolls back.
    m_open = false;
}

} // namespace gpc::refserver
