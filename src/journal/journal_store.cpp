/*
 * Keeps the record of posting runs in an SQLite file: opens or upgrades it, reads runs, values and
 * conflicts back, and closes the books on runs whose process died. An item's values are packed
 * into one blob, while runs from version 1 have a row per value, so reading values joins both
 * sources. An item left in state 'saving' has an unknown outcome; the caller's findings about it
 * go to settle(), which gives each such item a final state in one transaction. Long notes are kept
 * as lengths and digests, and the note functions at the end compare and restore them.
 */
#include "journal/journal_store.h"

#include "journal/journal_sql.h"
#include "platform/scope_exit.h"
#include "platform/sqlite_setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <signal.h>
#include <xxhash.h>

namespace gpc {

using journal_sql::Statement;

namespace {

// Items with their values packed in one row (values()): a posting writes one row per
// item, not one per value with its key and foreign key. Comparisons rather than IN:
// SQLite makes a temporary table for an IN list on every insert and update of a row.
#define ITEMS_TABLE(name)                                                                                              \
    "CREATE TABLE " name " ("                                                                                          \
    "  run INTEGER NOT NULL REFERENCES runs(run),"                                                                     \
    "  seq INTEGER NOT NULL,"                                                                                          \
    "  code TEXT NOT NULL,"                                                                                            \
    "  doc_key INTEGER,"                                                                                               \
    "  state TEXT NOT NULL CHECK (state = 'saving' OR state = 'saved' OR state = 'failed' OR state = 'skipped' OR "    \
    "state = 'changed'),"                                                                                              \
    "  reason TEXT,"                                                                                                   \
    "  n_values INTEGER NOT NULL DEFAULT 0,"                                                                           \
    "  vals BLOB,"                                                                                                     \
    "  PRIMARY KEY (run, seq)"                                                                                         \
    ")"

// The tables of this version. Created, or brought up from version 1, inside one write
// transaction: several programs may open a new journal at once. run_values holds the
// values of runs recorded by version 1, one row each.
const char* const kSchema = R"sql(
CREATE TABLE runs (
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
CREATE INDEX runs_reverts ON runs (reverts);
)sql" ITEMS_TABLE("items") R"sql(;
CREATE TABLE run_values (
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
CREATE TABLE conflicts (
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
PRAGMA user_version = 2;
)sql";

// Version 1 to 2: a fifth item state ("changed") and items that hold their values.
const char* const kUpgradeFrom1 = ITEMS_TABLE("items_v2") R"sql(;
INSERT INTO items_v2 (run, seq, code, doc_key, state, reason) SELECT run, seq, code, doc_key, state, reason FROM items;
DROP TABLE items;
ALTER TABLE items_v2 RENAME TO items;
PRAGMA user_version = 2;
)sql";

// ------------------------------------------------------------------------------------------
// An item's values packed in one row: per value a byte of flags, then its DtlKey, row,
// field, old and new texts (lengths as variable-length numbers, texts as UTF-8), then a
// note's lengths and digests.

enum : quint8 {
    // These bits are stored in the vals blobs, so changing a number would make existing journals
    // unreadable. A value with a key, an old and a new text has flags 1 + 2 + 4 = 7. At most one
    // of kDigest and kAppended is set.
    kHasKey = 1,
    kHasOld = 2,
    kHasNew = 4,
    kDigest = 8,
    kAppended = 16,
};
// Digests are packed without a length, so the reader relies on this size; it is also the size of
// XXH128's canonical form.
constexpr int kDigestSize = 16;

// Seven bits a byte, lowest first, with the high bit set on each byte but the last. 300 is written
// as AC 02: its low seven bits are 2C, marked with 80, and 300 >> 7 is 2. Numbers below 128 take
// one byte.
void putNumber(QByteArray& out, quint64 n)
{
    while (n >= 0x80) {
        out.append(char(n | 0x80));
        n >>= 7;
    }
    out.append(char(n));
}

void putText(QByteArray& out, const QString& text)
{
    // Mostly ASCII (units, field names, amounts): written as it is.
    const qsizetype n = text.size();
    const QChar* c = text.constData();
    qsizetype i = 0;
    while (i < n && c[i].unicode() < 0x80)
        ++i;
    // All units are ASCII, so the count of units is also the count of UTF-8 bytes and the length
    // can be written without converting first. An empty text comes this way too and is a single 0
    // byte.
    if (i == n) {
        putNumber(out, quint64(n));
        const qsizetype at = out.size();
        out.resize(at + n);
        for (qsizetype k = 0; k < n; ++k)
            out[at + k] = char(c[k].unicode());
        return;
    }
    // The length is that of the bytes, not of the characters: "é" is one unit but is written with
    // length 2. Reader::text() counts on this.
    const QByteArray utf8 = text.toUtf8();
    putNumber(out, quint64(utf8.size()));
    out.append(utf8);
}

// A cursor over packed bytes. It points into the array it is given and keeps no copy, so that
// array must outlive it. Its reads check the remaining length before they move, and a blob that
// ends too early raises JournalError.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_p(bytes.constData()), m_end(m_p + bytes.size()) {}
    bool atEnd() const { return m_p == m_end; }
    quint8 byte()
    {
        need(1);
        return quint8(*m_p++);
    }
    quint64 number()
    {
        quint64 n = 0;
        // Shifts 0 to 63 allow ten bytes, what a full 64-bit number needs (a negative key cast to
        // unsigned takes all ten). A tenth byte that still announces another means damage.
        for (int shift = 0; shift < 64; shift += 7) {
            const quint8 b = byte();
            n |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                return n;
        }
        throw damaged();
    }
    QString text()
    {
        const quint64 n = number();
        need(n);
        const QString t = QString::fromUtf8(m_p, qsizetype(n));
        m_p += n;
        return t;
    }
    QByteArray bytes(qsizetype n)
    {
        need(quint64(n));
        const QByteArray b(m_p, n);
        m_p += n;
        return b;
    }

private:
    // Compares with what is left instead of adding n to the pointer, so an absurd length from a
    // damaged blob cannot overflow past the end. It must stay unsigned for the same reason.
    void need(quint64 n)
    {
        if (quint64(m_end - m_p) < n)
            throw damaged();
    }
    static JournalError damaged() { return JournalError(QStringLiteral("The posting journal holds a damaged item")); }
    const char* m_p;
    const char* m_end;
};

QString configured()
{
    // The environment goes before the configuration file; a variable that is blank or holds just
    // spaces counts as not set.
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

// A process id means something just on the machine that gave it out, so a run recorded under
// another host name is answered with false. Ids of 0 (also what a NULL column reads as) and below
// are turned away first, since kill() takes them for process groups. Signal 0 sends nothing and
// tests existence; EPERM means the process exists but belongs to another user.
bool processAlive(qint64 pid, const QString& host)
{
    if (pid <= 0 || host != QSysInfo::machineHostName())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

QString JournalRun::stateText() const
{
    // A revert hides the run's own state, so this test comes first. After it, a run stored as
    // "running" whose process is gone falls through to the "stopped" texts.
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
    // mid(1) drops the tilde and keeps the slash: "~/j.db" becomes the home folder followed by
    // "/j.db". Other uses of a tilde are taken literally.
    if (!set.isEmpty())
        return QDir::cleanPath(set.startsWith(QLatin1String("~/")) ? QDir::homePath() + set.mid(1) : set);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("corlex-price-change/journal.db"));
}

// The steps depend on their order: folder, open, the check for another program's file, then the
// settings, then the tables. An object that was constructed therefore has an open database at the
// current version.
JournalStore::JournalStore(const QString& path) : m_path(path)
{
    const QFileInfo info(path);
    if (path.endsWith(QLatin1Char('/')) || info.isDir())
        throw JournalError(
            QStringLiteral("The posting journal \"%1\" is a folder; name a file in it (CORLEX_JOURNAL)").arg(path));
    if (!QDir().mkpath(info.absolutePath()))
        throw JournalError(
            QStringLiteral("The posting journal's folder \"%1\" could not be created").arg(info.absolutePath()));
    setUpSqlite();
    // One thread at a time uses a journal: no locking of its own by SQLite.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite leaves the handle null when it could not even allocate it; otherwise the handle
        // exists after a failed open, carries the reason, and has to be closed.
        const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw JournalError(QStringLiteral("The posting journal \"%1\" could not be opened: %2").arg(path, why));
    }
    // Statements wait up to ten seconds for another program's lock before they fail as busy.
    sqlite3_busy_timeout(m_db, 10000);
    try {
        // Before anything is set on it: another program's database is left as it is.
        refuseForeignFile();
        // WAL: a commit is one append and, with synchronous FULL, one sync of that file.
        journal_sql::execWaiting(m_db, "PRAGMA journal_mode = WAL");
        // Both settings belong to the connection and are not stored in the file, so they are made
        // at each opening.
        journal_sql::exec(m_db, "PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;");
        createOrUpgrade();
    } catch (const JournalError& e) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here. The path is added to the message on the way out.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw JournalError(QStringLiteral("%1 (%2)").arg(e.message(), path));
    }
}

void JournalStore::refuseForeignFile()
{
    // A database of version 0 that has tables is another program's: a journal's tables
    // must not be added to it.
    Statement tables(m_db, "SELECT count(*) FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    tables.step();
    Statement version(m_db, "PRAGMA user_version");
    version.step();
    // A new, empty file has version 0 and no tables and passes; version 0 with, say, three tables
    // is refused. SQLite's own sqlite_ tables are not counted, and the underscore is escaped
    // because LIKE would take it for any character.
    if (version.int64(0) == 0 && tables.int64(0) > 0)
        throw JournalError(QStringLiteral("The file \"%1\" is not a posting journal (it holds another program's "
                                          "tables); name another file in CORLEX_JOURNAL")
                               .arg(m_path));
}

void JournalStore::createOrUpgrade()
{
    auto version = [&] {
        Statement st(m_db, "PRAGMA user_version");
        st.step();
        return st.int64(0);
    };
    auto tooNew = [&] {
        return JournalError(
            QStringLiteral("The posting journal \"%1\" was written by a newer version of this program").arg(m_path));
    };
    // The usual case, a journal already at this version, returns here without taking the write
    // lock.
    qint64 v = version();
    if (v == kVersion)
        return;
    if (v > kVersion)
        throw tooNew();
    // Another program may be creating or upgrading it at this moment: decided again
    // inside the write transaction. Foreign keys are off while version 1's item table is
    // built again (they cannot be switched inside a transaction).
    journal_sql::exec(m_db, "PRAGMA foreign_keys = OFF");
    ScopeExit keysBack([&] { sqlite3_exec(m_db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr); });
    journal_sql::execWaiting(m_db, "BEGIN IMMEDIATE");
    ScopeExit rollback([&] { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); });
    // Two programs may both have read 0 above. The second waits for the lock, now reads 2, takes
    // neither branch and commits an empty transaction.
    v = version();
    if (v > kVersion)
        throw tooNew();
    if (v == 0) {
        // Checked again under the lock, since tables may have been added to the file after the
        // constructor's check.
        refuseForeignFile();
        journal_sql::exec(m_db, kSchema);
    } else if (v == 1)
        journal_sql::exec(m_db, kUpgradeFrom1);
    journal_sql::exec(m_db, "COMMIT");
    // Dismissed after the commit, so that a COMMIT that throws is still rolled back.
    rollback.dismiss();
}

JournalStore::~JournalStore()
{
    sqlite3_close(m_db);
}

// Reads runs with the tail `where` pasted into the SQL, so it must be text from the code, not
// input. An id goes in as ?1; 0 means nothing is bound. For run(0) the parameter thus stays NULL,
// no row matches, and run() reports that there is no such run.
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
    // The column numbers below follow the SELECT list, so a column added in the middle moves all
    // those after it.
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
        // NULL reads as 0, which stands for "reverts nothing"; run numbers handed out by SQLite
        // start at 1. The same holds for revertedBy below, where the latest revert counts if there
        // are several.
        r.reverts = st.int64(8);
        r.stored = st.text(9);
        r.error = st.text(10);
        r.alive = r.stored == QLatin1String("running") && processAlive(st.int64(11), st.text(12));
        r.itemsWritten = int(st.int64(13));
        r.valuesWritten = int(st.int64(14));
        r.itemsSkipped = int(st.int64(15));
        r.valuesSkipped = int(st.int64(16));
        r.conflicts = int(st.int64(17));
        // Column 18 is the first item, by seq, that is still 'saving' or has failed. A complete
        // run does not take it over.
        if (r.stored != QLatin1String("complete"))
            r.stoppedItem = st.text(18);
        r.revertedBy = st.int64(19);
        runs.push_back(std::move(r));
    }
    // A run that never ended is counted from its items.
    for (JournalRun& r : runs) {
        if (r.stored != QLatin1String("running"))
            continue;
        // The sum does not count a value twice: items carried over from version 1 have n_values 0
        // and their rows in run_values, while packed items have their count in n_values.
        Statement count(m_db, "SELECT (SELECT count(*) FROM items WHERE run = ?1 AND state = 'saved'), "
                              "(SELECT coalesce(sum(n_values), 0) FROM items WHERE run = ?1 AND state = 'saved') + "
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
        // The revert is itself a run. Having completed is not enough: with even one conflict the
        // first run shows as partly reverted.
        Statement revert(m_db, "SELECT state, conflicts FROM runs WHERE run = ?1");
        revert.bind(1, r.revertedBy);
        if (revert.step())
            r.revertClean = revert.text(0) == QLatin1String("complete") && revert.int64(1) == 0;
    }
    return runs;
}

// Tries the journal before a posting relies on it. Damage may show as a row other than "ok" or as
// an error thrown by a read, so both end up in `problem` and give the same message.
void JournalStore::checkUsable() const
{
    QString problem;
    try {
        for (const char* check : {"PRAGMA quick_check('runs')", "PRAGMA quick_check('conflicts')"}) {
            Statement st(m_db, check);
            while (st.step()) {
                if (st.text(0) != QLatin1String("ok"))
                    problem = st.text(0);
            }
        }
        // Reading all runs also exercises the queries on items that readRuns() makes, which the
        // two checks above do not cover.
        if (problem.isEmpty())
            readRuns("ORDER BY r.run DESC", 0);
    } catch (const JournalError& e) {
        problem = e.message();
    }
    if (!problem.isEmpty())
        throw JournalError(QStringLiteral("The posting journal \"%1\" is damaged (%2): no posting begins on it. Move "
                                          "the file aside (SQLite's .recover may save what it holds) and post again: "
                                          "a new journal is made in its place.")
                               .arg(m_path, problem));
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

// Gives a run's values in item order, from either way of storing them. `where` is pasted into both
// queries, so it has to begin with AND and may name just columns known in both, such as those of
// i.
std::vector<JournalValue> JournalStore::readValues(const char* where, qint64 runId) const
{
    std::vector<JournalValue> values;
    // Runs of this version: each item's values in its row.
    const QByteArray packed =
        QByteArrayLiteral("SELECT i.seq, i.code, i.doc_key, i.state, i.vals FROM items i WHERE i.run = ?1 AND "
                          "i.vals IS NOT NULL ") +
        where + " ORDER BY i.seq";
    Statement items(m_db, packed.constData());
    items.bind(1, runId);
    while (items.step()) {
        for (StoredValue& s : unpackJournalValues(items.blob(4))) {
            JournalValue v;
            v.item = int(items.int64(0));
            v.code = items.text(1);
            v.docKey = items.int64(2);
            v.itemState = items.text(3);
            // Moves the unpacked part into the base of v; the item's own fields set above stay.
            // They are repeated on each value, so that a value can be used without its item.
            static_cast<StoredValue&>(v) = std::move(s);
            values.push_back(std::move(v));
        }
    }
    // Runs of version 1: a row a value.
    const QByteArray rows = QByteArrayLiteral("SELECT i.seq, i.code, i.doc_key, i.state, v.dtl_key, v.row, v.field, "
                                              "v.old, v.new FROM run_values v JOIN items i ON i.run = v.run AND "
                                              "i.seq = v.item WHERE v.run = ?1 ") +
                            where + " ORDER BY v.item, v.n";
    Statement st(m_db, rows.constData());
    st.bind(1, runId);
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

std::vector<JournalValue> JournalStore::values(qint64 runId) const
{
    return readValues("", runId);
}

// Runs that ended without recording how an item came out: still 'running', with an item in
// 'saving', and their process gone. A run whose process lives is left out, as it may yet record
// the result itself.
std::vector<qint64> JournalStore::unsettledRuns() const
{
    Statement st(m_db, "SELECT r.run, r.pid, r.host FROM runs r WHERE r.state = 'running' AND EXISTS "
                       "(SELECT 1 FROM items i WHERE i.run = r.run AND i.state = 'saving') ORDER BY r.run");
    std::vector<qint64> runs;
    while (st.step()) {
        if (!processAlive(st.int64(1), st.text(2)))
            runs.push_back(st.int64(0));
    }
    return runs;
}

std::vector<JournalValue> JournalStore::unsettledValues(qint64 runId) const
{
    return readValues("AND i.state = 'saving'", runId);
}

// Closes a run whose program ended early. Outcomes are applied first, then the items still
// 'saving' are sorted by their place relative to the last saved one. With items 1 to 5 and
// outcomes Saved for 1 and 3, item 2 becomes skipped, 4 failed, and 5 is deleted. All of it is one
// transaction, so an error leaves the run unsettled as before.
void JournalStore::settle(qint64 runId, const std::vector<std::pair<int, Outcome>>& outcomes)
{
    journal_sql::exec(m_db, "BEGIN IMMEDIATE");
    ScopeExit rollback([&] { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); });
    // The condition on 'saving' keeps an outcome from overwriting an item that already has a final
    // state.
    Statement saved(m_db, "UPDATE items SET state = 'saved' WHERE run = ?1 AND seq = ?2 AND state = 'saving'");
    Statement changed(m_db, "UPDATE items SET state = 'changed', reason = ?3 WHERE run = ?1 AND seq = ?2 "
                            "AND state = 'saving'");
    for (const auto& [seq, outcome] : outcomes) {
        if (outcome == Outcome::Saved)
            saved.bind(1, runId).bind(2, seq).run();
        else if (outcome == Outcome::Changed)
            changed.bind(1, runId)
                .bind(2, seq)
                .bind(3, QStringLiteral("the run ended before it recorded whether this item was saved, and the "
                                        "server holds neither what it wrote nor what it replaced"))
                .run();
    }
    // Has to come after the outcomes, as these decide which item is the last saved. With none
    // saved it gives 0.
    Statement last(m_db, "SELECT coalesce(max(seq), 0) FROM items WHERE run = ?1 AND state = 'saved'");
    last.bind(1, runId);
    last.step();
    const qint64 lastSaved = last.int64(0);
    last.reset();
    // Not saved (and items that hold no value to tell by): before the last saved item,
    // left by the run for a reason it did not get to record; after it, never come to, as
    // when a run stops itself.
    std::vector<qint64> notSaved;
    // The numbers are collected before anything is changed, because the loop below updates and
    // deletes rows of the table this query walks.
    Statement remaining(m_db, "SELECT seq FROM items WHERE run = ?1 AND state = 'saving' ORDER BY seq");
    remaining.bind(1, runId);
    while (remaining.step())
        notSaved.push_back(remaining.int64(0));
    remaining.reset();
    bool stoppedOn = false;
    Statement dropValues(m_db, "UPDATE items SET n_values = 0, vals = NULL WHERE run = ?1 AND seq = ?2");
    Statement mark(m_db, "UPDATE items SET state = ?3, reason = ?4 WHERE run = ?1 AND seq = ?2");
    Statement dropItem(m_db, "DELETE FROM items WHERE run = ?1 AND seq = ?2");
    for (const qint64 seq : notSaved) {
        // Nothing of this item was written, so its packed values go; with vals NULL readValues()
        // passes over them in its first query.
        dropValues.bind(1, runId).bind(2, seq).run();
        if (seq < lastSaved) {
            mark.bind(1, runId)
                .bind(2, seq)
                .bind(3, QStringLiteral("skipped"))
                .bind(4, QStringLiteral("not saved (the run ended before it recorded why)"))
                .run();
        } else if (!stoppedOn) {
            // The first item after the last saved one is where the run stopped. As 'failed' it is
            // what readRuns() finds for the "stopped at item" text.
            stoppedOn = true;
            mark.bind(1, runId)
                .bind(2, seq)
                .bind(3, QStringLiteral("failed"))
                .bind(4, QStringLiteral("the run ended before this item was saved"))
                .run();
        } else {
            dropItem.bind(1, runId).bind(2, seq).run();
        }
    }
    // An error the run recorded itself is kept. The counters must be stored now: readRuns() counts
    // from the items just while the state is 'running', and this ends that state. It also takes
    // the run off unsettledRuns().
    Statement run(m_db, "UPDATE runs SET state = 'stopped', error = coalesce(error, ?2), "
                        "items_written = (SELECT count(*) FROM items WHERE run = ?1 AND state = 'saved'), "
                        "values_written = (SELECT coalesce(sum(n_values), 0) FROM items WHERE run = ?1 AND "
                        "state = 'saved'), "
                        "items_skipped = (SELECT count(*) FROM items WHERE run = ?1 AND state = 'skipped') "
                        "WHERE run = ?1");
    run.bind(1, runId).bind(2, QStringLiteral("the program ended before the run did")).run();
    journal_sql::exec(m_db, "COMMIT");
    rollback.dismiss();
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

// Gives 16 bytes that are the same on machines of either byte order, so a journal can be read on
// another one. "ab" is hashed as the four bytes 61 00 62 00.
QByteArray journalDigest(QStringView text)
{
    // XXH3, 128 bits, over the text's UTF-16 code units (little-endian): a note is hashed
    // at every posting, and its digest only tells one note from another.
    const XXH128_hash_t h = [&] {
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            return XXH3_128bits(text.data(), std::size_t(text.size()) * sizeof(QChar));
        QByteArray bytes(text.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            bytes[2 * i] = char(text[i].unicode() & 0xff);
            bytes[2 * i + 1] = char(text[i].unicode() >> 8);
        }
        return XXH3_128bits(bytes.constData(), std::size_t(bytes.size()));
    }();
    XXH128_canonical_t canonical;
    // The hash itself is a pair of native integers; the canonical form fixes the order of its
    // bytes.
    XXH128_canonicalFromHash(&canonical, h);
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), kDigestSize);
}

// Writes the blob that unpackJournalValues() reads; the order of the parts must be the same in
// both. Key 5, an empty row, field "price", old "10" and new "12" give 15 bytes: flags 7, the key,
// a 0 for the row, then 6, 3 and 3 bytes for the texts with their lengths.
QByteArray packJournalValues(const std::vector<StoredValue>& values)
{
    QByteArray out;
    // A rough size to save reallocations; longer values still fit.
    out.reserve(qsizetype(values.size()) * 48);
    for (const StoredValue& v : values) {
        quint8 flags = 0;
        flags |= v.dtlKey ? kHasKey : 0;
        // The flag tells a missing text from an empty one: missing writes nothing, empty writes
        // length 0.
        flags |= v.oldValue ? kHasOld : 0;
        flags |= v.newValue ? kHasNew : 0;
        flags |= v.note.form == NoteForm::Digest ? kDigest : v.note.form == NoteForm::Appended ? kAppended : 0;
        out.append(char(flags));
        if (v.dtlKey)
            putNumber(out, quint64(*v.dtlKey));
        putText(out, v.row);
        putText(out, v.field);
        if (v.oldValue)
            putText(out, *v.oldValue);
        if (v.newValue)
            putText(out, *v.newValue);
        // An appended note writes two pairs of length and digest, first that of the note before,
        // then that of the added text. A note in Digest form writes just the second pair, plain
        // text neither.
        if (v.note.form == NoteForm::Appended) {
            putNumber(out, quint64(v.note.oldLength));
            out.append(v.note.oldDigest);
        }
        if (v.note.form != NoteForm::Text) {
            putNumber(out, quint64(v.note.newLength));
            out.append(v.note.newDigest);
        }
    }
    return out;
}

// The reverse of packJournalValues(). No count is stored: values are read until the bytes run out,
// so an empty blob gives no values and one cut short raises JournalError.
std::vector<StoredValue> unpackJournalValues(const QByteArray& bytes)
{
    std::vector<StoredValue> values;
    Reader in(bytes);
    while (!in.atEnd()) {
        StoredValue v;
        const quint8 flags = in.byte();
        // The cast back to signed restores a negative key, which was packed as a large unsigned
        // number.
        if (flags & kHasKey)
            v.dtlKey = qint64(in.number());
        v.row = in.text();
        v.field = in.text();
        if (flags & kHasOld)
            v.oldValue = in.text();
        if (flags & kHasNew)
            v.newValue = in.text();
        if (flags & kAppended) {
            v.note.form = NoteForm::Appended;
            v.note.oldLength = qint64(in.number());
            v.note.oldDigest = in.bytes(kDigestSize);
        } else if (flags & kDigest) {
            v.note.form = NoteForm::Digest;
        }
        if (v.note.form != NoteForm::Text) {
            v.note.newLength = qint64(in.number());
            v.note.newDigest = in.bytes(kDigestSize);
        }
        values.push_back(std::move(v));
    }
    return values;
}

// Decides how a written note is recorded. Before "abc", written "abc" plus a line break and "def":
// Appended, with old length 3 and new length 4. If the old text was changed or there was none, the
// whole written note is digested instead.
NoteRecord noteRecord(const JournalText& before, const QString& written)
{
    NoteRecord r;
    // A blank note before is kept as blank (a revert gives it back as blank, not as empty
    // text): only a note with text is kept as appended to.
    const QString& old = before ? *before : QString();
    if (before && written.size() >= old.size() && QStringView(written).startsWith(old)) {
        r.form = NoteForm::Appended;
        r.oldLength = old.size();
        r.oldDigest = journalDigest(old);
        const QStringView appended = QStringView(written).mid(old.size());
        r.newLength = appended.size();
        r.newDigest = journalDigest(appended);
    } else {
        r.form = NoteForm::Digest;
        r.newLength = written.size();
        r.newDigest = journalDigest(written);
    }
    return r;
}

// Tells whether the server's note still holds what the run wrote. Lengths are compared first,
// which spares the hash in most mismatches and, for an appended note, keeps last() within the
// text.
bool noteAsWritten(const QString& server, const JournalText& newValue, const NoteRecord& r)
{
    switch (r.form) {
    case NoteForm::Text:
        // The server's text has no null, so a value written as blank matches an empty text.
        return server == newValue.value_or(QString());
    case NoteForm::Digest:
        return server.size() == r.newLength && journalDigest(server) == r.newDigest;
    case NoteForm::Appended:
        // Lines appended later, or the note before edited, are someone else's: the text
        // appended must still end the note.
        return server.size() >= r.newLength && journalDigest(QStringView(server).last(r.newLength)) == r.newDigest;
    }
    return false;
}

// Tells whether the server's note is what it was before the run. For an appended note the old text
// is known by length and digest alone; for the other forms oldValue is compared in full.
bool noteAsBefore(const QString& server, const JournalText& oldValue, const NoteRecord& r)
{
    if (r.form == NoteForm::Appended)
        return server.size() == r.oldLength && journalDigest(server) == r.oldDigest;
    return server == oldValue.value_or(QString());
}

// The text to put back when reverting. An appended note is restored by cutting the added
// characters off the server's own text: 7 characters less 4 leave the first 3. This needs a note
// that still ends with the added text, as noteAsWritten() checks; edits made to the earlier part
// survive.
QString noteBefore(const QString& server, const JournalText& oldValue, const NoteRecord& r)
{
    if (r.form == NoteForm::Appended)
        return server.left(server.size() - r.newLength);
    return oldValue.value_or(QString());
}

// Text for display: a note kept as a digest has no words to show, so its length is given. It must
// not be used as a value to write back; noteBefore() gives that.
JournalText JournalValue::oldText() const
{
    if (note.form == NoteForm::Appended)
        return QStringLiteral("(a note of %1 character(s))").arg(note.oldLength);
    return oldValue;
}

// As with oldText(), notes appear by length. For an appended note the number counts the added
// characters, not the whole note.
JournalText JournalValue::newText() const
{
    switch (note.form) {
    case NoteForm::Text:
        break;
    case NoteForm::Digest:
        return QStringLiteral("(a note of %1 character(s))").arg(note.newLength);
    case NoteForm::Appended:
        return QStringLiteral("(the note before and %1 character(s) appended)").arg(note.newLength);
    }
    return newValue;
}

} // namespace gpc
