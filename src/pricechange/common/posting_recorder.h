#pragma once

#include "journal/posting_journal.h"
#include "platform/dataset/value.h"
#include "server/variant.h"

namespace gpc {

struct PriceField;

// How a posting run journals what it writes into the stock item business object's
// documents. Both engines drive it the same way, around each item's document:
//
//   PostingRecorder record(journal);            // journal may be null: records nothing
//   record.beginItem(code, docKey);             // after FindKeyByRef found the item
//   record.writing(docUnits, field, uom, v);    // per value, row located, before the put
//   record.writingNote(docMaster, note);        // before the note is put
//   record.saving();  bizObject.Save();  record.saved();
//   record.skipped(reason, values);             // instead, for an item left unwritten
//   record.finish();                            // after the last item
//   record.stop(error);                         // when the run fails (the engine rethrows)
//
// writing() reads the server's value of the field from the document before it is
// replaced, and the row's DtlKey.
class PostingRecorder {
public:
    explicit PostingRecorder(PostingJournal* journal) : m_journal(journal) {}

    bool active() const { return m_journal != nullptr; }
    void beginItem(const QString& code, qint64 docKey);
    // row: what the row is to a reader (its unit; for price rows the company or tag too).
    void writing(const Variant& document, const PriceField& field, const QString& row, const Value& written);
    void writingNote(const Variant& master, const QString& note);
    void saving();
    void saved();
    void skipped(const QString& reason, int valuesNotWritten);
    void finish();
    void stop(const QString& error);

private:
    PostingJournal* m_journal;
};

} // namespace gpc
