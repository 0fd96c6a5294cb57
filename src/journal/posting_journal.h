#pragma once

#include "journal/journal_store.h"

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace gpc {

namespace journal_sql {
class Statement;
}

// Records one run in the journal, item by item, in the order a posting works:
//
//   PostingJournal journal(store, info);   // the run starts ("running")
//   journal.beginItem(code, docKey);       // per item: every value it writes, old and new
//   journal.value(dtlKey, row, "ref-price", before, written);
//   journal.saving();                      // durable commit, before the server saves
//   server save ...
//   journal.saved();                       // marked saved (survives a crash of the program)
//   ...
//   journal.finish();                      // "complete"; or stop(error) when the run fails
//
// An item that is not written (the server no longer knows it, or it was changed since it
// was listed) is recorded with skipped() instead of saving(); its values are dropped. After
// saving(), skipped() says that the server refused the save and nothing was written.
// A run whose owner dies before finish() or stop() keeps "running" and reads as stopped
// on the first item it had not marked saved.
//
// Ahead of a stretch of items, a posting may record them first and commit them all with
// one sync (each item's values are still on disk before its save, with one sync for the
// stretch instead of one per item):
//
//   journal.beginAhead();
//   journal.aheadItem(code, docKey);        // per item of the stretch, in posting order
//   journal.value(...);                     // the values it will write, as above
//   journal.aheadDone(keep);                // keep: recorded; else only its place is taken
//   journal.commitAhead();                  // one durable commit for the stretch
//
// then the items are posted as above, in the same order: beginItem() and value() again,
// and saving() commits nothing when the item's values are the ones recorded ahead (when
// they are not, they replace them with a durable commit of their own). An item recorded
// ahead that ends skipped before its save keeps no values, as one never recorded; items
// recorded ahead and not reached when the run stops, or when the next stretch begins, are
// taken out of the journal.
class PostingJournal {
public:
    PostingJournal(JournalStore& store, const JournalRunInfo& info);
    ~PostingJournal();
    PostingJournal(const PostingJournal&) = delete;
    PostingJournal& operator=(const PostingJournal&) = delete;

    qint64 runId() const { return m_run; }

    void beginItem(const QString& code, qint64 docKey);
    // field: the command-line name of a price field, or "note".
    void value(std::optional<qint64> dtlKey, const QString& row, const QString& field, const JournalText& before,
               const JournalText& written);
    void saving();
    void saved();
    void beginAhead(); // a stretch starts after the last item begun
    void aheadItem(const QString& code, qint64 docKey);
    void aheadDone(bool keep);
    void dropAheadItem(); // the item being recorded ahead, if any, is not recorded
    void commitAhead();
    // The item begun is left unwritten; valuesNotWritten: how many it would have written.
    void skipped(const QString& reason, int valuesNotWritten);
    // A revert run: a value it leaves alone.
    void conflict(const QString& code, const JournalConflict& conflict);

    void finish();
    // The run stops on the item begun (which the server did not save).
    void stop(const QString& error);
    bool ended() const { return m_ended; }

    int itemsWritten() const { return m_itemsWritten; }
    int valuesWritten() const { return m_valuesWritten; }
    int itemsSkipped() const { return m_itemsSkipped; }
    int valuesSkipped() const { return m_valuesSkipped; }
    int conflicts() const { return m_conflicts; }

private:
    struct Pending {
        std::optional<qint64> dtlKey;
        QString row;
        QString field;
        JournalText before;
        JournalText written;
    };
    struct Ahead {
        int seq = 0;
        QString code;
        qint64 docKey = 0;
        std::vector<Pending> values;
    };
    void exec(const char* sql);
    template <typename Body> void inTransaction(Body&& body);
    // Its commits with synchronous NORMAL: durable with the next synced commit.
    template <typename Body> void unsynced(Body&& body);
    void setSynchronous(bool full);
    void insertValues(int seq, const std::vector<Pending>& values);
    void dropValues(int seq);     // the values of the item at seq
    void dropItemsAfter(int seq); // the items after seq, with their values
    void writeNewFields();        // the run's fields, when a new one came
    void noteFields(const QString& field);
    journal_sql::Statement& cached(const char* sql);
    void commitItem(const char* state, const QString& reason);
    void end(const char* state, const QString& error);

    JournalStore& m_store;
    std::map<const char*, std::unique_ptr<journal_sql::Statement>> m_statements;
    // Inserts of 1 to kValueRows values at once, made when first needed.
    static constexpr std::size_t kValueRows = 16;
    std::array<std::unique_ptr<journal_sql::Statement>, kValueRows> m_valueInserts;
    std::vector<char> m_valueBytes; // the texts of the values' insert running
    qint64 m_run = 0;
    int m_item = 0;
    QString m_code;
    qint64 m_docKey = 0;
    bool m_open = false;            // an item begun and not yet ended
    bool m_committed = false;       // ... whose values are committed (saving)
    std::vector<Pending> m_pending; // the item's values (one recorded ahead: from the first that differs)
    int m_values = 0;               // the values of the item begun
    std::size_t m_matched = 0;      // ... that came as recorded ahead, in order
    bool m_diverged = false;        // ... until one did not (m_pending holds them all)
    std::deque<Ahead> m_ahead;      // recorded ahead, not yet reached by the posting
    int m_aheadSeq = 0;             // the place of the last item recorded ahead
    bool m_aheadOpen = false;       // an item being recorded ahead (value() goes there)
    bool m_queued = false;          // the item begun was recorded ahead and is not yet saving
    QStringList m_fields;
    bool m_fieldsChanged = false;
    bool m_ended = false;
    bool m_synchronousFull = true; // as the store opens the journal
    bool m_unsynced = false;       // within unsynced()
    int m_itemsWritten = 0;
    int m_valuesWritten = 0;
    int m_itemsSkipped = 0;
    int m_valuesSkipped = 0;
    int m_conflicts = 0;
};

} // namespace gpc
