#pragma once

#include "journal/posting_journal.h"
#include "platform/dataset/field.h"
#include "platform/services/progress.h"
#include "pricechange/common/journal_link.h"
#include "pricechange/common/stock_item_writer.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace gpc {

// What one item's save writes, as a run plans it: its rows, each with the values written
// there, and its note. The run fills in what it writes; the driver adds what the server
// holds, read when the item's document is opened.
struct PlannedValue {
    const PriceField* field = nullptr;
    Value write;   // what is written, as the field's kind writes it
    Value current; // the server's value when the item was opened
    bool toWrite = true;
    // The lost-update check of a posting: the listed value and the workspace column it
    // came from (its type and decimal places say how values compare). A write comes from
    // a workspace column as workspaceValue() takes it.
    const Field* listedColumn = nullptr;
    Value listed;
    // The value as the workspace shows it (for a history line).
    Value shown;
    // A revert: the journal's value it writes back (its text is journaled as it is).
    int origin = -1;
    std::optional<JournalText> journalWritten;
};

struct PlannedRow {
    DocumentRowKey key;
    QString text; // what the row is to a reader of the journal
    QString uom;
    QString company; // price rows: the row's company (empty for a price tag's row)
    std::vector<PlannedValue> values;
    bool found = false;           // the document has the row
    std::optional<qint64> dtlKey; // the document row's, for the journal
};

struct ItemPlan {
    int index = 0;
    QString code;
    qint64 docKey = 0;
    std::vector<PlannedRow> rows;
    bool writesNote = false;
    bool noteToWrite = true;
    JournalText note;         // the note written (a revert may write a blank one)
    bool noteAsValue = false; // written through the Value property (a revert)
    Value currentNote;        // the server's, read when the item was opened (when it writes one)
    // The lost-update check of the note: the listed note and its column.
    const Field* listedNoteColumn = nullptr;
    Value listedNote;
    int noteOrigin = -1;
    // The margin guard: each unit's reference cost as it will be (by unit name).
    std::vector<std::pair<QString, Value>> unitCosts;
    // Values a revert leaves alone, recorded when the item is done.
    std::vector<JournalConflict> conflicts;
    std::shared_ptr<void> extra; // what the run keeps of the item between its plan and its save
};

// What a run supplies to the posting driver: which items, and for each the rows and
// values it writes and whether it goes ahead with what the server holds.
class PostingSource {
public:
    enum class Verdict {
        Write, // save the values marked toWrite
        Skip,  // the item is left whole, recorded as skipped with a reason
        Drop,  // nothing to write: the item takes no place in the run
    };
    struct Judgement {
        Verdict verdict = Verdict::Write;
        QString reason;
        bool changedSinceListing = false; // named at the end of the run
        bool held = false;                // named at the end of the run, with the reason
    };

    virtual ~PostingSource();
    virtual int count() const = 0;
    virtual QString code(int i) = 0;
    // The progress window's caption at the item.
    virtual QString caption(int i) = 0;
    // The values the item would have written, for the count of those left.
    virtual int valuesOf(int i) = 0;
    // The server's key for the item's code (none: no such item); nothing to go on with it,
    // else what to do instead (default: an unknown item is skipped).
    virtual std::optional<Judgement> checkKey(ItemPlan& plan, std::optional<qint64> key);
    // The rows, values and note the item writes (its document is open).
    virtual void plan(ItemPlan& plan) = 0;
    // With the server's values read into the plan: whether the item goes ahead. May take
    // single values out (toWrite), set the note and add conflicts.
    virtual Judgement judge(ItemPlan& plan) = 0;
    // After the item's save.
    virtual void saved(const ItemPlan& plan);

protected:
    // A posting's values that the server already holds are not written (compared as
    // their listed column holds them), and an item with no value left to write is not
    // saved, its note neither.
    static Judgement keepWhatChanges(ItemPlan& plan);
};

struct PostingCounts {
    int itemsWritten = 0;
    int valuesWritten = 0;
    int itemsSkipped = 0;
    int valuesSkipped = 0;
};

// Posts a run's items through the stock item business object, one document per item, the
// one way every posting and revert writes into the books:
// - each item is opened by its code, its rows located, the server's values read and the
//   run's judgement taken before anything is edited;
// - with a journal, a stretch of items is first opened and recorded (each document kept
//   open), committed with one sync, then saved item by item; every value is on disk
//   before its item is saved, and each outcome rides on the next commit;
// - a save refused because someone else saved the item meanwhile opens it again and
//   judges it again: saved once more while what it writes is still as planned (a few
//   times at most), else left;
// - the run stops on any other server error, its journal saying on which item.
class PostingDriver {
public:
    // bizApp: the caller's own application object; journal: none to record nothing.
    PostingDriver(const Variant& bizApp, PostingSource& source, PostingJournal* journal, ProgressSink& progress);
    ~PostingDriver();

    // Raises the server's errors (after the journal has recorded them).
    void run();

    const PostingCounts& counts() const { return m_counts; }
    // The items left because they were changed on the server since the listing.
    const QStringList& changedItems() const { return m_changed; }
    // The items held back for another reason the run names ("CODE: reason").
    const QStringList& heldItems() const { return m_held; }
    const std::vector<JournalConflict>& conflicts() const { return m_conflicts; }

    // Items opened and recorded ahead of their saves.
    static constexpr int kStretch = 64;
    // Saves of one item tried while someone else keeps saving it.
    static constexpr int kSaveAttempts = 4;

private:
    struct Prepared;
    StockItemWriter& writer(int slot);
    void prepare(Prepared& p, int i, StockItemWriter& doc);
    void readServer(ItemPlan& plan, StockItemWriter& doc);
    std::vector<JournalEntry> journalEntries(const ItemPlan& plan);
    void decide(Prepared& p, const PostingSource::Judgement& j, bool ahead);
    void post(Prepared& p);
    void write(ItemPlan& plan, StockItemWriter& doc);
    void leave(Prepared& p, const PostingSource::Judgement& j);
    void done(const ItemPlan& plan);

    Variant m_bizApp;
    PostingSource& m_source;
    PostingJournal* m_journal;
    ProgressSink& m_progress;
    std::vector<std::unique_ptr<StockItemWriter>> m_writers;
    PostingCounts m_counts;
    QStringList m_changed;
    QStringList m_held;
    std::vector<JournalConflict> m_conflicts;
    // The item in hand, for the journal's record of a stop.
    int m_inHandSeq = 0;
    QString m_inHandCode;
    qint64 m_inHandKey = 0;
};

} // namespace gpc
