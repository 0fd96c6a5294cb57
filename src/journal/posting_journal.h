#pragma once

#include "journal/journal_store.h"

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace gpc {

namespace journal_sql {
class Statement;
}

// One value an item's save writes, as a run hands it to the journal.
struct JournalEntry {
    std::optional<qint64> dtlKey;
    QString row;   // what the row is to a reader: its unit, company or price tag
    QString field; // the command-line name of a price field, or "note"
    JournalText before;
    JournalText written; // a note is kept by its length and digest (NoteRecord)
};

// Records one run in the journal. A posting hands it the items in posting order, a
// stretch at a time:
//
//   PostingJournal journal(store, info);        // the run starts ("running")
//   int a = journal.add(code, docKey, values);  // each item of the stretch, before its save
//   journal.addSkipped(code, docKey, reason, n);// an item left before anything was recorded
//   journal.commit();                           // all of them on disk, one sync
//   server save of item a ...
//   journal.saved(a);                           // or skipped(a, reason, n)
//   ...                                         // the next stretch: add(), commit(), ...
//   journal.finish();                           // "complete"; or stop(...) when the run fails
//
// Every value is on disk before its item is saved: commit() comes before the first save
// of the items it holds, and replace() commits at once. The outcome of a save (saved(),
// skipped()) rides on the next commit: a run that dies leaves the items of its last
// stretch "saving", and whoever reads the journal next settles them against the server
// (JournalStore::settle).
class PostingJournal {
public:
    PostingJournal(JournalStore& store, const JournalRunInfo& info);
    ~PostingJournal();
    PostingJournal(const PostingJournal&) = delete;
    PostingJournal& operator=(const PostingJournal&) = delete;

    qint64 runId() const { return m_run; }

    // The next item and the values its save will write; returns its place in the run.
    int add(const QString& code, qint64 docKey, const std::vector<JournalEntry>& values);
    // The next item, left unwritten before anything was recorded for it.
    void addSkipped(const QString& code, qint64 docKey, const QString& reason, int valuesNotWritten);
    // A revert run: a value it leaves alone.
    void addConflict(const JournalConflict& conflict);
    // Everything added and every outcome so far, on disk with one sync.
    void commit();
    // An item added and committed whose values changed before its save (the server
    // moved): they replace the recorded ones, on disk at once.
    void replace(int item, const std::vector<JournalEntry>& values);

    void saved(int item);
    // An item added is left unwritten after all; its values are dropped.
    void skipped(int item, const QString& reason, int valuesNotWritten);

    // A posting that recorded no item and no conflict is taken out again (runId() is then 0).
    void finish();
    // The run stops on an item: one added (item, its place), or one not yet added (item 0,
    // with its code and key; none when the code is empty). Items added after it were never
    // come to and are taken out.
    void stop(const QString& error, int item, const QString& code = QString(), qint64 docKey = 0);
    bool ended() const { return m_ended; }

    int itemsWritten() const { return m_itemsWritten; }
    int valuesWritten() const { return m_valuesWritten; }
    int itemsSkipped() const { return m_itemsSkipped; }
    int valuesSkipped() const { return m_valuesSkipped; }
    int conflicts() const { return m_conflicts; }

private:
    struct Added {
        int seq = 0;
        QString code;
        qint64 docKey = 0;
        bool skipped = false;
        QString reason;
        int values = 0;
        QByteArray packed;
    };
    struct Outcome {
        int seq = 0;
        bool saved = false;
        QString reason;
    };
    QByteArray pack(const std::vector<JournalEntry>& values);
    journal_sql::Statement& cached(const char* sql);
    template <typename Body> void inTransaction(Body&& body);
    void writePending(); // within a transaction
    void dropValues(int seq);
    void writeRun(const char* state, const QString& error);
    void end(const char* state, const QString& error, int item, const QString& code, qint64 docKey);

    JournalStore& m_store;
    std::map<const char*, std::unique_ptr<journal_sql::Statement>> m_statements;
    std::vector<StoredValue> m_stored; // the values of the item being packed
    qint64 m_run = 0;
    int m_next = 0;                              // the place of the last item added
    std::vector<Added> m_added;                  // not yet committed
    std::vector<Outcome> m_outcomes;             // not yet committed
    std::vector<JournalConflict> m_newConflicts; // not yet committed
    std::unordered_map<int, int> m_values;       // values of each item added without an outcome
    QStringList m_fields;
    bool m_fieldsChanged = false;
    bool m_ended = false;
    bool m_revert = false;
    int m_itemsWritten = 0;
    int m_valuesWritten = 0;
    int m_itemsSkipped = 0;
    int m_valuesSkipped = 0;
    int m_conflicts = 0;
};

} // namespace gpc
