#pragma once

#include "journal/posting_journal.h"
#include "platform/dataset/value.h"
#include "pricechange/common/journal_link.h"
#include "server/variant.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace gpc {

struct PriceField;

// How a posting run journals what it writes into the stock item business object's
// documents. Both engines drive it the same way, around each item's document:
//
//   PostingRecorder record(journal);            // journal may be null: records nothing
//   record.beginItem(code, docKey);             // after FindKeyByRef found the item
//   record.beginRow(docUnits, uom);             // per row, located, before its values
//   record.writing(fieldObject, field, v);      // per value, before the put on that field
//   record.writingNote(docMaster, note);        // before the note is put
//   record.saving();  bizObject.Save();  record.saved();
//   record.skipped(reason, values);             // instead, for an item left unwritten
//   record.finish();                            // after the last item
//   record.stop(error);                         // when the run fails (the engine rethrows)
//
// With a journal, the items go in stretches (forEachItem): each stretch is first walked
// ahead, its documents opened and what they would get recorded, nothing edited, and
// committed to the journal with one sync; then it is posted as above. Between
// aheadItem() and aheadDone() the calls record into the stretch and count nothing.
//
// beginRow() reads the row's DtlKey; writing() the server's value of the field (the
// document's field object, FindField) before it is replaced. The recorder counts the items and values written and
// skipped, with or without a journal.
// What "Post To A/c" would write now: the marked items, and per field the number of
// values, in table order, and the notes.
struct PostingPreview {
    int items = 0;
    std::vector<std::pair<const PriceField*, int>> fields;
    int notes = 0;
};

struct PostingCounts {
    int itemsWritten = 0;
    int valuesWritten = 0;
    int itemsSkipped = 0;
    int valuesSkipped = 0;
};

class PostingRecorder {
public:
    explicit PostingRecorder(PostingJournal* journal) : m_journal(journal) {}

    const PostingCounts& counts() const { return m_counts; }

    bool active() const { return m_journal != nullptr; }
    void beginItem(const QString& code, qint64 docKey);
    // row: what the row is to a reader (its unit; for price rows the company or tag too).
    void beginRow(const Variant& document, const QString& row);
    void writing(const Variant& documentField, const PriceField& field, const Value& written);
    void writingNote(const Variant& master, const QString& note);
    void saving();
    void saved();
    void skipped(const QString& reason, int valuesNotWritten);
    void finish();
    void stop(const QString& error);

    // Looking ahead: an item the posting will come to, then whether it was recorded
    // (false: the posting would leave it unwritten, or its key is unknown).
    void aheadItem(const QString& code, qint64 docKey);
    void aheadDone(bool keep);
    bool ahead() const { return m_ahead; }

    // Calls post(i, ahead) for i in [0, count): without a journal each item once with
    // ahead false; with one, each stretch of items first with ahead true, then a commit
    // of what they recorded, then each with ahead false.
    void forEachItem(int count, const std::function<void(int i, bool ahead)>& post);

private:
    PostingJournal* m_journal;
    JournalTextCache m_texts; // a posting reports each value twice: looking ahead, then posting
    PostingCounts m_counts;
    bool m_ahead = false;
    int m_itemValues = 0;
    std::optional<qint64> m_dtlKey;
    QString m_row;
};

// The message at the end of a posting: "Record Successfully Updated" (or the items left
// unsaved because they were changed since the listing), then the counts.
QString postingResultMessage(const QStringList& unsaved, const PostingCounts& counts);

// The question before a posting: the company, then each field with the number of values
// it would write (fields with none left out), then the totals.
QString postingQuestion(const QString& company, int items, const std::vector<std::pair<QString, int>>& perField);

} // namespace gpc
