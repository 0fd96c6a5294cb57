#include "refserver/companydatabase.h"

#include "refserver/queryresult.h"
#include "refserver/schema.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace gpc::refserver {

namespace {

const QString kRefused = QStringLiteral("DBManager.Execute runs read-only statements only: %1 is refused");

// How long a caller's statement may run unless CORLEX_SQL_TIMEOUT says otherwise, and
// how many virtual-machine steps pass between two looks at the clock.
constexpr qint64 kDefaultSqlTimeoutMs = 30000;
constexpr int kStepsBetweenClockChecks = 10000;

QString synchronousSetting()
{
    const QString synchronous = qEnvironmentVariable("CORLEX_SQLITE_SYNCHRONOUS", QStringLiteral("FULL")).toUpper();
    if (synchronous != QLatin1String("FULL") && synchronous != QLatin1String("EXTRA") &&
        synchronous != QLatin1String("NORMAL"))
        throw DatabaseError(
            QStringLiteral("CORLEX_SQLITE_SYNCHRONOUS is \"%1\"; use FULL, EXTRA or NORMAL").arg(synchronous));
    return synchronous;
}

// CORLEX_SQL_TIMEOUT in milliseconds; 0 for no limit.
qint64 sqlTimeoutSetting()
{
    const QString text = qEnvironmentVariable("CORLEX_SQL_TIMEOUT").trimmed();
    if (text.isEmpty())
        return kDefaultSqlTimeoutMs;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9)
        throw DatabaseError(QStringLiteral("CORLEX_SQL_TIMEOUT is \"%1\"; give the seconds a statement may run "
                                           "(for example 30), or 0 for no limit")
                                .arg(text));
    if (seconds == 0)
        return 0;
    return std::max<qint64>(1, std::llround(seconds * 1000));
}

// Why the user cannot write the company, as the file's and the folder's permissions say;
// empty when they allow it.
QString unwritableReason(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return QString(); // the connection says what is wrong with it
    if (!file.isWritable())
        return QStringLiteral("the file is read-only");
    const QFileInfo folder(file.absolutePath());
    if (!folder.isWritable())
        return QStringLiteral("its folder %1 cannot be written").arg(folder.filePath());
    return QString();
}

// SQLite could not write the file, or could not make the files it keeps beside it.
bool cannotWrite(int sqliteCode)
{
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

// A read-only connection that reads the company as it stands.
std::unique_ptr<Connection> openForReading(const QString& path)
{
    try {
        auto connection = std::make_unique<Connection>(path, Connection::Mode::ReadOnly);
        checkCompanyDatabase(*connection);
        return connection;
    } catch (const DatabaseError& e) {
        if (!cannotWrite(e.sqliteCode()))
            throw;
    }
    // SQLite keeps the index of the write-ahead log in a file beside the company, which
    // it cannot make in a folder that cannot be written. With no log waiting, the file
    // alone holds the whole company and is read as it stands; a change made meanwhile
    // by someone who can write the folder is not seen until the company is opened again.
    const QString wal = path + QStringLiteral("-wal");
    if (QFileInfo(wal).size() > 0)
        throw DatabaseError(QStringLiteral("The company database %1 cannot be read from here: its folder cannot be "
                                           "written and changes still wait in %2; open it once where the folder "
                                           "can be written")
                                .arg(path, wal));
    auto connection = std::make_unique<Connection>(path, Connection::Mode::ReadOnlyUnchanging);
    checkCompanyDatabase(*connection);
    return connection;
}

// Pragmas that only report: allowed with or without an argument (the argument names
// a table or an index).
const QSet<QString>& queryPragmas()
{
    static const QSet<QString> names = {
        "table_info",      "table_xinfo", "table_list",       "index_list",
        "index_info",      "index_xinfo", "foreign_key_list", "foreign_key_check",
        "integrity_check", "quick_check", "collation_list",   "function_list",
        "module_list",     "pragma_list", "database_list",    "compile_options",
    };
    return names;
}

// Pragmas that read a setting without an argument and change it with one: allowed
// only without.
const QSet<QString>& settingPragmas()
{
    static const QSet<QString> names = {
        "application_id", "user_version", "schema_version", "data_version", "encoding",
        "page_size",      "page_count",   "freelist_count", "foreign_keys", "auto_vacuum",
    };
    return names;
}

QString actionName(int action, const char* a)
{
    switch (action) {
    case SQLITE_INSERT:
        return QStringLiteral("INSERT");
    case SQLITE_UPDATE:
        return QStringLiteral("UPDATE");
    case SQLITE_DELETE:
        return QStringLiteral("DELETE");
    case SQLITE_ATTACH:
        return QStringLiteral("ATTACH");
    case SQLITE_DETACH:
        return QStringLiteral("DETACH");
    case SQLITE_TRANSACTION:
        return QStringLiteral("%1 (a transaction)").arg(QString::fromUtf8(a ? a : ""));
    case SQLITE_SAVEPOINT:
        return QStringLiteral("SAVEPOINT");
    case SQLITE_REINDEX:
        return QStringLiteral("REINDEX");
    case SQLITE_ANALYZE:
        return QStringLiteral("ANALYZE");
    case SQLITE_ALTER_TABLE:
        return QStringLiteral("ALTER TABLE");
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
        return QStringLiteral("CREATE");
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
        return QStringLiteral("DROP");
    default:
        return QStringLiteral("this statement");
    }
}

// The identifiers of an SQL text as written (quoted ones without their quotes), leaving
// out string literals and comments.
QStringList identifiers(const QString& sql)
{
    QStringList out;
    const qsizetype n = sql.size();
    auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            for (++i; i < n; ++i) {
                if (sql[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && sql[i + 1] == QLatin1Char('\'')) {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            out.append(sql.mid(i + 1, (end < 0 ? n : end) - i - 1));
            i = end < 0 ? n : end + 1;
        } else if (isIdent(c)) {
            const qsizetype start = i;
            while (i < n && isIdent(sql[i]))
                ++i;
            out.append(sql.mid(start, i - start));
        } else {
            ++i;
        }
    }
    return out;
}

// SQLite names a plain column after the table's declaration ("Category" for "SELECT
// CATEGORY ..."); callers expect the spelling they selected. A name that the text holds
// as it is (an alias, or the same spelling) stays; one that it holds in another case
// takes the text's first spelling.
void spellAsSelected(DataSet::Table& table, const QString& sql)
{
    const QStringList words = identifiers(sql);
    for (FieldDef& def : table.defs) {
        if (words.contains(def.name))
            continue;
        for (const QString& word : words) {
            if (word.compare(def.name, Qt::CaseInsensitive) == 0) {
                def.name = word;
                break;
            }
        }
    }
}

} // namespace

// The state of the statement being run: the authorizer's first refusal, and when the
// statement has to stop.
struct CompanyDatabase::Guard {
    QString refusal;
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    bool stopped = false;

    static int progress(void* self)
    {
        auto* guard = static_cast<Guard*>(self);
        if (!guard->deadline.hasExpired())
            return 0;
        guard->stopped = true;
        return 1;
    }

    static int authorize(void* self, int action, const char* a, const char* b, const char*, const char*)
    {
        auto* guard = static_cast<Guard*>(self);
        switch (action) {
        case SQLITE_FUNCTION:
            // fts3_tokenizer(name) answers with the address of the tokenizer in the
            // server's memory.
            if (QByteArray(b ? b : "").compare("fts3_tokenizer", Qt::CaseInsensitive) == 0) {
                if (guard->refusal.isEmpty())
                    guard->refusal = kRefused.arg(QStringLiteral("the function fts3_tokenizer"));
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_PRAGMA: {
            const QString name = QString::fromUtf8(a ? a : "").toLower();
            if (queryPragmas().contains(name) || (settingPragmas().contains(name) && !b))
                return SQLITE_OK;
            if (guard->refusal.isEmpty())
                guard->refusal = kRefused.arg(b ? QStringLiteral("PRAGMA %1 = %2").arg(name, QString::fromUtf8(b))
                                                : QStringLiteral("PRAGMA %1").arg(name));
            return SQLITE_DENY;
        }
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            // The engine reports its own use of the schema table this way (reading a
            // pragma table, preparing DDL); DDL itself is refused by its own action
            // code below, and any write by the read-only check after preparing.
            if (QByteArray(a ? a : "").startsWith("sqlite_"))
                return SQLITE_OK;
            if (guard->refusal.isEmpty())
                guard->refusal = kRefused.arg(actionName(action, a));
            return SQLITE_DENY;
        default:
            if (guard->refusal.isEmpty())
                guard->refusal = kRefused.arg(actionName(action, a));
            return SQLITE_DENY;
        }
    }
};

CompanyDatabase::CompanyDatabase(const QString& path) : m_path(path)
{
    // Every saved document is on disk when Save returns: WAL with a synced commit. A
    // site that prefers speed to surviving a power cut may ask for NORMAL (commits stay
    // atomic and survive a crash of the program; the last ones may be lost with power).
    m_synchronous = synchronousSetting();
    m_sqlTimeoutMs = sqlTimeoutSetting();
    m_guard = std::make_unique<Guard>();
    openConnections();
}

void CompanyDatabase::openConnections()
{
    const QString& path = m_path;
    m_readOnly.reset();
    m_readWrite.reset();
    m_readOnlyReason = unwritableReason(path);
    if (m_readOnlyReason.isEmpty()) {
        try {
            m_readWrite = std::make_unique<Connection>(path, Connection::Mode::ReadWrite);
            checkCompanyDatabase(*m_readWrite);
            m_readWrite->exec("PRAGMA journal_mode = WAL");
            m_readWrite->exec(QStringLiteral("PRAGMA synchronous = %1").arg(m_synchronous).toLatin1().constData());
        } catch (const DatabaseError& e) {
            // Permissions allowed writing, yet the file system did not (a read-only
            // mount, an immutable file or folder).
            if (!cannotWrite(e.sqliteCode()))
                throw;
            m_readWrite.reset();
            m_readOnlyReason = QStringLiteral("the file or its folder cannot be written (%1)").arg(e.message());
        }
    }
    if (m_readOnlyReason.isEmpty()) {
        m_readOnly = std::make_unique<Connection>(path, Connection::Mode::ReadOnly);
    } else {
        m_readWrite = openForReading(path);
        m_readOnly = openForReading(path);
    }
    // Documents read a few pages each: a page cache serves them. The stock item report,
    // which reads every row, maps the file while it runs (see StockItemReport).
    m_readWrite->exec("PRAGMA cache_size = -16384");
    registerSqlFunctions(*m_readOnly);
    sqlite3_set_authorizer(m_readOnly->handle(), &Guard::authorize, m_guard.get());
    if (m_sqlTimeoutMs > 0)
        sqlite3_progress_handler(m_readOnly->handle(), kStepsBetweenClockChecks, &Guard::progress, m_guard.get());
}

Connection& CompanyDatabase::connection()
{
    // A write found the log lost: the next operation works on the file as it is now.
    if (m_readWrite->lost())
        openConnections();
    return *m_readWrite;
}

CompanyDatabase::~CompanyDatabase()
{
    m_readOnly.reset();
    m_readWrite.reset();
}

bool CompanyDatabase::isLoggedIn()
{
    Statement& st = m_readWrite->cached("SELECT 1 FROM SY_SESSION S JOIN SY_USER U ON U.Code = S.LoginUser "
                                        "WHERE U.IsActive = 'T'");
    const bool in = st.step();
    st.reset();
    return in;
}

void CompanyDatabase::requireWritable(const QString& what) const
{
    if (!m_readOnlyReason.isEmpty())
        throw AutomationError(QStringLiteral("%1: the company database %2 is open for reading only, so nothing can be "
                                             "saved: %3")
                                  .arg(what, m_path, m_readOnlyReason));
}

void CompanyDatabase::requireLogin(const QString& what)
{
    if (!isLoggedIn())
        throw AutomationError(QStringLiteral("%1: no user is logged in to the company %2").arg(what, m_path));
}

void CompanyDatabase::setSaveFault(int n)
{
    if (n == m_failAtSave)
        return;
    m_failAtSave = n;
    m_saves = 0;
}

bool CompanyDatabase::saveFaultDue()
{
    return m_failAtSave > 0 && ++m_saves == m_failAtSave;
}

QByteArray CompanyDatabase::executeReadOnly(const QString& sql)
{
    if (m_readWrite->lost())
        openConnections();
    requireLogin(QStringLiteral("DBManager.Execute"));
    sqlite3* db = m_readOnly->handle();
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    sqlite3_stmt* raw = nullptr;
    m_guard->refusal.clear();
    m_guard->stopped = false;
    m_guard->deadline = m_sqlTimeoutMs > 0 ? QDeadlineTimer(m_sqlTimeoutMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, &tail);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK) {
        if (!m_guard->refusal.isEmpty())
            throw AutomationError(m_guard->refusal);
        throw lastError(db);
    }
    if (!stmt)
        throw AutomationError(QStringLiteral("DBManager.Execute: the SQL text holds no statement"));

    // Whatever follows the first statement must be blanks or comments.
    if (tail && *tail) {
        sqlite3_stmt* next = nullptr;
        const int nextRc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
        const bool another = nextRc != SQLITE_OK || next != nullptr;
        sqlite3_finalize(next);
        if (another)
            throw AutomationError(QStringLiteral("DBManager.Execute runs one statement at a time: the SQL text holds "
                                                 "more than one"));
    }
    if (!sqlite3_stmt_readonly(stmt.get()))
        throw AutomationError(kRefused.arg(QStringLiteral("a statement that writes")));
    if (sqlite3_column_count(stmt.get()) == 0)
        throw AutomationError(QStringLiteral("DBManager.Execute: the statement returns no columns"));

    DataSet::Table table;
    try {
        table = readResult(stmt.get());
    } catch (const DatabaseError&) {
        if (m_guard->stopped)
            throw AutomationError(QStringLiteral("DBManager.Execute: the statement was stopped after %1 s, the longest "
                                                 "a statement may run (CORLEX_SQL_TIMEOUT)")
                                      .arg(double(m_sqlTimeoutMs) / 1000));
        // Some refusals come only when the statement runs (a pragma read as a table).
        if (!m_guard->refusal.isEmpty())
            throw AutomationError(m_guard->refusal);
        throw;
    }
    spellAsSelected(table, sql);
    return tableToPacket(table, PacketFormat::Binary);
}

bool CompanyDatabase::hasColumn(const QString& table, const QString& column)
{
    Statement st(connection().handle(),
                 QStringLiteral("SELECT 1 FROM pragma_table_info('%1') WHERE name = ?1").arg(table).toUtf8());
    st.bind(1, column);
    return st.step();
}

} // namespace gpc::refserver
