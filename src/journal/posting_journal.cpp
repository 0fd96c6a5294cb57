#include "journal/posting_journal.h"

#include "journal/journal_sql.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <algorithm>
#include <utility>

namespace gpc {

using journal_sql::Statement;

namespace {

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

PostingJournal::PostingJournal(JournalStore& store, const JournalRunInfo& info) : m_store(store)
{
    Statement st(store.handle(), "INSERT INTO runs (started, user, company_id, company_name, window, reverts, state, "
                                 "pid, host) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'running', ?7, ?8)");
    st.bind(1, now()).bind(2, info.user).bind(3, info.companyId).bind(4, info.companyName).bind(5, info.window);
    if (info.reverts != 0)
        st.bind(6, info.reverts);
    st.bind(7, QCoreApplication::applicationPid()).bind(8, QSysInfo::machineHostName());
    st.run();
    m_run = sqlite3_last_insert_rowid(store.handle());
    // Fewer checkpoints while the run writes (each one syncs the database file too); the
    // log is folded back when the run ends.
    journal_sql::exec(store.handle(), "PRAGMA wal_autocheckpoint = 20000");
}

PostingJournal::~PostingJournal()
{
    // A run left without finish() or stop() by an exception that bypassed the engine's
    // own handling: say so rather than leave it "running".
    if (!m_ended) {
        try {
            stop(QString());
        } catch (const JournalError&) {
        }
    }
    // The store's own writes are synced, as before the run.
    if (!m_synchronousFull)
        sqlite3_exec(m_store.handle(), "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
}

void PostingJournal::exec(const char* sql)
{
    cached(sql).run();
}

Statement& PostingJournal::cached(const char* sql)
{
    // Each item runs the same few statements: prepared once per run.
    std::unique_ptr<Statement>& st = m_statements[sql];
    if (!st)
        st = std::make_unique<Statement>(m_store.handle(), sql);
    st->reset();
    return *st;
}

void PostingJournal::beginItem(const QString& code, qint64 docKey)
{
    m_pending.clear();
    m_values = 0;
    m_matched = 0;
    m_diverged = false;
    m_code = code;
    m_docKey = docKey;
    ++m_item;
    m_open = true;
    m_committed = false;
    while (!m_ahead.empty() && m_ahead.front().seq < m_item)
        m_ahead.pop_front();
    m_queued = !m_ahead.empty() && m_ahead.front().seq == m_item;
}

void PostingJournal::noteFields(const QString& field)
{
    // A dozen fields at most: a scan is cheaper than hashing each value's field.
    if (!m_fields.contains(field)) {
        m_fields.append(field);
        m_fieldsChanged = true;
    }
}

void PostingJournal::value(std::optional<qint64> dtlKey, const QString& row, const QString& field,
                           const JournalText& before, const JournalText& written)
{
    if (m_aheadOpen) {
        m_ahead.back().values.push_back({dtlKey, row, field, before, written});
        noteFields(field);
        return;
    }
    ++m_values;
    if (m_queued && !m_diverged) {
        // Recorded ahead: as long as the values come as they were recorded, they are only
        // counted; from the first that differs, the item's own values are kept.
        const std::vector<Pending>& ahead = m_ahead.front().values;
        if (m_matched < ahead.size()) {
            const Pending& a = ahead[m_matched];
            if (a.dtlKey == dtlKey && a.row == row && a.field == field && a.before == before && a.written == written) {
                ++m_matched;
                return;
            }
        }
        m_pending.assign(ahead.begin(), ahead.begin() + std::ptrdiff_t(m_matched));
        m_diverged = true;
    }
    m_pending.push_back({dtlKey, row, field, before, written});
    noteFields(field);
}

void PostingJournal::insertValues(int seq, const std::vector<Pending>& values)
{
    // Several rows per statement: most of an insert's work is the statement's own
    // (start, halt, reset), not the rows it adds.
    std::size_t done = 0;
    while (done < values.size()) {
        const std::size_t rows = std::min(kValueRows, values.size() - done);
        std::unique_ptr<Statement>& st = m_valueInserts[rows - 1];
        if (!st) {
            QByteArray sql("INSERT INTO run_values (run, item, n, dtl_key, row, field, old, new) VALUES ");
            for (std::size_t r = 0; r < rows; ++r) {
                const int b = int(3 + 6 * r);
                sql += (r ? ", " : "") + QByteArrayLiteral("(?1, ?2, ?") + QByteArray::number(b);
                for (int c = 1; c < 6; ++c)
                    sql += ", ?" + QByteArray::number(b + c);
                sql += ')';
            }
            st = std::make_unique<Statement>(m_store.handle(), sql.constData());
        }
        Statement& value = *st;
        value.rewind(); // after a failed run too
        // The texts go in as bytes made here and kept until the insert has run, instead
        // of a copy of each made for SQLite. (Text beyond ASCII is bound as usual.)
        qsizetype size = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            const Pending& p = values[done + r];
            size +=
                p.row.size() + p.field.size() + (p.before ? p.before->size() : 0) + (p.written ? p.written->size() : 0);
        }
        if (m_valueBytes.size() < std::size_t(size))
            m_valueBytes.resize(std::size_t(size));
        char* out = m_valueBytes.data();
        auto text = [&](int index, const QString& t) {
            if (narrowAscii(t.constData(), t.size(), out)) {
                value.bindKept(index, out, t.size());
                out += t.size();
            } else {
                value.bind(index, t);
            }
        };
        auto optionalText = [&](int index, const JournalText& t) {
            if (t)
                text(index, *t);
            else
                value.bindNull(index);
        };
        value.bind(1, m_run).bind(2, seq);
        for (std::size_t r = 0; r < rows; ++r) {
            const Pending& p = values[done + r];
            const int b = int(3 + 6 * r);
            value.bind(b, int(done + r + 1)).bind(b + 1, p.dtlKey);
            text(b + 2, p.row);
            text(b + 3, p.field);
            optionalText(b + 4, p.before);
            optionalText(b + 5, p.written);
        }
        value.step();
        value.rewind();
        done += rows;
    }
}

void PostingJournal::setSynchronous(bool full)
{
    // Switched only when it changes: each switch prepares its statement again. A run's
    // saved marks (unsynced) then cost no switch between them.
    if (m_synchronousFull == full)
        return;
    exec(full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    m_synchronousFull = full;
}

template <typename Body> void PostingJournal::inTransaction(Body&& body)
{
    // Synchronous FULL for every commit but the unsynced ones.
    if (!m_unsynced)
        setSynchronous(true);
    exec("BEGIN IMMEDIATE");
    try {
        body();
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_store.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

template <typename Body> void PostingJournal::unsynced(Body&& body)
{
    // Left at NORMAL afterwards: the next commit that must be durable switches back.
    setSynchronous(false);
    m_unsynced = true;
    try {
        body();
    } catch (...) {
        m_unsynced = false;
        throw;
    }
    m_unsynced = false;
}

void PostingJournal::dropValues(int seq)
{
    cached("DELETE FROM run_values WHERE run = ?1 AND item = ?2").bind(1, m_run).bind(2, seq).run();
}

void PostingJournal::dropItemsAfter(int seq)
{
    cached("DELETE FROM run_values WHERE run = ?1 AND item > ?2").bind(1, m_run).bind(2, seq).run();
    cached("DELETE FROM items WHERE run = ?1 AND seq > ?2").bind(1, m_run).bind(2, seq).run();
}

void PostingJournal::writeNewFields()
{
    if (!m_fieldsChanged)
        return;
    cached("UPDATE runs SET fields = ?2 WHERE run = ?1").bind(1, m_run).bind(2, m_fields.join(QLatin1Char(','))).run();
    m_fieldsChanged = false;
}

void PostingJournal::commitItem(const char* state, const QString& reason)
{
    inTransaction([&] {
        Statement& item =
            cached("INSERT INTO items (run, seq, code, doc_key, state, reason) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        item.bind(1, m_run).bind(2, m_item).bind(3, m_code).bind(4, m_docKey).bind(5, QString::fromLatin1(state));
        if (reason.isEmpty())
            item.bindNull(6);
        else
            item.bind(6, reason);
        item.run();
        insertValues(m_item, m_pending);
        // The run's own row only when it changes: each page a commit touches is written again.
        if (m_fieldsChanged || reason.size() > 0) {
            Statement& run =
                cached("UPDATE runs SET fields = ?2, items_skipped = ?3, values_skipped = ?4 WHERE run = ?1");
            run.bind(1, m_run)
                .bind(2, m_fields.join(QLatin1Char(',')))
                .bind(3, m_itemsSkipped)
                .bind(4, m_valuesSkipped);
            run.run();
            m_fieldsChanged = false;
        }
    });
}

void PostingJournal::beginAhead()
{
    if (!m_ahead.empty()) {
        // Recorded ahead and never come to (a revert's item that had nothing left to write
        // back when its turn came): out, so that the next stretch takes the places after
        // the last item begun.
        inTransaction([&] { dropItemsAfter(m_item); });
        m_ahead.clear();
    }
    m_aheadSeq = m_item;
}

void PostingJournal::aheadItem(const QString& code, qint64 docKey)
{
    m_ahead.push_back({++m_aheadSeq, code, docKey, {}});
    m_aheadOpen = true;
}

void PostingJournal::dropAheadItem()
{
    if (m_aheadOpen)
        m_ahead.pop_back();
    m_aheadOpen = false;
}

void PostingJournal::aheadDone(bool keep)
{
    if (keep)
        m_aheadOpen = false;
    else
        dropAheadItem();
}

void PostingJournal::commitAhead()
{
    if (m_ahead.empty())
        return;
    // Synchronous FULL: every item of the stretch on disk before the first is saved.
    try {
        inTransaction([&] {
            Statement& item = cached("INSERT INTO items (run, seq, code, doc_key, state, reason) "
                                     "VALUES (?1, ?2, ?3, ?4, 'saving', NULL)");
            for (const Ahead& a : m_ahead) {
                item.bind(1, m_run).bind(2, a.seq).bind(3, a.code).bind(4, a.docKey);
                item.run();
                insertValues(a.seq, a.values);
            }
            writeNewFields();
        });
    } catch (...) {
        m_ahead.clear();
        throw;
    }
}

void PostingJournal::saving()
{
    if (m_queued) {
        m_queued = false;
        const Ahead& a = m_ahead.front();
        if (a.code != m_code || a.docKey != m_docKey || m_diverged || m_matched != a.values.size()) {
            if (!m_diverged)
                m_pending.assign(a.values.begin(), a.values.begin() + std::ptrdiff_t(m_matched));
            // Not what was recorded ahead (the server's value moved, a row went): the item's
            // own values replace those, on disk before the save as any item's.
            inTransaction([&] {
                dropValues(m_item);
                Statement& item = cached("UPDATE items SET code = ?3, doc_key = ?4 WHERE run = ?1 AND seq = ?2");
                item.bind(1, m_run).bind(2, m_item).bind(3, m_code).bind(4, m_docKey).run();
                insertValues(m_item, m_pending);
                writeNewFields();
            });
        }
        m_ahead.pop_front();
    } else {
        // Synchronous FULL: on disk before the server is asked to save.
        commitItem("saving", QString());
    }
    m_committed = true;
}

void PostingJournal::saved()
{
    ++m_itemsWritten;
    m_valuesWritten += m_values;
    m_open = false;
    m_committed = false;
    // A crash of the program cannot lose this mark once it is in the log; a power cut can,
    // until the next durable commit syncs the log. Such items then read as not saved (the
    // first as the one the run stopped on), and a revert compares their values with the
    // server's as for any other: one the server still holds as before is left as it is.
    // The run's counts are written when it ends (a run that never ends is counted from
    // its items).
    unsynced([&] {
        Statement& item = cached("UPDATE items SET state = 'saved' WHERE run = ?1 AND seq = ?2");
        item.bind(1, m_run).bind(2, m_item).run();
    });
    m_pending.clear();
}

void PostingJournal::skipped(const QString& reason, int valuesNotWritten)
{
    ++m_itemsSkipped;
    m_valuesSkipped += valuesNotWritten;
    const bool committed = m_committed;
    m_pending.clear();
    m_open = false;
    m_committed = false;
    const bool queued = std::exchange(m_queued, false);
    if (queued)
        m_ahead.pop_front();
    unsynced([&] {
        if (!queued && !committed) {
            commitItem("skipped", reason);
            return;
        }
        // Recorded ahead and left before its save: no values, as if never recorded. Or the
        // server refused the save of an item already committed: its values stay for the
        // record, the item reads as skipped and no revert touches it.
        inTransaction([&] {
            if (queued)
                dropValues(m_item);
            Statement& item = cached("UPDATE items SET state = 'skipped', reason = ?3, code = ?4, doc_key = ?5 "
                                     "WHERE run = ?1 AND seq = ?2");
            item.bind(1, m_run).bind(2, m_item).bind(3, reason).bind(4, m_code).bind(5, m_docKey).run();
            Statement& run = cached("UPDATE runs SET items_skipped = ?2, values_skipped = ?3 WHERE run = ?1");
            run.bind(1, m_run).bind(2, m_itemsSkipped).bind(3, m_valuesSkipped).run();
        });
    });
}

void PostingJournal::conflict(const QString& code, const JournalConflict& c)
{
    setSynchronous(true);
    ++m_conflicts;
    Statement& st = cached("INSERT INTO conflicts (run, n, code, dtl_key, row, field, written, server, reason) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    st.bind(1, m_run).bind(2, m_conflicts).bind(3, code).bind(4, c.dtlKey).bind(5, c.row).bind(6, c.field);
    st.bind(7, c.written).bind(8, c.server).bind(9, c.reason);
    st.run();
    Statement& run = cached("UPDATE runs SET conflicts = ?2 WHERE run = ?1");
    run.bind(1, m_run).bind(2, m_conflicts).run();
}

void PostingJournal::end(const char* state, const QString& error)
{
    m_ended = true;
    sqlite3* db = m_store.handle();
    inTransaction([&] {
        if (m_open && m_queued)
            dropValues(m_item); // recorded ahead, stopped before its save: the item alone, as below
        if (m_aheadSeq > m_item)
            dropItemsAfter(m_item); // recorded ahead, never come to
        if (m_open) {
            // The item the run stopped on: the server did not save it.
            Statement& item = cached("UPDATE items SET state = 'failed', reason = ?3 WHERE run = ?1 AND seq = ?2");
            item.bind(1, m_run).bind(2, m_item).bind(3, error);
            item.run();
            if (sqlite3_changes(db) == 0) {
                // It stopped before the item's values were committed: the item alone.
                Statement& insert = cached("INSERT INTO items (run, seq, code, doc_key, state, reason) "
                                           "VALUES (?1, ?2, ?3, ?4, 'failed', ?5)");
                insert.bind(1, m_run).bind(2, m_item).bind(3, m_code).bind(4, m_docKey).bind(5, error);
                insert.run();
            }
        }
        Statement& run =
            cached("UPDATE runs SET state = ?2, finished = ?3, error = ?4, fields = ?5, items_written = ?6, "
                   "values_written = ?7, items_skipped = ?8, values_skipped = ?9 WHERE run = ?1");
        run.bind(1, m_run).bind(2, QString::fromLatin1(state)).bind(3, now());
        if (error.isEmpty())
            run.bindNull(4);
        else
            run.bind(4, error);
        run.bind(5, m_fields.join(QLatin1Char(',')));
        run.bind(6, m_itemsWritten).bind(7, m_valuesWritten).bind(8, m_itemsSkipped).bind(9, m_valuesSkipped);
        run.run();
    });
    m_open = false;
    m_queued = false;
    m_ahead.clear();
    sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 1000; PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
}

void PostingJournal::finish()
{
    end("complete", QString());
}

void PostingJournal::stop(const QString& error)
{
    end("stopped", error);
}

} // namespace gpc
