#include "refserver/companydatabase.h"

#include "refserver/queryresult.h"
#include "refserver/schema.h"

#include <QSet>
#include <sqlite3.h>

namespace gpc::refserver {

namespace {

const QString kRefused = QStringLiteral("DBManager.Execute runs read-only statements only: %1 is refused");

// Pragmas that only report: allowed with or without an argument (the argument names
// a table or an index).
const QSet<QString>& queryPragmas()
{
    static const QSet<QString> names = {
        "table_info",       "table_xinfo",     "table_list",   "index_list",      "index_info",
        "index_xinfo",      "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check",
        "collation_list",   "function_list",   "module_list",  "pragma_list",     "database_list",
        "compile_options",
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

// The authorizer's state: the first refusal of the statement being prepared.
struct CompanyDatabase::Guard {
    QString refusal;

    static int authorize(void* self, int action, const char* a, const char* b, const char*, const char*)
    {
        auto* guard = static_cast<Guard*>(self);
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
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
    m_readWrite = std::make_unique<Connection>(path, Connection::Mode::ReadWrite);
    checkCompanyDatabase(*m_readWrite);
    // Every saved document is on disk when Save returns: WAL with a synced commit. A
    // site that prefers speed to surviving a power cut may ask for NORMAL (commits stay
    // atomic and survive a crash of the program; the last ones may be lost with power).
    const QString synchronous = qEnvironmentVariable("CORLEX_SQLITE_SYNCHRONOUS", QStringLiteral("FULL")).toUpper();
    if (synchronous != QLatin1String("FULL") && synchronous != QLatin1String("EXTRA") &&
        synchronous != QLatin1String("NORMAL"))
        throw DatabaseError(
            QStringLiteral("CORLEX_SQLITE_SYNCHRONOUS is \"%1\"; use FULL, EXTRA or NORMAL").arg(synchronous));
    m_readWrite->exec("PRAGMA journal_mode = WAL");
    m_readWrite->exec(QStringLiteral("PRAGMA synchronous = %1").arg(synchronous).toLatin1().constData());
    // Documents read a few pages each: a page cache serves them. Reports read every row:
    // their connection maps the file rather than copy each page in (one mapping only, so
    // that the file is not resident twice).
    m_readWrite->exec("PRAGMA cache_size = -16384");
    m_readOnly = std::make_unique<Connection>(path, Connection::Mode::ReadOnly);
    m_readOnly->exec("PRAGMA mmap_size = 268435456");
    registerSqlFunctions(*m_readOnly);
    m_guard = std::make_unique<Guard>();
    sqlite3_set_authorizer(m_readOnly->handle(), &Guard::authorize, m_guard.get());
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

void CompanyDatabase::requireLogin(const QString& what)
{
    if (!isLoggedIn())
        throw AutomationError(QStringLiteral("%1: no user is logged in to the company %2").arg(what, m_path));
}

QByteArray CompanyDatabase::executeReadOnly(const QString& sql)
{
    requireLogin(QStringLiteral("DBManager.Execute"));
    sqlite3* db = m_readOnly->handle();
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    sqlite3_stmt* raw = nullptr;
    m_guard->refusal.clear();
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, &tail);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK) {
        if (!m_guard->refusal.isEmpty())
            throw AutomationError(m_guard->refusal);
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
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

    DataSet::Table table = readResult(stmt.get());
    spellAsSelected(table, sql);
    return tableToPacket(table, PacketFormat::Binary);
}

} // namespace gpc::refserver
