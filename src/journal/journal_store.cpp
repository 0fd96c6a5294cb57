#include "journal/journal_store.h"

#include "journal/journal_sql.h"
#include "platform/sqlite_setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <signal.h>

namespace gpc {

using journal_sql::Statement;

namespace {

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS runs (
  run INTEGER PRIMARY KEY AUTOINCREMENT,
  started TEXT NOT NULL,
  finished TEXT,
  user TEXT NOT NULL DEFAULT '',
  company_id TEXT NOT NULL DEFAULT '',
  company_name TEXT NOT NULL DEFAULT '',
  window TEXT NOT NULL,
  fields TEXT NOT NULL DEFAULT '',
  reverts INTEGER REFERENCES runs(run),
  state TEXT NOT NULL CHECK (state IN ('running', 'complete', 'stopped')),
  error TEXT,
  pid INTEGER,
  host TEXT,
  items_written INTEGER NOT NULL DEFAULT 0,
  values_written INTEGER NOT NULL DEFAULT 0,
  items_skipped INTEGER NOT NULL DEFAULT 0,
  values_skipped INTEGER NOT NULL DEFAULT 0,
  conflicts INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS runs_reverts ON runs (reverts);
CREATE TABLE IF NOT EXISTS items (
  run INTEGER NOT NULL REFERENCES runs(run),
  seq INTEGER NOT NULL,
  code TEXT NOT NULL,
  doc_key INTEGER,
  -- Comparisons rather than IN: SQLite makes a temporary table for an IN list of four on
  -- every insert and update of a row. Journals made before keep the IN form.
  state TEXT NOT NULL CHECK (state = 'saving' OR state = 'saved' OR state = 'failed' OR state = 'skipped'),
  reason TEXT,
  PRIMARY KEY (run, seq)
) WITHOUT ROWID;
-- With rowids: its rows carry whole notes, and a table without them keeps each row in
-- the nodes of its key's tree, which every insert then reads. Journals made while it had
-- none keep that layout; the statements are the same for both.
CREATE TABLE IF NOT EXISTS run_values (
  run INTEGER NOT NULL,
  item INTEGER NOT NULL,
  n INTEGER NOT NULL,
  dtl_key INTEGER,
  row TEXT NOT NULL DEFAULT '',
  field TEXT NOT NULL,
  old TEXT,
  new TEXT,
  PRIMARY KEY (run, item, n),
  FOREIGN KEY (run, item) REFERENCES items(run, seq)
);
CREATE TABLE IF NOT EXISTS conflicts (
  run INTEGER NOT NULL REFERENCES runs(run),
  n INTEGER NOT NULL,
  code TEXT NOT NULL,
  dtl_key INTEGER,
  row TEXT NOT NULL DEFAULT '',
  field TEXT NOT NULL,
  written TEXT,
  server TEXT,
  reason TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (run, n)
) WITHOUT ROWID;
PRAGMA user_version = 1;
)sql";

QString configured()
{
    const QString fromEnv = qEnvironmentVariable("CORLEX_JOURNAL").trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    // The same file and key form as CORLEX_BIZAPP.
    const QString file = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                             .filePath(QStringLiteral("corlex-price-change/corlex.conf"));
    if (!QFile::exists(file))
        return QString();
    return QSettings(file, QSettings::IniFormat).value(QStringLiteral("CORLEX_JOURNAL")).toString().trimmed();
}

bool processAlive(qint64 pid, const QString& host)
{
    if (pid <= 0 || host != QSysInfo::machineHostName())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

QString JournalRun::stateText() const
{
    if (revertedBy != 0)
        return revertClean ? QStringLiteral("reverted") : QStringLiteral("partly reverted");
    if (stored == QLatin1String("complete"))
        return QStringLiteral("complete");
    if (stored == QLatin1String("running") && alive)
        return QStringLiteral("running");
    if (stoppedItem.isEmpty())
        return QStringLiteral("stopped");
    return QStringLiteral("stopped at item %1").arg(stoppedItem);
}

QString JournalStore::defaultPath()
{
    const QString set = configured();
    if (!set.isEmpty())
        return QDir::cleanPath(set.startsWith(QLatin1String("~/")) ? QDir::homePath() + set.mid(1) : set);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("corlex-price-change/journal.db"));
}

JournalStore::JournalStore(const QString& path) : m_path(path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw JournalError(
            QStringLiteral("The posting journal's folder \"%1\" could not be created").arg(info.absolutePath()));
    setUpSqlite();
    // One thread at a time uses a journal: no locking of its own by SQLite.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw JournalError(QStringLiteral("The posting journal \"%1\" could not be opened: %2").arg(path, why));
    }
    sqlite3_busy_timeout(m_db, 10000);
    try {
        // WAL: a commit is one append and, with synchronous FULL, one sync of that file.
        journal_sql::exec(m_db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;");
        Statement version(m_db, "PRAGMA user_version");
        version.step();
        const qint64 v = version.int64(0);
        if (v > 1)
            throw JournalError(
                QStringLiteral("The posting journal \"%1\" was written by a newer version of this program").arg(path));
        if (v == 0)
            journal_sql::exec(m_db, kSchema);
    } catch (const JournalError& e) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw JournalError(QStringLiteral("%1 (%2)").arg(e.message(), path));
    }
}

JournalStore::~JournalStore()
{
    sqlite3_close(m_db);
}

std::vector<JournalRun> JournalStore::readRuns(const char* where, qint64 id) const
{
    const QByteArray sql =
        QByteArrayLiteral("SELECT r.run, r.started, r.finished, r.user, r.company_id, r.company_name, r.window, "
                          "r.fields, r.reverts, r.state, r.error, r.pid, r.host, r.items_written, "
                          "r.values_written, r.items_skipped, r.values_skipped, r.conflicts, "
                          "(SELECT code FROM items i WHERE i.run = r.run AND i.state IN ('saving', 'failed') "
                          " ORDER BY seq LIMIT 1), "
                          "(SELECT max(x.run) FROM runs x WHERE x.reverts = r.run) "
                          "FROM runs r ") +
        where;
    Statement st(m_db, sql.constData());
    if (id != 0)
        st.bind(1, id);
    std::vector<JournalRun> runs;
    while (st.step()) {
        JournalRun r;
        r.id = st.int64(0);
        r.started = QDateTime::fromString(st.text(1), Qt::ISODateWithMs);
        r.finished = QDateTime::fromString(st.text(2), Qt::ISODateWithMs);
        r.user = st.text(3);
        r.companyId = st.text(4);
        r.companyName = st.text(5);
        r.window = st.text(6);
        r.fields = st.text(7).split(QLatin1Char(','), Qt::SkipEmptyParts);
        r.reverts = st.int64(8);
        r.stored = st.text(9);
        r.error = st.text(10);
        r.alive = r.stored == QLatin1String("running") && processAlive(st.int64(11), st.text(12));
        r.itemsWritten = int(st.int64(13));
        r.valuesWritten = int(st.int64(14));
        r.itemsSkipped = int(st.int64(15));
        r.valuesSkipped = int(st.int64(16));
        r.conflicts = int(st.int64(17));
        if (r.stored != QLatin1String("complete"))
            r.stoppedItem = st.text(18);
        r.revertedBy = st.int64(19);
        runs.push_back(std::move(r));
    }
    // A run that never ended is counted from its items.
    for (JournalRun& r : runs) {
        if (r.stored != QLatin1String("running"))
            continue;
        Statement count(m_db, "SELECT (SELECT count(*) FROM items WHERE run = ?1 AND state = 'saved'), "
                              "(SELECT count(*) FROM run_values v JOIN items i ON i.run = v.run AND i.seq = v.item "
                              " WHERE v.run = ?1 AND i.state = 'saved')");
        count.bind(1, r.id);
        if (count.step()) {
            r.itemsWritten = int(count.int64(0));
            r.valuesWritten = int(count.int64(1));
        }
    }
    // A revert is clean when it completed and left nothing alone.
    for (JournalRun& r : runs) {
        if (r.revertedBy == 0)
            continue;
        Statement revert(m_db, "SELECT state, conflicts FROM runs WHERE run = ?1");
        revert.bind(1, r.revertedBy);
        if (revert.step())
            r.revertClean = revert.text(0) == QLatin1String("complete") && revert.int64(1) == 0;
    }
    return runs;
}

std::vector<JournalRun> JournalStore::runs() const
{
    return readRuns("ORDER BY r.run DESC", 0);
}

JournalRun JournalStore::run(qint64 id) const
{
    std::vector<JournalRun> found = readRuns("WHERE r.run = ?1", id);
    if (found.empty())
        throw JournalError(QStringLiteral("The posting journal has no run %1").arg(id));
    return found.front();
}

std::vector<JournalValue> JournalStore::values(qint64 runId) const
{
    Statement st(m_db, "SELECT i.seq, i.code, i.doc_key, i.state, v.dtl_key, v.row, v.field, v.old, v.new "
                       "FROM run_values v JOIN items i ON i.run = v.run AND i.seq = v.item "
                       "WHERE v.run = ?1 ORDER BY v.item, v.n");
    st.bind(1, runId);
    std::vector<JournalValue> values;
    while (st.step()) {
        JournalValue v;
        v.item = int(st.int64(0));
        v.code = st.text(1);
        v.docKey = st.int64(2);
        v.itemState = st.text(3);
        v.dtlKey = st.optionalInt(4);
        v.row = st.text(5);
        v.field = st.text(6);
        v.oldValue = st.optionalText(7);
        v.newValue = st.optionalText(8);
        values.push_back(std::move(v));
    }
    return values;
}

std::vector<JournalConflict> JournalStore::conflicts(qint64 runId) const
{
    Statement st(m_db, "SELECT code, dtl_key, row, field, written, server, reason FROM conflicts WHERE run = ?1 "
                       "ORDER BY n");
    st.bind(1, runId);
    std::vector<JournalConflict> conflicts;
    while (st.step()) {
        conflicts.push_back({st.text(0), st.optionalInt(1), st.text(2), st.text(3), st.optionalText(4),
                             st.optionalText(5), st.text(6)});
    }
    return conflicts;
}

QString journalDisplay(const JournalText& text)
{
    return text ? *text : QStringLiteral("(blank)");
}

} // namespace gpc
