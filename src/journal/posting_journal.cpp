/*
 * Writes the record of one run into the journal database while the run goes along. Items, outcomes
 * and conflicts first collect in memory, then commit(), or the closing finish() or stop(), sends
 * them through writePending() and writeRun() in one transaction, so rows and run totals change
 * together. The place numbers drawn from m_next tie an item's row to its later outcome and to its
 * value count in m_values. An item has to be committed before its server save starts; replace()
 * goes to disk without waiting for a commit.
 */
#include "journal/posting_journal.h"

#include "journal/journal_sql.h"
#include "platform/scope_exit.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <algorithm>
#include <utility>

namespace gpc {

using journal_sql::Statement;

namespace {

// UTC with milliseconds in a fixed layout: the texts sort in time order whatever the machine's
// time zone.
QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Values of this field are the ones pack() may reduce to length and digest; the others keep their
// full text.
const QString kNote = QStringLiteral("note");

} // namespace

PostingJournal::PostingJournal(JournalStore& store, const JournalRunInfo& info)
    : m_store(store), m_revert(info.reverts != 0)
{
    // Nothing is posted into a journal that cannot be read back.
    store.checkUsable();
    Statement st(store.handle(), "INSERT INTO runs (started, user, company_id, company_name, window, reverts, state, "
                                 "pid, host) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'running', ?7, ?8)");
    st.bind(1, now()).bind(2, info.user).bind(3, info.companyId).bind(4, info.companyName).bind(5, info.window);
    // Left unbound, the parameter is NULL, so an ordinary posting stores no reverted run rather
    // than run 0.
    if (info.reverts != 0)
        st.bind(6, info.reverts);
    st.bind(7, QCoreApplication::applicationPid()).bind(8, QSysInfo::machineHostName());
    st.run();
    // Read straight after the insert: another insert on the same connection would change it, and
    // every later statement selects its rows by this id.
    m_run = sqlite3_last_insert_rowid(store.handle());
    // Fewer checkpoints while the run writes (each one syncs the database file too); the
    // log is folded back when the run ends.
    journal_sql::exec(store.handle(), "PRAGMA wal_autocheckpoint = 20000");
}

PostingJournal::~PostingJournal()
{
    // A run left without finish() or stop(): say so rather than leave it "running".
    if (!m_ended) {
        // An exception leaving a destructor would end the program, so a journal failure is
        // swallowed here. Outcomes still in memory are written by this stop; with no item and no
        // code, no row is marked failed.
        try {
            stop(QString(), 0);
        } catch (const JournalError&) {
        }
    }
}

// The map compares the pointer, not the text, so callers must pass string literals, whose address
// stays valid for the whole run. The reference stays good when further statements are prepared,
// but asking for the same literal again resets the statement it refers to.
Statement& PostingJournal::cached(const char* sql)
{
    // Each stretch runs the same few statements: prepared once per run.
    std::unique_ptr<Statement>& st = m_statements[sql];
    if (!st)
        st = std::make_unique<Statement>(m_store.handle(), sql);
    st->reset();
    return *st;
}

template <typename Body> void PostingJournal::inTransaction(Body&& body)
{
    // Every commit is durable (synchronous FULL, as the store opens the journal): it
    // holds values before their saves, or the outcomes that follow them.
    cached("BEGIN IMMEDIATE").run();
    // Set up only after BEGIN succeeded, and dismissed only after COMMIT did: an exception from
    // the body or from the commit itself rolls everything back.
    ScopeExit rollback([&] { sqlite3_exec(m_store.handle(), "ROLLBACK", nullptr, nullptr, nullptr); });
    body();
    cached("COMMIT").run();
    rollback.dismiss();
}

// Also gathers the run's field names in the order first met. m_stored is reused from item to item,
// so each member of a slot must be assigned on every pass, or it would carry a value of the item
// before.
QByteArray PostingJournal::pack(const std::vector<JournalEntry>& values)
{
    m_stored.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const JournalEntry& e = values[i];
        // A dozen fields at most: a scan is cheaper than hashing each value's field.
        if (!m_fields.contains(e.field)) {
            m_fields.append(e.field);
            m_fieldsChanged = true;
        }
        StoredValue& v = m_stored[i];
        v.dtlKey = e.dtlKey;
        v.row = e.row;
        v.field = e.field;
        if (e.field == kNote) {
            // A blank written note is recorded as empty text. The old text is dropped only for an
            // appended note, where cutting off the appended part gives it back; in the other forms
            // it is the only way to restore the note.
            v.note = noteRecord(e.before, e.written.value_or(QString()));
            v.oldValue = v.note.form == NoteForm::Appended ? std::nullopt : e.before;
            v.newValue = std::nullopt;
        } else {
            v.note = NoteRecord();
            v.oldValue = e.before;
            v.newValue = e.written;
        }
    }
    return packJournalValues(m_stored);
}

int PostingJournal::add(const QString& code, qint64 docKey, const std::vector<JournalEntry>& values)
{
    // Skipped items draw from the same counter, so places follow posting order across both kinds,
    // starting at 1.
    const int seq = ++m_next;
    m_added.push_back({seq, code, docKey, false, QString(), int(values.size()), pack(values)});
    // Remembered until the outcome is known: saved() is given only the place and takes the number
    // of values from here.
    m_values[seq] = int(values.size());
    return seq;
}

void PostingJournal::addSkipped(const QString& code, qint64 docKey, const QString& reason, int valuesNotWritten)
{
    ++m_itemsSkipped;
    m_valuesSkipped += valuesNotWritten;
    m_added.push_back({++m_next, code, docKey, true, reason, 0, QByteArray()});
}

void PostingJournal::addConflict(const JournalConflict& conflict)
{
    ++m_conflicts;
    m_newConflicts.push_back(conflict);
}

void PostingJournal::dropValues(int seq)
{
    cached("UPDATE items SET n_values = 0, vals = NULL WHERE run = ?1 AND seq = ?2").bind(1, m_run).bind(2, seq).run();
}

void PostingJournal::writePending()
{
    // Rows go in before outcomes are applied, so an item added and settled between two commits
    // already has a row to update.
    if (!m_added.empty()) {
        Statement& item = cached("INSERT INTO items (run, seq, code, doc_key, state, reason, n_values, vals) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        for (const Added& a : m_added) {
            item.bind(1, m_run).bind(2, a.seq).bind(3, a.code).bind(4, a.docKey);
            item.bind(5, a.skipped ? QStringLiteral("skipped") : QStringLiteral("saving"));
            if (a.reason.isEmpty())
                item.bindNull(6);
            else
                item.bind(6, a.reason);
            item.bind(7, a.values);
            if (a.skipped)
                item.bindNull(8);
            else
                item.bindKeptBlob(8, a.packed);
            item.run();
        }
    }
    // Saved marks of neighbouring items in one statement each.
    std::sort(m_outcomes.begin(), m_outcomes.end(), [](const Outcome& a, const Outcome& b) { return a.seq < b.seq; });
    for (std::size_t i = 0; i < m_outcomes.size();) {
        const Outcome& o = m_outcomes[i];
        if (o.saved) {
            std::size_t j = i + 1;
            // A gap in the places ends the stretch, since the item in between may have no outcome
            // yet. With 3, 4 and 5 saved, 6 skipped and 7 saved, the updates cover 3 to 5, then 6
            // alone, then 7 to 7.
            while (j < m_outcomes.size() && m_outcomes[j].saved && m_outcomes[j].seq == m_outcomes[j - 1].seq + 1)
                ++j;
            cached("UPDATE items SET state = 'saved' WHERE run = ?1 AND seq BETWEEN ?2 AND ?3")
                .bind(1, m_run)
                .bind(2, o.seq)
                .bind(3, m_outcomes[j - 1].seq)
                .run();
            i = j;
            continue;
        }
        dropValues(o.seq);
        cached("UPDATE items SET state = 'skipped', reason = ?3 WHERE run = ?1 AND seq = ?2")
            .bind(1, m_run)
            .bind(2, o.seq)
            .bind(3, o.reason)
            .run();
        ++i;
    }
    if (!m_newConflicts.empty()) {
        Statement& st = cached("INSERT INTO conflicts (run, n, code, dtl_key, row, field, written, server, reason) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        // m_conflicts already counts the pending ones. With 5 in all and 2 pending, n starts at 3
        // and the new rows get 4 and 5, following on from the rows of earlier commits.
        int n = m_conflicts - int(m_newConflicts.size());
        for (const JournalConflict& c : m_newConflicts) {
            st.bind(1, m_run).bind(2, ++n).bind(3, c.code).bind(4, c.dtlKey).bind(5, c.row).bind(6, c.field);
            st.bind(7, c.written).bind(8, c.server).bind(9, c.reason);
            st.run();
        }
    }
}

// A null state means the run goes on: coalesce keeps the stored state, and the finish time and
// error stay NULL. Totals are written as absolute values from memory, not added to what the row
// holds.
void PostingJournal::writeRun(const char* state, const QString& error)
{
    Statement& run = cached("UPDATE runs SET state = coalesce(?2, state), finished = ?3, error = ?4, fields = ?5, "
                            "items_written = ?6, values_written = ?7, items_skipped = ?8, values_skipped = ?9, "
                            "conflicts = ?10 WHERE run = ?1");
    run.bind(1, m_run);
    if (state) {
        run.bind(2, QString::fromLatin1(state)).bind(3, now());
        if (error.isEmpty())
            run.bindNull(4);
        else
            run.bind(4, error);
    }
    run.bind(5, m_fields.join(QLatin1Char(',')));
    run.bind(6, m_itemsWritten).bind(7, m_valuesWritten).bind(8, m_itemsSkipped).bind(9, m_valuesSkipped);
    run.bind(10, m_conflicts);
    run.run();
    m_fieldsChanged = false;
}

void PostingJournal::commit()
{
    // With nothing pending, no transaction is opened and no sync is spent.
    if (m_added.empty() && m_outcomes.empty() && m_newConflicts.empty())
        return;
    inTransaction([&] {
        writePending();
        writeRun(nullptr, QString());
    });
    // Cleared only once the transaction has succeeded; after an exception the entries are still
    // pending for the next attempt.
    m_added.clear();
    m_outcomes.clear();
    m_newConflicts.clear();
}

void PostingJournal::replace(int item, const std::vector<JournalEntry>& values)
{
    const QByteArray packed = pack(values);
    inTransaction([&] {
        cached("UPDATE items SET n_values = ?3, vals = ?4 WHERE run = ?1 AND seq = ?2")
            .bind(1, m_run)
            .bind(2, item)
            .bind(3, int(values.size()))
            .bindKeptBlob(4, packed)
            .run();
        // The run's row lists the fields, so it needs rewriting only when these values brought in
        // a field not met before.
        if (m_fieldsChanged)
            writeRun(nullptr, QString());
    });
    // saved() must count the replacing values, not those first added.
    m_values[item] = int(values.size());
}

void PostingJournal::saved(int item)
{
    ++m_itemsWritten;
    const auto it = m_values.find(item);
    // The entry is taken out once counted. An item without one still counts as written but adds no
    // values.
    if (it != m_values.end()) {
        m_valuesWritten += it->second;
        m_values.erase(it);
    }
    m_outcomes.push_back({item, true, QString()});
}

void PostingJournal::skipped(int item, const QString& reason, int valuesNotWritten)
{
    ++m_itemsSkipped;
    m_valuesSkipped += valuesNotWritten;
    m_values.erase(item);
    m_outcomes.push_back({item, false, reason});
}

void PostingJournal::end(const char* state, const QString& error, int item, const QString& code, qint64 docKey)
{
    // Set before the transaction, so that the destructor does not try to end the run a second time
    // if the write fails.
    m_ended = true;
    // Added and not committed: never saved, so never come to.
    m_added.erase(std::remove_if(m_added.begin(), m_added.end(), [](const Added& a) { return !a.skipped; }),
                  m_added.end());
    inTransaction([&] {
        writePending();
        if (item > 0) {
            cached("UPDATE items SET state = 'failed', reason = ?3 WHERE run = ?1 AND seq = ?2")
                .bind(1, m_run)
                .bind(2, item)
                .bind(3, error)
                .run();
        }
        // Recorded ahead and never come to.
        const int after = item > 0 ? item : m_next;
        // Runs after the failed mark, and only rows still "saving" go. With places 5 to 10
        // committed and a stop on 7, rows 8 to 10 are deleted. Without an item the limit is the
        // last place given out, so committed rows stay.
        cached("DELETE FROM items WHERE run = ?1 AND seq > ?2 AND state = 'saving'")
            .bind(1, m_run)
            .bind(2, after)
            .run();
        if (item == 0 && !code.isEmpty()) {
            // It stopped before the item's values were recorded: the item alone.
            cached("INSERT INTO items (run, seq, code, doc_key, state, reason) VALUES (?1, ?2, ?3, ?4, 'failed', ?5)")
                .bind(1, m_run)
                .bind(2, ++m_next)
                .bind(3, code)
                .bind(4, docKey)
                .bind(5, error)
                .run();
        }
        writeRun(state, error);
    });
    m_added.clear();
    m_outcomes.clear();
    m_newConflicts.clear();
    // Comes after the commit, and its result is ignored: the run is already on disk in the log. A
    // passive checkpoint does not wait for other readers or writers.
    sqlite3_exec(m_store.handle(), "PRAGMA wal_autocheckpoint = 1000; PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr,
                 nullptr);
}

void PostingJournal::finish()
{
    // Skipped items raise m_next too, so a posting that only skipped items is kept.
    if (m_next == 0 && m_conflicts == 0 && !m_revert) {
        // A posting that wrote nothing and left nothing: no run to keep. (A revert is kept
        // whatever it wrote: it is what marks its run reverted.)
        m_ended = true;
        cached("DELETE FROM runs WHERE run = ?1").bind(1, m_run).run();
        m_run = 0;
        return;
    }
    end("complete", QString(), 0, QString(), 0);
}

void PostingJournal::stop(const QString& error, int item, const QString& code, qint64 docKey)
{
    end("stopped", error, item, code, docKey);
}

} // namespace gpc
