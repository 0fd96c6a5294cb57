#pragma once

#include "journal/journal_store.h"

#include <QSet>
#include <map>
#include <memory>
#include <optional>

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
// on the item it was saving.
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
    void exec(const char* sql);
    journal_sql::Statement& cached(const char* sql);
    void commitItem(const char* state, const QString& reason);
    void end(const char* state, const QString& error);

    JournalStore& m_store;
    std::map<const char*, std::unique_ptr<journal_sql::Statement>> m_statements;
    qint64 m_run = 0;
    int m_item = 0;
    QString m_code;
    qint64 m_docKey = 0;
    bool m_open = false;      // an item begun and not yet ended
    bool m_committed = false; // ... whose values are committed (saving)
    std::vector<Pending> m_pending;
    QStringList m_fields;
    QSet<QString> m_fieldSet;
    bool m_fieldsChanged = false;
    bool m_ended = false;
    int m_itemsWritten = 0;
    int m_valuesWritten = 0;
    int m_itemsSkipped = 0;
    int m_valuesSkipped = 0;
    int m_conflicts = 0;
};

} // namespace gpc
