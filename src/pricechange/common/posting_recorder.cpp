/*
 * Follows a posting run item by item, passing each value's old and new text to the journal, if
 * there is one, and counting what was written or skipped. With a journal, forEachItem() runs the
 * caller's function twice over each stretch: first looking ahead, with m_ahead set between
 * aheadItem() and aheadDone(), then posting. Values gather in m_itemValues and reach the totals
 * when saved() closes the item.
 */
#include "pricechange/common/posting_recorder.h"

#include "pricechange/common/journal_link.h"
#include "pricechange/common/lost_update_check.h"
#include "pricechange/common/price_fields.h"

#include <algorithm>
#include <array>
#include <utility>

namespace gpc {

namespace {

Value fieldValue(const Variant& document, const QString& name)
{
    return document.call(QStringLiteral("FindField"), {name}).get(QStringLiteral("Value")).toValue();
}

// The journal's name of a price field (its command-line name), made once for every value.
const QString& journalFieldName(const PriceField& field)
{
    // Built on the first call and indexed by field id, so later values cost no conversion and the
    // returned reference stays valid for the whole run.
    static const std::array<QString, kPriceFieldCount> names = [] {
        std::array<QString, kPriceFieldCount> n;
        for (const PriceField& f : priceFields())
            n[std::size_t(f.id)] = QString::fromLatin1(f.cliName);
        return n;
    }();
    return names[std::size_t(field.id)];
}

} // namespace

void PostingRecorder::beginItem(const QString& code, qint64 docKey)
{
    // Drops the count of an item that ended without saved() or skipped(), so that it is not added
    // to the next one.
    m_itemValues = 0;
    if (m_journal)
        m_journal->beginItem(code, docKey);
}

void PostingRecorder::beginRow(const Variant& document, const QString& row)
{
    if (!m_journal)
        return;
    // A null key is recorded as no key rather than as a number. Key and row label stay in force
    // for each writing() until the next beginRow().
    const Value key = fieldValue(document, QStringLiteral("DtlKey"));
    m_dtlKey = key.isNull() ? std::nullopt : std::optional<qint64>(key.toInt64());
    m_row = row;
}

void PostingRecorder::writing(const Variant& documentField, const PriceField& field, const Value& written)
{
    // The look-ahead meets the same values as the posting pass, so counting them there as well
    // would double the total.
    if (!m_ahead)
        ++m_itemValues;
    if (!m_journal)
        return;
    // The old value is read from the document at this point, so the call must come before the put;
    // afterwards the field would give the new value as the old one.
    m_journal->value(m_dtlKey, m_row, journalFieldName(field),
                     m_texts.text(documentField.get(QStringLiteral("Value")).toValue()), m_texts.text(written));
}

void PostingRecorder::writingNote(const Variant& master, const QString& note)
{
    if (!m_ahead)
        ++m_itemValues;
    if (m_journal)
        m_journal->value(std::nullopt, QString(), QStringLiteral("note"),
                         journalText(fieldValue(master, QStringLiteral("Note"))), note);
}

void PostingRecorder::saving()
{
    if (m_journal)
        m_journal->saving();
}

void PostingRecorder::saved()
{
    ++m_counts.itemsWritten;
    // Two writing() calls and one writingNote() in the posting pass add 1 item and 3 values here.
    // exchange() zeroes the item's count in the same step.
    m_counts.valuesWritten += std::exchange(m_itemValues, 0);
    if (m_journal)
        m_journal->saved();
}

void PostingRecorder::skipped(const QString& reason, int valuesNotWritten)
{
    ++m_counts.itemsSkipped;
    // The caller's number counts here, not m_itemValues: an item may be skipped before any of its
    // values came to writing().
    m_counts.valuesSkipped += valuesNotWritten;
    m_itemValues = 0;
    if (m_journal)
        m_journal->skipped(reason, valuesNotWritten);
}

void PostingRecorder::finish()
{
    // A journal that has already ended is left alone, so a late finish() or stop() adds no second
    // ending.
    if (m_journal && !m_journal->ended())
        m_journal->finish();
}

void PostingRecorder::stop(const QString& error)
{
    if (m_journal && !m_journal->ended())
        m_journal->stop(error);
}

void PostingRecorder::aheadItem(const QString& code, qint64 docKey)
{
    m_ahead = true;
    // Needs a journal, which is not tested for here: forEachItem() asks for looking ahead only
    // when there is one.
    m_journal->aheadItem(code, docKey);
}

void PostingRecorder::aheadDone(bool keep)
{
    m_ahead = false;
    m_journal->aheadDone(keep);
}

void PostingRecorder::forEachItem(int count, const std::function<void(int i, bool ahead)>& post)
{
    if (!m_journal) {
        for (int i = 0; i < count; ++i)
            post(i, false);
        return;
    }
    // One sync of the journal for a stretch instead of one per item: opening each
    // document twice costs far less than the syncs it saves.
    constexpr int stretch = 64;
    // A count of 150 gives the stretches 0 to 63, 64 to 127 and 128 to 149.
    for (int first = 0; first < count; first += stretch) {
        const int end = std::min(count, first + stretch);
        m_journal->beginAhead();
        for (int i = first; i < end; ++i) {
            try {
                post(i, true);
            } catch (const std::exception&) {
                // The look-ahead ends here: the items before are posted, and this one
                // meets its fault again when it is posted, with the run stopping on it.
                m_ahead = false;
                m_journal->dropAheadItem();
                break;
            }
        }
        // Must come before the posting loop, so that what the look-ahead recorded is in the
        // journal before the first document of the stretch is changed.
        m_journal->commitAhead();
        // Starts again at first and covers the whole stretch, including items the look-ahead did
        // not reach. An exception is not caught here: it leaves the function with the remaining
        // items unposted.
        for (int i = first; i < end; ++i)
            post(i, false);
    }
}

QString postingResultMessage(const QStringList& unsaved, const PostingCounts& c)
{
    const QString head =
        unsaved.isEmpty() ? QStringLiteral("Record Successfully Updated") : changedSinceListingMessage(unsaved);
    return head + QStringLiteral("\n\n%1 item(s) and %2 value(s) written; %3 item(s) and %4 value(s) skipped.")
                      .arg(c.itemsWritten)
                      .arg(c.valuesWritten)
                      .arg(c.itemsSkipped)
                      .arg(c.valuesSkipped);
}

QString postingQuestion(const QString& company, int items, const std::vector<std::pair<QString, int>>& perField)
{
    QString text = QStringLiteral("Post To A/c writes into %1:\n\n")
                       .arg(company.isEmpty() ? QStringLiteral("the company") : company);
    int total = 0;
    for (const auto& [field, count] : perField) {
        if (count == 0)
            continue;
        text += QStringLiteral("%1: %2 value(s)\n").arg(field).arg(count);
        total += count;
    }
    // As arg() works on this literal only, the company and field names already in text are not
    // searched for place markers.
    return text + QStringLiteral("\n%1 value(s) of %2 item(s) in all. Post them?").arg(total).arg(items);
}

} // namespace gpc
